/*
 * Serves line-delimited JSON requests on a Unix-domain socket from within the window's Qt event
 * loop. listen binds an owner-only socket and watches it with a QSocketNotifier, and
 * accept_clients gives each connection an id, a read notifier, and a write notifier that starts
 * disabled. read_client splits the input into lines; handle_line parses each one and dispatches on
 * "op" through the handlers table. Replies are queued per client by send and written by
 * flush_client, which enables the write notifier only while output is pending. Clients are looked
 * up by id at every step, because any reply may drop one.
 */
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
#include "vorn_actions/action_spec.h"
#include "vorn_ui/automation_request.h"
#include "window.h"

namespace vorn_ui {

using automation::flag;
using automation::int_in;
using automation::reply_line;
using automation::str;
using nlohmann::json;

namespace {
// Cap on unsent reply bytes per client: 64 MiB.
constexpr size_t kMaxPendingOutput = 64u << 20;

// Omits password values and text selections, and leaves false flags and empty optional fields out
// entirely. Bounds are written as [x0, y0, x1, y1].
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
  if (n.text_selection && n.role != AccessRole::PasswordInput)
    j["selection"] = {n.text_selection->anchor, n.text_selection->caret};
  if (!n.children.empty()) {
    json kids = json::array();
    for (const auto& c : n.children) kids.push_back(tree_json(c));
    j["children"] = std::move(kids);
  }
  return j;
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

// Reads the driver's tree directly, not the accessibility bridge's cached snapshot.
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
  auto request = VORN_TRY(automation::action_request(r.body));
  return json{{"handled", r.window.semantic_action(request.target, request.action)}};
}

Answer op_pointer(Request& r) {
  for (const Event& e : VORN_TRY(automation::pointer_events(r.body))) r.window.inject(e);
  return json::object();
}

Answer op_wheel(Request& r) {
  r.window.inject(VORN_TRY(automation::wheel_event(r.body)));
  return json::object();
}

Answer op_key(Request& r) {
  r.window.inject(VORN_TRY(automation::key_event(r.body)));
  return json::object();
}

Answer op_text(Request& r) {
  auto t = str(r.body, "text");
  if (!t) return fail("missing \"text\"");
  r.window.inject(ImeCommit{*t});
  return json::object();
}

// Returns nothing so that handle_line sends no reply now; the callback answers when the window
// goes idle or the timeout passes, and if the client has already left, send ignores the answer.
Answer op_wait(Request& r) {
  int timeout = int_in(r.body, "timeout_ms", 5000, 0, 600000);
  r.window.when_idle(
      timeout,
      [answer = r.answer_later](bool idle) {
        answer(idle ? Result<json>(json::object()) : fail("timeout"));
      },
      flag(r.body, "animations", true));
  return std::nullopt;
}

// Always written as PNG, whatever the path's extension.
Answer op_screenshot(Request& r) {
  auto path = str(r.body, "path");
  if (!path || path->empty()) return fail("missing \"path\"");
  QImage image = r.window.screenshot();
  if (!image.save(QString::fromStdString(*path), "PNG"))
    return fail("cannot write screenshot to " + *path);
  return json{{"width", image.width()}, {"height", image.height()}};
}

// A payload that is not a string is passed on as its serialized JSON.
Answer op_invoke(Request& r) {
  auto type = str(r.body, "type");
  if (!type) return fail("missing \"type\"");
  std::string payload;
  if (auto it = r.body.find("payload"); it != r.body.end())
    payload = it->is_string() ? it->get<std::string>() : it->dump();
  // Clamped to the three modes, so the number always names one.
  const auto mode = vorn_actions::execution_mode_from_number(int_in(r.body, "mode", 2, 0, 2));
  bool handled = VORN_TRY(r.window.invoke(*type, payload, mode.value()));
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

}  // namespace

AutomationServer::AutomationServer(Window& window) : m_window(window) {}

// Closes the client descriptors and the listening socket, and removes the socket file only if
// listen succeeded.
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
  // sun_path must also hold the terminating NUL, hence the >= check.
  if (path.empty() || path.size() >= sizeof(addr.sun_path))
    return fail("automation socket path is empty or too long: " + path);
  struct stat st {};
  // An existing path is reused only when it is a socket owned by the effective user; a trial
  // connect then tells a live server from a stale file, and only a stale file is removed.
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
  // Non-blocking, so the accept loop ends on EAGAIN instead of stalling the event loop.
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_fd < 0) return fail(std::string("automation socket: ") + std::strerror(errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Created owner-only from the start, so no other user can connect in between.
  mode_t old = ::umask(0177);
  int rc = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // errno is saved right after bind, so the message reports bind's failure rather than a later
  // call's.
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

// One notification may stand for several pending connections, so this accepts until accept4 fails.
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
    // Stays off until there is output, or it would fire on every loop pass for a writable socket.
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

// Reads until EAGAIN; a zero-byte read means the peer closed. The client is looked up again after
// each line because a reply may have dropped it.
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
    it->second.lines.feed(std::string_view(buf, static_cast<size_t>(n)));
    for (;;) {
      auto cit = m_clients.find(id);
      if (cit == m_clients.end()) return;
      auto line = cit->second.lines.next();
      if (!line) break;
      // A line the splitter rejects gets an error reply with an empty base, and the loop moves on
      // to the next line.
      if (!*line) {
        send(id, reply_line(json::object(), fail(line->error())));
        continue;
      }
      handle_line(**line, [this, id](std::string reply) { send(id, std::move(reply)); });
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

// MSG_NOSIGNAL turns a vanished peer into an error that drops the client, instead of a SIGPIPE.
// Partial sends remove only the bytes that were written.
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

// Parse errors are answered with an empty base; once parsing succeeds, every reply carries the
// request's reply base through answer.
void AutomationServer::handle_line(const std::string& line,
                                   std::function<void(std::string)> reply) {
  auto parsed = automation::parse_request(line);
  if (!parsed) return reply(reply_line(json::object(), fail(parsed.error())));
  const json& req = parsed->body;
  auto answer = [reply, base = parsed->reply_base](const Result<json>& a) {
    reply(reply_line(base, a));
  };
  const std::optional<std::string>& op = parsed->op;
  if (!op) return answer(fail("missing \"op\""));
  auto handler = handlers().find(*op);
  if (handler == handlers().end()) return answer(fail("unknown op: " + *op));
  Request request{m_window, req, answer};
  // A handler that returns a value is answered at once; wait instead keeps answer as answer_later
  // and replies through it later.
  if (Answer now = handler->second(request)) answer(*now);
}

}  // namespace vorn_ui
