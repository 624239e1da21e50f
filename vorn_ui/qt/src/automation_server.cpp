#include "automation_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "font_text_renderer.h"
#include "window.h"

namespace vorn_ui {

using nlohmann::json;

namespace {
constexpr size_t kMaxLine = 1 << 20;
constexpr size_t kMaxPendingOutput = 64u << 20;

json tree_json(const AccessNode& n) {
  json j;
  j["role"] = role_name(n.role);
  j["label"] = n.label;
  if (!n.description.empty()) j["description"] = n.description;
  if (!n.value.empty() && n.role != AccessRole::PasswordInput) j["value"] = n.value;
  if (!n.identifier.empty()) j["id"] = n.identifier;
  j["bounds"] = {n.bounds.x0, n.bounds.y0, n.bounds.x1, n.bounds.y1};
  auto flag = [&](const char* name, bool on) {
    if (on) j[name] = true;
  };
  flag("selected", n.selected);
  flag("expanded", n.expanded);
  flag("focused", n.focused);
  flag("disabled", n.disabled);
  flag("busy", n.busy);
  flag("pressed", n.pressed);
  flag("focusable", n.focusable);
  if (!n.children.empty()) {
    json kids = json::array();
    for (const auto& c : n.children) kids.push_back(tree_json(c));
    j["children"] = std::move(kids);
  }
  return j;
}

// Field readers that never throw: a wrong type counts as absent.
std::optional<std::string> str(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
std::optional<double> num(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Result<Modifiers> modifiers_from(const json& j) {
  Modifiers m;
  auto it = j.find("modifiers");
  if (it == j.end()) return m;
  if (!it->is_array()) return fail("modifiers must be an array of names");
  for (const auto& v : *it) {
    if (!v.is_string()) return fail("modifiers must be an array of names");
    std::string s = v.get<std::string>();
    if (s == "control" || s == "ctrl")
      m.control = true;
    else if (s == "shift")
      m.shift = true;
    else if (s == "alt")
      m.alt = true;
    else if (s == "super" || s == "meta")
      m.super = true;
    else
      return fail("unknown modifier: " + s);
  }
  return m;
}

std::optional<PointerButton> button_from(const std::string& s) {
  if (s == "primary" || s == "left") return PointerButton::Primary;
  if (s == "secondary" || s == "right") return PointerButton::Secondary;
  if (s == "middle") return PointerButton::Middle;
  return std::nullopt;
}

size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool flag(const json& req, const char* key, bool otherwise) {
  auto it = req.find(key);
  return it != req.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// One request as a handler sees it.
struct Request {
  Window& window;
  const json& body;
  // Answers a request whose handler replies later ("wait").
  std::function<void(Result<json>)> answer_later;
};

// The reply's fields or the error; nothing when the handler answers later.
using Answer = std::optional<Result<json>>;
using Handler = Answer (*)(Request&);

Answer op_tree(Request& r) { return json{{"tree", tree_json(r.window.driver().accessibility())}}; }

Answer op_size(Request& r) {
  Size s = r.window.driver().size();
  return json{{"width", s.width}, {"height", s.height}, {"scale", r.window.zoom()}};
}

Answer op_stats(Request& r) {
  return json{{"frames", r.window.driver().frames_drawn()},
              {"layouts", r.window.driver().layouts_done()},
              {"idle", r.window.idle()}};
}

Answer op_action(Request& r) {
  auto target = str(r.body, "target");
  if (!target) return fail("missing \"target\"");
  SemanticAction action;
  if (auto kind = str(r.body, "kind")) {
    auto k = action_kind_from_name(*kind);
    if (!k) return fail("unknown action kind: " + *kind);
    action.kind = *k;
  }
  if (auto t = str(r.body, "text")) action.text = *t;
  return json{{"handled", r.window.semantic_action(*target, action)}};
}

// The pointer events a "pointer" request of `type` stands for, in order.
Result<std::vector<Event>> pointer_events(const std::string& type, Point pos, PointerButton button,
                                          Modifiers mods, int clicks) {
  if (type == "move") return std::vector<Event>{PointerMove{pos, mods}};
  if (type == "press")
    return std::vector<Event>{PointerPress{pos, button, mods, std::clamp(clicks, 1, 3)}};
  if (type == "release") return std::vector<Event>{PointerRelease{pos, button, mods}};
  if (type == "click")
    return std::vector<Event>{PointerMove{pos, mods}, PointerPress{pos, button, mods, 1},
                              PointerRelease{pos, button, mods}};
  return fail("pointer \"type\" must be move, press, release, click or leave");
}

Answer op_pointer(Request& r) {
  std::string type = str(r.body, "type").value_or("");
  Modifiers mods = VORN_TRY(modifiers_from(r.body));
  if (type == "leave") {
    r.window.inject(PointerLeave{});
    return json::object();
  }
  auto x = num(r.body, "x"), y = num(r.body, "y");
  if (!x || !y) return fail("pointer events need numeric \"x\" and \"y\"");
  auto button = button_from(str(r.body, "button").value_or("primary"));
  if (!button) return fail("unknown button");
  int clicks = static_cast<int>(num(r.body, "clicks").value_or(1));
  for (const Event& e : VORN_TRY(pointer_events(type, Point{*x, *y}, *button, mods, clicks)))
    r.window.inject(e);
  return json::object();
}

Answer op_wheel(Request& r) {
  auto x = num(r.body, "x"), y = num(r.body, "y");
  if (!x || !y) return fail("wheel events need numeric \"x\" and \"y\"");
  Wheel w;
  w.pos = {*x, *y};
  w.dx = num(r.body, "dx").value_or(0);
  w.dy = num(r.body, "dy").value_or(0);
  std::string kind = str(r.body, "kind").value_or("lines");
  if (kind == "pixels")
    w.kind = WheelKind::Pixels;
  else if (kind != "lines")
    return fail("wheel \"kind\" must be lines or pixels");
  w.modifiers = VORN_TRY(modifiers_from(r.body));
  r.window.inject(w);
  return json::object();
}

// The key a "key" request names: a key name from event.h or one character.
Result<KeyEvent> key_from(const json& body) {
  auto name = str(body, "key");
  if (!name || name->empty()) return fail("missing \"key\"");
  KeyEvent k;
  k.modifiers = VORN_TRY(modifiers_from(body));
  k.key = key_from_name(*name);
  bool types = !k.modifiers.control && !k.modifiers.super;
  if (k.key == Key::Unknown) {
    if (utf8_length(*name) != 1) return fail("unknown key: " + *name);
    k.key = Key::Character;
    std::string lower = *name;
    if (lower.size() == 1) lower[0] = static_cast<char>(std::tolower(lower[0]));
    k.character = lower;
    if (types) k.text = *name;
  } else if (k.key == Key::Space) {
    k.character = " ";
    if (types) k.text = " ";
  }
  if (auto t = str(body, "text")) k.text = *t;
  return k;
}

Answer op_key(Request& r) {
  KeyEvent k = VORN_TRY(key_from(r.body));
  if (flag(r.body, "release", false)) {
    KeyRelease release;
    static_cast<KeyEvent&>(release) = k;
    r.window.inject(release);
  } else {
    KeyPress press;
    static_cast<KeyEvent&>(press) = k;
    r.window.inject(press);
  }
  return json::object();
}

Answer op_text(Request& r) {
  auto t = str(r.body, "text");
  if (!t) return fail("missing \"text\"");
  r.window.inject(ImeCommit{*t});
  return json::object();
}

Answer op_wait(Request& r) {
  int timeout = static_cast<int>(num(r.body, "timeout_ms").value_or(5000));
  timeout = std::clamp(timeout, 0, 600000);
  r.window.when_idle(
      timeout,
      [answer = r.answer_later](bool idle) {
        answer(idle ? Result<json>(json::object()) : fail("timeout"));
      },
      flag(r.body, "animations", true));
  return std::nullopt;
}

Answer op_screenshot(Request& r) {
  auto path = str(r.body, "path");
  if (!path || path->empty()) return fail("missing \"path\"");
  QImage image = r.window.screenshot();
  if (!image.save(QString::fromStdString(*path), "PNG"))
    return fail("cannot write screenshot to " + *path);
  return json{{"width", image.width()}, {"height", image.height()}};
}

Answer op_invoke(Request& r) {
  auto type = str(r.body, "type");
  if (!type) return fail("missing \"type\"");
  std::string payload;
  if (auto it = r.body.find("payload"); it != r.body.end())
    payload = it->is_string() ? it->get<std::string>() : it->dump();
  int mode = static_cast<int>(num(r.body, "mode").value_or(2));
  bool handled = VORN_TRY(r.window.invoke(*type, payload, mode));
  return json{{"result", handled ? "handled" : "not_handled"}};
}

const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"tree", op_tree},       {"size", op_size},
      {"stats", op_stats},     {"action", op_action},
      {"pointer", op_pointer}, {"wheel", op_wheel},
      {"key", op_key},         {"text", op_text},
      {"wait", op_wait},       {"screenshot", op_screenshot},
      {"invoke", op_invoke},
  };
  return table;
}

// A reply line: the request's id when it had one, then ok with the fields, or the error.
std::string reply_line(const json& base, const Result<json>& answer) {
  json j = base;
  j["ok"] = answer.has_value();
  if (answer)
    for (auto& [k, v] : answer->items()) j[k] = v;
  else
    j["error"] = answer.error();
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace

AutomationServer::AutomationServer(Window& window) : m_window(window) {}

AutomationServer::~AutomationServer() {
  for (auto& [id, c] : m_clients) ::close(c.fd);
  m_clients.clear();
  m_accept.reset();
  if (m_fd >= 0) {
    ::close(m_fd);
    ::unlink(m_path.c_str());
  }
}

Result<void> AutomationServer::listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return fail("automation socket path is empty or too long: " + path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
      return fail("refusing automation socket path not owned by this user or not a socket: " +
                  path);
    // A socket of ours: in use by a live program, or left behind by one that died.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) return fail("automation socket is in use by another program: " + path);
    ::unlink(path.c_str());
  }
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_fd < 0) return fail(std::string("automation socket: ") + std::strerror(errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Created owner-only from the start, so no other user can connect in between.
  mode_t old = ::umask(0177);
  int rc = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(m_fd, 8) != 0) {
    std::string e = std::string("automation socket ") + path + ": " +
                    std::strerror(rc != 0 ? bind_errno : errno);
    ::close(m_fd);
    m_fd = -1;
    return fail(e);
  }
  m_path = path;
  m_accept = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  QObject::connect(m_accept.get(), &QSocketNotifier::activated, [this] { accept_clients(); });
  return {};
}

void AutomationServer::accept_clients() {
  for (;;) {
    int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    uint64_t id = m_next_id++;
    Client& c = m_clients[id];
    c.fd = fd;
    c.read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(c.read.get(), &QSocketNotifier::activated, [this, id] { read_client(id); });
    c.write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    c.write->setEnabled(false);
    QObject::connect(c.write.get(), &QSocketNotifier::activated, [this, id] { flush_client(id); });
  }
}

void AutomationServer::drop(uint64_t id) {
  auto it = m_clients.find(id);
  if (it == m_clients.end()) return;
  // Notifiers go first so none fires for a closed descriptor.
  it->second.read.reset();
  it->second.write.reset();
  ::close(it->second.fd);
  m_clients.erase(it);
}

void AutomationServer::read_client(uint64_t id) {
  char buf[65536];
  for (;;) {
    auto it = m_clients.find(id);
    if (it == m_clients.end()) return;
    ssize_t n = ::read(it->second.fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return drop(id);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    it->second.in.append(buf, static_cast<size_t>(n));
    // Whole lines only; requests may arrive split or several at once.
    for (;;) {
      auto cit = m_clients.find(id);
      if (cit == m_clients.end()) return;
      std::string& in = cit->second.in;
      size_t nl = in.find('\n');
      if (cit->second.discarding) {
        if (nl == std::string::npos) {
          in.clear();
          break;
        }
        in.erase(0, nl + 1);
        cit->second.discarding = false;
        continue;
      }
      if (nl == std::string::npos) {
        if (in.size() > kMaxLine) {
          in.clear();
          cit->second.discarding = true;
          send(id, R"({"ok":false,"error":"request line too long"})");
        }
        break;
      }
      std::string line = in.substr(0, nl);
      in.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      handle_line(line, [this, id](std::string reply) { send(id, std::move(reply)); });
    }
  }
}

void AutomationServer::send(uint64_t id, std::string line) {
  auto it = m_clients.find(id);
  if (it == m_clients.end()) return;  // the client left before its answer was ready
  // A client that asks and never reads is cut off rather than growing the window's memory.
  if (it->second.out.size() > kMaxPendingOutput) return drop(id);
  it->second.out += line;
  it->second.out += '\n';
  flush_client(id);
}

void AutomationServer::flush_client(uint64_t id) {
  auto it = m_clients.find(id);
  if (it == m_clients.end()) return;
  Client& c = it->second;
  while (!c.out.empty()) {
    ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return drop(id);
    }
    c.out.erase(0, static_cast<size_t>(n));
  }
  c.write->setEnabled(!c.out.empty());
}

void AutomationServer::handle_line(const std::string& line,
                                   std::function<void(std::string)> reply) {
  json req = json::parse(line, nullptr, false);
  if (req.is_discarded()) return reply(reply_line(json::object(), fail("malformed JSON")));
  if (!req.is_object())
    return reply(reply_line(json::object(), fail("request must be a JSON object")));
  json base = json::object();
  if (auto it = req.find("id"); it != req.end()) base["id"] = *it;
  auto answer = [reply, base](const Result<json>& a) { reply(reply_line(base, a)); };
  std::optional<std::string> op = str(req, "op");
  if (!op) return answer(fail("missing \"op\""));
  auto handler = handlers().find(*op);
  if (handler == handlers().end()) return answer(fail("unknown op: " + *op));
  Request request{m_window, req, answer};
  if (Answer now = handler->second(request)) answer(*now);
}

}  // namespace vorn_ui
