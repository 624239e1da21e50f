/*
 * A background thread runs one poll loop over a wake eventfd, the listener and both sockets of
 * each link. The public setters only store atomics and write the eventfd, so the loop picks up a
 * new mode at the top of its next round. Bytes read from either side wait in a queue as chunks
 * with a due time, and go out only once due and while the mode lets data flow. BlackHole therefore
 * leaves bytes queued and the kernel buffers filling. Bytes sent to clients are counted, and
 * crossing an armed threshold switches the mode from inside the loop.
 */
#include "fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn_test {
namespace {

using Clock = std::chrono::steady_clock;

// Appends strerror(errno), so errno must still describe the failure; address sets EINVAL itself
// because inet_pton does not set errno for a malformed string.
[[noreturn]] void fail_with(const std::string& what) {
  throw std::runtime_error("fault proxy: " + what + ": " + std::strerror(errno));
}

sockaddr_in address(const std::string& host, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    fail_with("bad address " + host);
  }
  return addr;
}

int make_listener(const std::string& host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail_with("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 lets the kernel pick an ephemeral port, which bound_port reads back.
  sockaddr_in addr = address(host, 0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    fail_with("listen on " + host);
  }
  return fd;
}

// A socket belongs to the namespace of the thread that made it, so a short
// thread enters the namespace, makes the listener and ends.
int make_listener_in(const std::string& netns, const std::string& host) {
  int fd = -1;
  std::string error;
  // setns changes only the calling thread, so the loop thread stays in the caller's namespace for
  // upstream connects; join before reading fd and error, which the lambda captures by reference.
  std::thread([&] {
    int ns = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
      error = "enter namespace " + netns + ": " + std::strerror(errno);
      if (ns >= 0) ::close(ns);
      return;
    }
    ::close(ns);
    try {
      fd = make_listener(host);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }).join();
  if (fd < 0) throw std::runtime_error("fault proxy: " + error);
  return fd;
}

uint16_t bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Closing with a zero linger sends a reset instead of an orderly end.
void reset_close(int fd) {
  if (fd < 0) return;
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

bool send_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    // EINTR is retried; zero or any other error means the peer is gone, and the caller closes the
    // link.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Chunk {
  Clock::time_point due;
  std::string data;
};

// One client and its server side.
struct Link {
  int client = -1;
  int server = -1;  // -1 until data may flow (accepted while black-holed)
  std::deque<Chunk> to_server;
  std::deque<Chunk> to_client;
  bool dead = false;
};

}  // namespace

// Links are touched only on the loop thread; only the proxy's atomics are shared with callers.
struct FaultProxy::Loop {
  FaultProxy& proxy;
  std::list<Link> links;

  explicit Loop(FaultProxy& p) : proxy(p) {}
  ~Loop() {
    for (auto& l : links) close_link(l, false);
  }

  // Either way the fds become -1 and the link is marked dead, so apply_mode's remove_if erases it
  // and any chunks still queued are dropped.
  static void close_link(Link& l, bool hard) {
    if (hard) {
      reset_close(l.client);
      reset_close(l.server);
    } else {
      if (l.client >= 0) ::close(l.client);
      if (l.server >= 0) ::close(l.server);
    }
    l.client = l.server = -1;
    l.dead = true;
  }

  // BlackHole and Reset both stop the flow.
  bool flowing() const {
    FaultMode m = proxy.m_mode.load();
    return m == FaultMode::Forward || m == FaultMode::Slow;
  }

  // A blocking connect on the loop thread; when it fails, the client is reset too, so it sees the
  // refusal as a reset.
  void connect_upstream(Link& l) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = address(proxy.m_options.target_host, proxy.m_options.target_port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      if (fd >= 0) ::close(fd);
      close_link(l, true);
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    l.server = fd;
  }

