#pragma once
// What bounds the exact row counts of one catalog read. Counting is the one part of a catalog read
// whose cost grows with the data rather than with the number of tables, so every count runs under
// a time limit the server or engine enforces itself, all counts of one read share a budget, and a
// read can be stopped from another thread. A count that is cut is absent, never estimated.
#include <atomic>
#include <chrono>
#include <memory>

namespace db_client {

struct CountLimits {
  // Long enough for tables of a few million rows on a local server, short enough that one big
  // table costs a fraction of the budget instead of all of it.
  std::chrono::milliseconds per_count{250};
  // Shared by every count of one read, counted from the start of the read, so the whole refresh
  // (the bulk structure queries, then as many counts as fit) ends within about this long and
  // the answer to a one-row statement never waits on counting for longer.
  std::chrono::milliseconds budget{1500};
};

// A request, from any thread, to end one catalog read at once: the counts not yet taken are left
// absent. Also readable as a file descriptor, so a reader waiting on a server socket wakes.
class CatalogStop {
 public:
  CatalogStop();
  ~CatalogStop();
  CatalogStop(const CatalogStop&) = delete;
  CatalogStop& operator=(const CatalogStop&) = delete;

  void request() noexcept;
  bool requested() const noexcept { return m_requested.load(std::memory_order_acquire); }
  // Becomes readable once requested; -1 when the system gave no descriptor (then only
  // requested() tells).
  int fd() const noexcept { return m_fd; }

 private:
  std::atomic<bool> m_requested{false};
  int m_fd = -1;
};

// The error of a catalog read stopped before its structure was complete.
inline constexpr const char* kStoppedText = "catalog read stopped";

// How one catalog read counts rows.
struct CatalogReadOptions {
  CountLimits limits;
  std::shared_ptr<const CatalogStop> stop;  // none: the read cannot be stopped
};

// The clock of one read's counts: the deadline each next count gets, the smaller of the
// per-count limit and what is left of the budget.
class CountClock {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CountClock(const CatalogReadOptions& options)
      : m_options(options), m_end(Clock::now() + options.limits.budget) {}

  // False once the budget is spent or a stop was requested: the remaining counts stay absent.
  bool may_count() const { return !stopped() && remaining() >= kLeast; }
  bool stopped() const { return m_options.stop && m_options.stop->requested(); }
  // The limit for a count starting now; at least one millisecond, which servers take as a real
  // limit (zero would mean none).
  std::chrono::milliseconds next_limit() const { return limit_of(m_options.limits.per_count); }
  // `wanted`, cut to what is left of the budget; at least one millisecond as above.
  std::chrono::milliseconds limit_of(std::chrono::milliseconds wanted) const;
  std::chrono::milliseconds per_count() const { return m_options.limits.per_count; }
  Clock::time_point end() const { return m_end; }
  const CatalogStop* stop() const { return m_options.stop.get(); }

 private:
  static constexpr std::chrono::milliseconds kLeast{1};
  std::chrono::milliseconds remaining() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now());
  }

  CatalogReadOptions m_options;
  Clock::time_point m_end;
};

}  // namespace db_client
