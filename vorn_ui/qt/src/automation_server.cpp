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

std::string modifiers_from(const json& j, Modifiers& m) {
  auto it = j.find("modifiers");
  if (it == j.end()) return {};
  if (!it->is_array()) return "modifiers must be an array of names";
  for (const auto& v : *it) {
    if (!v.is_string()) return "modifiers must be an array of names";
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
      return "unknown modifier: " + s;
  }
  return {};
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

std::string AutomationServer::listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return "automation socket path is empty or too long: " + path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
      return "refusing automation socket path not owned by this user or not a socket: " + path;
    // A socket of ours: in use by a live program, or left behind by one that died.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) return "automation socket is in use by another program: " + path;
    ::unlink(path.c_str());
  }
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_fd < 0) return std::string("automation socket: ") + std::strerror(errno);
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
    return e;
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
  json base = json::object();
  auto answer = [&reply](json j) { reply(j.dump(-1, ' ', false, json::error_handler_t::replace)); };
  auto fail = [&](const std::string& message) {
    json j = base;
    j["ok"] = false;
    j["error"] = message;
    answer(std::move(j));
  };
  if (req.is_discarded()) return fail("malformed JSON");
  if (!req.is_object()) return fail("request must be a JSON object");
  if (auto it = req.find("id"); it != req.end()) base["id"] = *it;
  auto ok = [&](json extra = json::object()) {
    json j = base;
    j["ok"] = true;
    for (auto& [k, v] : extra.items()) j[k] = v;
    answer(std::move(j));
  };
  std::optional<std::string> op = str(req, "op");
  if (!op) return fail("missing \"op\"");

  if (*op == "tree") return ok({{"tree", tree_json(m_window.driver().accessibility())}});

  if (*op == "size") {
    Size s = m_window.driver().size();
    return ok({{"width", s.width}, {"height", s.height}, {"scale", m_window.zoom()}});
  }

  if (*op == "stats") {
    return ok({{"frames", m_window.driver().frames_drawn()},
               {"layouts", m_window.driver().layouts_done()},
               {"idle", m_window.idle()}});
  }

  if (*op == "action") {
    auto target = str(req, "target");
    if (!target) return fail("missing \"target\"");
    SemanticAction action;
    if (auto kind = str(req, "kind")) {
      auto k = action_kind_from_name(*kind);
      if (!k) return fail("unknown action kind: " + *kind);
      action.kind = *k;
    }
    if (auto t = str(req, "text")) action.text = *t;
    return ok({{"handled", m_window.semantic_action(*target, action)}});
  }

  if (*op == "pointer") {
    std::string type = str(req, "type").value_or("");
    Modifiers mods;
    if (auto e = modifiers_from(req, mods); !e.empty()) return fail(e);
    if (type == "leave") {
      m_window.inject(PointerLeave{});
      return ok();
    }
    auto x = num(req, "x"), y = num(req, "y");
    if (!x || !y) return fail("pointer events need numeric \"x\" and \"y\"");
    Point pos{*x, *y};
    auto button = button_from(str(req, "button").value_or("primary"));
    if (!button) return fail("unknown button");
    if (type == "move") {
      m_window.inject(PointerMove{pos, mods});
    } else if (type == "press") {
      int clicks = static_cast<int>(num(req, "clicks").value_or(1));
      m_window.inject(PointerPress{pos, *button, mods, std::clamp(clicks, 1, 3)});
    } else if (type == "release") {
      m_window.inject(PointerRelease{pos, *button, mods});
    } else if (type == "click") {
      m_window.inject(PointerMove{pos, mods});
      m_window.inject(PointerPress{pos, *button, mods, 1});
      m_window.inject(PointerRelease{pos, *button, mods});
    } else {
      return fail("pointer \"type\" must be move, press, release, click or leave");
    }
    return ok();
  }

  if (*op == "wheel") {
    auto x = num(req, "x"), y = num(req, "y");
    if (!x || !y) return fail("wheel events need numeric \"x\" and \"y\"");
    Wheel w;
    w.pos = {*x, *y};
    w.dx = num(req, "dx").value_or(0);
    w.dy = num(req, "dy").value_or(0);
    std::string kind = str(req, "kind").value_or("lines");
    if (kind == "pixels")
      w.kind = WheelKind::Pixels;
    else if (kind != "lines")
      return fail("wheel \"kind\" must be lines or pixels");
    if (auto e = modifiers_from(req, w.modifiers); !e.empty()) return fail(e);
    m_window.inject(w);
    return ok();
  }

  if (*op == "key") {
    auto name = str(req, "key");
    if (!name || name->empty()) return fail("missing \"key\"");
    KeyEvent k;
    if (auto e = modifiers_from(req, k.modifiers); !e.empty()) return fail(e);
    k.key = key_from_name(*name);
    if (k.key == Key::Unknown) {
      if (utf8_length(*name) != 1) return fail("unknown key: " + *name);
      k.key = Key::Character;
      std::string lower = *name;
      if (lower.size() == 1) lower[0] = static_cast<char>(std::tolower(lower[0]));
      k.character = lower;
      if (!k.modifiers.control && !k.modifiers.super) k.text = *name;
    } else if (k.key == Key::Space) {
      k.character = " ";
      if (!k.modifiers.control && !k.modifiers.super) k.text = " ";
    }
    if (auto t = str(req, "text")) k.text = *t;
    bool release = false;
    if (auto it = req.find("release"); it != req.end() && it->is_boolean()) release = *it;
    if (release) {
      KeyRelease r;
      static_cast<KeyEvent&>(r) = k;
      m_window.inject(r);
    } else {
      KeyPress p;
      static_cast<KeyEvent&>(p) = k;
      m_window.inject(p);
    }
    return ok();
  }

  if (*op == "text") {
    auto t = str(req, "text");
    if (!t) return fail("missing \"text\"");
    m_window.inject(ImeCommit{*t});
    return ok();
  }

  if (*op == "wait") {
    int timeout = static_cast<int>(num(req, "timeout_ms").value_or(5000));
    timeout = std::clamp(timeout, 0, 600000);
    bool animations = true;
    if (auto it = req.find("animations"); it != req.end() && it->is_boolean()) animations = *it;
    json b = base;
    m_window.when_idle(
        timeout,
        [reply, b](bool idle) {
          json j = b;
          j["ok"] = idle;
          if (!idle) j["error"] = "timeout";
          reply(j.dump());
        },
        animations);
    return;
  }

  if (*op == "screenshot") {
    auto path = str(req, "path");
    if (!path || path->empty()) return fail("missing \"path\"");
    QImage image = m_window.screenshot();
    if (!image.save(QString::fromStdString(*path), "PNG"))
      return fail("cannot write screenshot to " + *path);
    return ok({{"width", image.width()}, {"height", image.height()}});
  }

  if (*op == "invoke") {
    auto type = str(req, "type");
    if (!type) return fail("missing \"type\"");
    std::string payload;
    if (auto it = req.find("payload"); it != req.end())
      payload = it->is_string() ? it->get<std::string>() : it->dump();
    int mode = static_cast<int>(num(req, "mode").value_or(2));
    auto r = m_window.invoke(*type, payload, mode);
    if (!r) return fail(r.error());
    return ok({{"result", *r ? "handled" : "not_handled"}});
  }

  return fail("unknown op: " + *op);
}

}  // namespace vorn_ui