  // A link accepted in BlackHole keeps server at -1 until the flow resumes and apply_mode connects
  // it.
  void accept_one() {
    int fd = ::accept4(proxy.m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ++proxy.m_accepted;
    if (proxy.m_mode.load() == FaultMode::Reset) {
      reset_close(fd);
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Link& l = links.emplace_back();
    l.client = fd;
    if (flowing()) connect_upstream(l);
  }

  // Chunks keep their order: with a 20 ms delay, a chunk read at t behind one due at t+25 is due
  // at t+25, not t+20.
  Clock::time_point due_after(const std::deque<Chunk>& queue) const {
    auto due = Clock::now();
    if (proxy.m_mode.load() == FaultMode::Slow)
      due += std::chrono::milliseconds(proxy.m_slow_delay_ms.load());
    if (!queue.empty()) due = std::max(due, queue.back().due);
    return due;
  }

  // One recv per readiness; end of file or an error closes both sides in order, including the
  // other direction's queue.
  void read_side(Link& l, int from, std::deque<Chunk>& queue) {
    char buffer[16384];
    ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      close_link(l, false);
      return;
    }
    queue.push_back({due_after(queue), std::string(buffer, static_cast<size_t>(n))});
  }

  // One shot: at is cleared before the switch. Armed at 1500 with a chunk bringing the total from
  // 1400 to 1600, the switch follows the whole chunk, so faults land on chunk boundaries.
  void check_armed(uint64_t total) {
    uint64_t at = proxy.m_armed_at.load();
    if (at != 0 && total >= at) {
      proxy.m_armed_at = 0;
      proxy.m_mode = proxy.m_armed_mode.load();
    }
  }

  // Stops mid-queue once flowing turns false, e.g. after check_armed switches to BlackHole; only
  // client-bound bytes count toward the arm.
  void flush(Link& l, int to, std::deque<Chunk>& queue, bool counts) {
    auto now = Clock::now();
    while (!l.dead && !queue.empty() && queue.front().due <= now && flowing()) {
      if (!send_all(to, queue.front().data)) {
        close_link(l, false);
        return;
      }
      if (counts) check_armed(proxy.m_to_client += queue.front().data.size());
      queue.pop_front();
    }
  }

  // How long poll may sleep: until the next held-back chunk is due.
  int timeout_ms() const {
    // With no flow, poll waits only for the wake or a new connection.
    if (!flowing()) return -1;
    auto next = Clock::time_point::max();
    for (const auto& l : links) {
      if (!l.to_server.empty()) next = std::min(next, l.to_server.front().due);
      if (!l.to_client.empty()) next = std::min(next, l.to_client.front().due);
    }
    if (next == Clock::time_point::max()) return -1;
    // Rounding up keeps poll from waking just before the chunk is due and spinning; the 1000 ms
    // cap keeps the wait bounded.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, 1000));
  }

  // In Reset every link is reset on each round; links kept while black-holed get their upstream
  // here once data flows again.
  void apply_mode() {
    FaultMode m = proxy.m_mode.load();
    for (auto& l : links) {
      if (m == FaultMode::Reset) close_link(l, true);
      if (!l.dead && l.server < 0 && flowing()) connect_upstream(l);
    }
    links.remove_if([](const Link& l) { return l.dead; });
  }

  void run() {
    while (!proxy.m_stop.load()) {
      apply_mode();
      // Slots 0 and 1 are fixed; each link then takes a client, server pair in list order.
      std::vector<pollfd> fds{{proxy.m_wake, POLLIN, 0}, {proxy.m_listener, POLLIN, 0}};
      const bool flow = flowing();
      for (auto& l : links) {
        // poll ignores a negative fd, so while data does not flow nothing is read.
        fds.push_back({flow ? l.client : -1, POLLIN, 0});
        fds.push_back({flow ? l.server : -1, POLLIN, 0});
      }
      int ready = ::poll(fds.data(), fds.size(), timeout_ms());
      // On a poll error the loop returns and the thread ends.
      if (ready < 0 && errno != EINTR) return;
      // Draining the eventfd counter lets the next poll block again.
      if (fds[0].revents) {
        uint64_t n;
        (void)!::read(proxy.m_wake, &n, sizeof n);
      }
      if (fds[1].revents & POLLIN) accept_one();
      size_t i = 2;
      for (auto& l : links) {
        // accept_one appends a link after fds was built, so that link has no slots this round.
        if (i + 1 >= fds.size()) break;  // accepted during this round
        if (!l.dead && fds[i].revents) read_side(l, l.client, l.to_server);
        if (!l.dead && fds[i + 1].revents) read_side(l, l.server, l.to_client);
        i += 2;
      }
      for (auto& l : links) {
        if (!l.dead) flush(l, l.server, l.to_server, false);
        if (!l.dead) flush(l, l.client, l.to_client, true);
      }
    }
  }
};

// m_options is declared before m_slow_delay_ms, so it is already moved in when the delay is read.
FaultProxy::FaultProxy(FaultProxyOptions options)
    : m_options(std::move(options)), m_slow_delay_ms(m_options.slow_delay.count()) {
  m_listener = m_options.listen_netns.empty()
                   ? make_listener(m_options.listen_host)
                   : make_listener_in(m_options.listen_netns, m_options.listen_host);
  m_port = bound_port(m_listener);
  // Nonblocking, so wake never blocks on a full counter and the loop's drain never blocks.
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wake < 0) {
    ::close(m_listener);
    fail_with("eventfd");
  }
  // The Loop must exist before the thread calls run on it.
  m_loop = std::make_unique<Loop>(*this);
  m_thread = std::thread([this] { m_loop->run(); });
}

// The wake makes poll return so the loop sees m_stop; join before resetting the Loop, whose
// destructor closes the remaining links in order.
FaultProxy::~FaultProxy() {
  m_stop = true;
  wake();
  m_thread.join();
  m_loop.reset();
  ::close(m_listener);
  ::close(m_wake);
}

void FaultProxy::wake() {
  uint64_t one = 1;
  (void)!::write(m_wake, &one, sizeof one);
}

// Clears any pending arm so it cannot later override a mode set explicitly.
void FaultProxy::set_mode(FaultMode mode) {
  m_armed_at = 0;
  m_mode = mode;
  wake();
}

// The threshold counts from the current total; a count of 0 becomes 1, so the threshold is never
// 0, which means unarmed. The mode is stored before the threshold so the loop never fires with a
// stale mode.
void FaultProxy::arm(FaultMode mode, uint64_t bytes) {
  m_armed_mode = mode;
  m_armed_at = m_to_client.load() + std::max<uint64_t>(bytes, 1);
  wake();
}

}  // namespace vorn_test
