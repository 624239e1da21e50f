#include "engines/net_cancel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace db_client {

void enable_keepalive(int fd) {
  if (fd < 0) return;
  int on = 1;
  int idle = kKeepaliveIdleSeconds;
  int interval = kKeepaliveIntervalSeconds;
  int count = kKeepaliveCount;
  unsigned int user_timeout = kUserTimeoutMs;
  // Best effort: a socket that refuses (a Unix socket) simply keeps its defaults.
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
}

void StatementGate::attach(int fd) {
  std::lock_guard lock(m_mutex);
  m_fd = fd;
}

void StatementGate::detach() {
  {
    std::lock_guard lock(m_mutex);
    m_fd = -1;  // the number may be reused by anything once the library closes it
  }
  m_changed.notify_all();
}

void StatementGate::begin() {
  std::lock_guard lock(m_mutex);
  m_active = ++m_issued;
  if (m_doomed == m_active) abandon_locked(m_active);
}

void StatementGate::end() {
  std::unique_lock lock(m_mutex);
  m_active = 0;
  m_changed.notify_all();
  // A cancel request still travelling could reach the server while the next
  // statement runs and cancel that one instead, so the next waits for it; not
  // for ever, since an unreachable server may never answer the request.
  if (!m_abandoned)
    m_changed.wait_until(lock, std::chrono::steady_clock::now() + kAbandonGrace,
                         [&] { return m_requests == 0; });
}

bool StatementGate::last_statement_abandoned() const {
  std::lock_guard lock(m_mutex);
  return m_cut != 0 && m_cut == m_issued;
}

uint64_t StatementGate::next_ticket() const {
  std::lock_guard lock(m_mutex);
  return m_issued + 1;
}

bool StatementGate::cancel(uint64_t ticket) {
  std::lock_guard lock(m_mutex);
  if (ended(ticket)) return false;
  if (m_cancelled != ticket) {
    m_cancelled = ticket;
    ++m_requests;
    return true;
  }
  abandon_locked(ticket);
  return false;
}

void StatementGate::request_done() {
  {
    std::lock_guard lock(m_mutex);
    --m_requests;
  }
  m_changed.notify_all();
}

void StatementGate::abandon(uint64_t ticket) {
  std::lock_guard lock(m_mutex);
  abandon_locked(ticket);
}

void StatementGate::abandon_locked(uint64_t ticket) {
  if (m_fd < 0) return;
  // Under the lock, so the statement cannot end and the next one begin
  // between the check and the shutdown.
  if (m_active == ticket) {
    ::shutdown(m_fd, SHUT_RDWR);
    m_abandoned = true;
    m_cut = ticket;
  } else if (ticket > m_issued) {
    m_doomed = ticket;
  }
}

bool StatementGate::ended(uint64_t ticket) const {
  return m_fd < 0 || (m_issued >= ticket && m_active != ticket);
}

bool StatementGate::wait_end(uint64_t ticket, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_until(lock, deadline, [&] { return ended(ticket); });
}

void CancelThreads::start(const char* name, std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([name, done, body = std::move(body)] {
    pthread_setname_np(pthread_self(), name);
    body();
    done->store(true);
  });
  std::list<Entry> finished;
  {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({std::move(thread), std::move(done)});
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), m_entries, it);
      it = next;
    }
  }
  for (auto& e : finished) e.thread.join();  // already at their end
}

void CancelThreads::join_all() {
  std::list<Entry> running;
  {
    std::lock_guard lock(m_mutex);
    running.swap(m_entries);
  }
  for (auto& e : running) e.thread.join();
}

void escalate_cancel(const std::shared_ptr<StatementGate>& gate, uint64_t ticket,
                     const char* thread_name, std::function<void()> ask_server,
                     CancelThreads* library_threads) {
  if (!gate || !gate->cancel(ticket)) return;
  try {
    // A request that reaches the server before the statement does, or between two of its round
    // trips, finds nothing to cancel and is dropped; so it is repeated until the statement ends.
    auto request = [gate, ticket, ask = std::move(ask_server)] {
      const auto give_up = std::chrono::steady_clock::now() + kAbandonGrace;
      for (;;) {
        ask();
        const auto next = std::min(std::chrono::steady_clock::now() + kCancelRepeat, give_up);
        if (gate->wait_end(ticket, next) || next >= give_up) break;
      }
      gate->request_done();
    };
    if (library_threads) {
      library_threads->start(thread_name, std::move(request));
    } else {
      std::thread([name = thread_name, request = std::move(request)] {
        pthread_setname_np(pthread_self(), name);
        request();
      }).detach();
    }
  } catch (const std::system_error&) {
    gate->request_done();  // no thread, no request; a second cancel still abandons
    return;
  }
  try {
    // The request above may itself hang on an unreachable server, so the
    // grace period is watched by a thread of its own. It only touches the
    // gate it co-owns and a socket, never a library, so it may outlive main.
    std::thread([gate, ticket, name = thread_name] {
      pthread_setname_np(pthread_self(), name);
      if (!gate->wait_end(ticket, std::chrono::steady_clock::now() + kAbandonGrace))
        gate->abandon(ticket);
    }).detach();
  } catch (const std::system_error&) {
    // Without the watch a second cancel still abandons the statement.
  }
}
}  // namespace db_client
