#pragma once
// Cancel escalation for the network engines. A cancel first asks the server;
// when the statement has not ended after a short grace period, or the person
// cancels again, the connection's socket is shut down from outside the blocked
// call, which then returns with the driver's error. The connection is dead
// from then on. Tickets make sure a shutdown meant for one statement never
// reaches a later one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace db_client {

// Long enough for a reachable server to honour the cancel request (it takes a
// few milliseconds), short enough that a person does not give up waiting.
inline constexpr std::chrono::milliseconds kAbandonGrace{2000};
// How often a cancel request is repeated while its statement has not ended yet.
inline constexpr std::chrono::milliseconds kCancelRepeat{100};

// TCP keepalive of every network connection: a peer that stops answering is
// noticed about 25 s after the last data (10 s idle, then 3 probes 5 s apart;
// TCP_USER_TIMEOUT gives up at the same point even while data is still
// unacknowledged). A live server acknowledges probes however slow its
// statement, so it is never cut off.
inline constexpr int kKeepaliveIdleSeconds = 10;
inline constexpr int kKeepaliveIntervalSeconds = 5;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kUserTimeoutMs =
    (kKeepaliveIdleSeconds + kKeepaliveIntervalSeconds * kKeepaliveCount) * 1000;

// Turns the keepalive settings above on for a connected socket.
void enable_keepalive(int fd);

// Shared by one connection (worker thread) and its cancel handles (any thread).
class StatementGate {
 public:
  // Worker side.
  void attach(int fd);
  void detach();  // before the connection closes its socket
  void begin();   // a statement starts; takes the next ticket
  void end();     // that statement ended
  // The socket was shut down while the latest statement ran (it may still
  // have got its whole result first); the connection is dead from then on.
  bool last_statement_abandoned() const;

  // Cancel side. The ticket of the statement that begins next.
  uint64_t next_ticket() const;
  // The first cancel of a running (or about to start) statement returns true:
  // ask the server, and call request_done() once that request is over. Any
  // later cancel of it abandons it at once; one of an ended statement does
  // nothing.
  bool cancel(uint64_t ticket);
  void request_done();
  // Shuts the socket down when `ticket` is running, or marks it to be shut
  // down as soon as it starts; a statement that already ended is left alone.
  void abandon(uint64_t ticket);
  // Waits until `ticket` has ended or the deadline passed; true when ended.
  bool wait_end(uint64_t ticket, std::chrono::steady_clock::time_point deadline);

 private:
  // With the lock held.
  bool ended(uint64_t ticket) const;
  void abandon_locked(uint64_t ticket);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_fd = -1;
  uint64_t m_issued = 0;
  uint64_t m_active = 0;
  uint64_t m_cancelled = 0;  // latest ticket a cancel named
  uint64_t m_doomed = 0;     // ticket to shut down as soon as it begins
  int m_requests = 0;        // server cancel requests still on their way
  bool m_abandoned = false;  // the socket is shut down
  uint64_t m_cut = 0;        // ticket of the statement it was shut down under
};

// Server cancel requests that run inside a client library whose process-wide
// state is torn down at exit (its TLS state, say). They stay joinable, and
// join_all() runs at exit before that teardown, so no request is still inside
// the library when it goes. Each request must end by itself within its own
// timeouts; finished ones are reaped as new ones start.
class CancelThreads {
 public:
  // Throws std::system_error when no thread can be started.
  void start(const char* name, std::function<void()> body);
  void join_all();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_mutex;
  std::list<Entry> m_entries;
};

// Runs the cancel of one statement: `ask_server` on a thread named
// `thread_name` (in `library_threads` when given, detached otherwise), again every
// kCancelRepeat until the statement ends or the grace period passes, and a
// detached thread that abandons the statement after the grace period; both
// touch only what they co-own. A repeated cancel abandons at once.
void escalate_cancel(const std::shared_ptr<StatementGate>& gate, uint64_t ticket,
                     const char* thread_name, std::function<void()> ask_server,
                     CancelThreads* library_threads = nullptr);

// Marks a statement running on the gate for as long as it lives.
class GateStatement {
 public:
  explicit GateStatement(StatementGate& gate) : m_gate(gate) { m_gate.begin(); }
  ~GateStatement() { m_gate.end(); }
  GateStatement(const GateStatement&) = delete;
  GateStatement& operator=(const GateStatement&) = delete;

 private:
  StatementGate& m_gate;
};

}  // namespace db_client
