#include "engines/pg_catalog_counts.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>

#include "engines/pg_libpq.h"
#include "engines/pg_pipeline.h"

namespace db_client {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Every table first gets this long, many to a statement, so thousands of small tables cost a
// few dozen round trips and a slow table holds the others back this long at most. The tables it
// cuts then get the full per-count limit.
constexpr milliseconds kQuickLimit{20};
// In the quick pass a statement waits this long at most for another session's lock on a table.
constexpr milliseconds kQuickLockWait{2};
// Each table of a statement holds a lock until the statement's transaction or savepoint ends.
constexpr size_t kMostBatch = 256;
constexpr size_t kFirstBatch = 64;
constexpr const char* kCanceledState = "57014";  // statement timeout and cancel alike
constexpr const char* kLockWaitState = "55P03";  // lock_timeout
// The place of a statement's first row, made once it is planned and starts running.
constexpr int64_t kRunningPlace = -1;

// What one statement of counts gave, by place in its batch.
struct BatchOutcome {
  enum class End { Complete, TimedOut, LockWait, Failed };
  End end = End::Failed;
  std::vector<bool> counted;
  bool running = false;           // the statement was planned within its limit
  microseconds last_finished{0};  // the latest row
};

// Each row tells when it was made (clock_timestamp(), in binary: microseconds since 2000), which
// the time the limits were set turns into how long the statement had run by then.
std::string batch_sql(const std::vector<PgCountJob>& jobs, const std::vector<size_t>& batch) {
  std::string sql = "SELECT " + std::to_string(kRunningPlace) + ", 0::int8, clock_timestamp()";
  for (size_t place = 0; place < batch.size(); ++place)
    sql += " UNION ALL SELECT " + std::to_string(place) + ", COUNT(*), clock_timestamp() FROM " +
           jobs[batch[place]].relation;
  return sql;
}

void take_rows(const PGresult* res, const std::vector<PgCountJob>& jobs,
               const std::vector<size_t>& batch, int64_t limits_set_at, BatchOutcome& outcome) {
  for (int row = 0; row < PQntuples(res); ++row) {
    const auto place = pg_binary_int(res, row, 0, sizeof(int32_t));
    const auto count = pg_binary_int(res, row, 1, sizeof(int64_t));
    const auto made = pg_binary_int(res, row, 2, sizeof(int64_t));
    if (!place || !count || *count < 0 || !made) continue;
    if (*place == kRunningPlace) {
      outcome.running = true;
    } else if (*place >= 0 && static_cast<size_t>(*place) < batch.size()) {
      jobs[batch[static_cast<size_t>(*place)]].table->row_count = static_cast<uint64_t>(*count);
      outcome.counted[static_cast<size_t>(*place)] = true;
    } else {
      continue;
    }
    outcome.last_finished = std::max(outcome.last_finished, microseconds(*made - limits_set_at));
  }
}

// The rows arrive one result each, then the statement's end: success or the error that cut it.
// `segment` holds the limits' result at `limits` and the statement's right after it.
BatchOutcome read_batch(const std::vector<PgPipeline::QueryResults>& segment, size_t limits,
                        const std::vector<PgCountJob>& jobs, const std::vector<size_t>& batch) {
  BatchOutcome outcome;
  outcome.counted.assign(batch.size(), false);
  const std::optional<int64_t> limits_set_at = PgPipeline::limits_set_at(segment[limits]);
  if (!limits_set_at) return outcome;  // the statement never ran
  for (const auto& result : segment[limits + 1]) {
    const PGresult* res = result.get();
    switch (PQresultStatus(res)) {
      case PGRES_TUPLES_OK:
        outcome.end = BatchOutcome::End::Complete;
        [[fallthrough]];
      case PGRES_SINGLE_TUPLE:
        take_rows(res, jobs, batch, *limits_set_at, outcome);
        break;
      default: {
        const char* found = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const std::string_view state = found ? found : "";
        outcome.end = state == kCanceledState   ? BatchOutcome::End::TimedOut
                      : state == kLockWaitState ? BatchOutcome::End::LockWait
                                                : BatchOutcome::End::Failed;
      }
    }
  }
  return outcome;
}

// One pass over tables: the limit each count gets, the room allowed in a statement for the counts
// ahead of it, how long a statement may wait for a table's lock (zero: as long as its limit), and
// how many tables go into a statement at first and at most.
struct PassLimits {
  milliseconds own;
  milliseconds room;
  milliseconds lock_wait;
  size_t first_batch;
  size_t most_batch;
};

// The tables one pass leaves to the next: those their limit cut, then those another session's
// lock held, which are the likeliest to wait out their whole limit again.
struct Leftover {
  std::vector<size_t> slow;
  std::vector<size_t> blocked;
};

// The tables still to count in one pass, in catalog order, and how many the next statement takes.
class CountQueue {
 public:
  CountQueue(std::vector<size_t> tables, const PassLimits& limits)
      : m_pending(tables.begin(), tables.end()), m_limits(limits), m_size(limits.first_batch) {}
  bool empty() const { return m_pending.empty(); }

  std::vector<size_t> take() {
    const size_t size = std::min(m_size, m_pending.size());
    std::vector<size_t> batch(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(size));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(size));
    return batch;
  }

  // A count's own limit plus room for the counts ahead of it in its statement, so a slow table
  // anywhere in a batch still gets its whole limit.
  milliseconds batch_limit(const CountClock& clock, size_t batch) const {
    return clock.limit_of(m_limits.own + (batch > 1 ? m_limits.room : milliseconds{0}));
  }
  milliseconds lock_wait() const { return m_limits.lock_wait; }

  // Tables cut after their whole limit are left to the next pass; the others not counted are
  // queued again.
  void settle(const std::vector<size_t>& batch, const BatchOutcome& outcome, milliseconds limit,
              Leftover& left);

 private:
  std::deque<size_t> m_pending;
  PassLimits m_limits;
  size_t m_size;
};

void CountQueue::settle(const std::vector<size_t>& batch, const BatchOutcome& outcome,
                        milliseconds limit, Leftover& left) {
  std::vector<size_t> missed;
  for (size_t place = 0; place < batch.size(); ++place)
    if (!outcome.counted[place]) missed.push_back(batch[place]);
  const bool any_counted = missed.size() < batch.size();
  switch (outcome.end) {
    case BatchOutcome::End::Complete:
      missed.clear();  // a row that did not read as a count: absent
      if (outcome.last_finished * 2 <= m_limits.room)
        m_size = std::min(m_limits.most_batch, m_size * 2);
      break;
    case BatchOutcome::End::TimedOut:
      // A table alone in its statement had all of the limit, its planning included.
      if (batch.size() == 1) {
        left.slow.push_back(batch.front());
        missed.clear();
      }
      // Planning alone took the limit: fewer tables to a statement.
      if (!outcome.running) m_size = std::max<size_t>(1, batch.size() / 2);
      // Counts finish in order, so the first one missing is the one the limit cut. With its
      // whole limit spent it is done with; otherwise it starts the next statement afresh.
      if (outcome.running && !missed.empty() && limit - outcome.last_finished >= m_limits.own) {
        left.slow.push_back(missed.front());
        missed.erase(missed.begin());
      }
      break;
    case BatchOutcome::End::LockWait:
      // A statement takes every table's lock before it counts any, so one table another session
      // holds stops them all: halve until it stands alone, then it waits in the next pass.
      if (!any_counted && batch.size() == 1) {
        left.blocked.push_back(missed.front());
        missed.clear();
      }
      if (!any_counted) m_size = std::max<size_t>(1, batch.size() / 2);
      break;
    case BatchOutcome::End::Failed:
      // One table the login may not read, or one dropped meanwhile, fails the whole statement:
      // halve until it stands alone, and leave that one absent.
      if (!any_counted && batch.size() == 1) missed.clear();
      if (!any_counted) m_size = std::max<size_t>(1, batch.size() / 2);
      break;
  }
  if (outcome.last_finished > m_limits.room) m_size = std::max<size_t>(1, m_size / 2);
  m_pending.insert(m_pending.begin(), missed.begin(), missed.end());
}

// The quick pass over every table, then the full limit for the tables it cut, one statement each
// and free to wait for locks within that limit.
std::vector<PassLimits> passes(const CountClock& clock) {
  const milliseconds full = clock.per_count();
  const PassLimits alone{full, full, milliseconds{0}, 1, 1};
  if (full <= kQuickLimit) return {alone};
  return {{kQuickLimit, kQuickLimit, kQuickLockWait, kFirstBatch, kMostBatch}, alone};
}

// Runs the passes; `run_batch` sends one statement of counts under a limit and a lock wait (as
// set_config takes them) and reads its outcome,
// or nullopt when the session can count no more.
template <class RunBatch>
void count_in_passes(size_t jobs, const CountClock& clock, RunBatch run_batch) {
  std::vector<size_t> tables(jobs);
  for (size_t i = 0; i < jobs; ++i) tables[i] = i;
  for (const PassLimits& pass : passes(clock)) {
    CountQueue queue(std::move(tables), pass);
    Leftover left;
    while (!queue.empty() && clock.may_count()) {
      const std::vector<size_t> batch = queue.take();
      const milliseconds limit = queue.batch_limit(clock, batch.size());
      std::optional<BatchOutcome> outcome = run_batch(batch, std::to_string(limit.count()),
                                                      std::to_string(queue.lock_wait().count()));
      if (!outcome) return;
      queue.settle(batch, *outcome, limit, left);
    }
    tables = std::move(left.slow);
    tables.insert(tables.end(), left.blocked.begin(), left.blocked.end());
  }
}

// Outside a transaction each statement is its own implicit transaction with its limits, so one
// that fails touches no other.
void count_outside_transaction(PGconn* conn, const std::vector<PgCountJob>& jobs,
                               const CountClock& clock) {
  auto original =
      pg_exec(conn,
              "SELECT current_setting('statement_timeout'), current_setting('lock_timeout'), "
              "current_setting('jit')");
  if (!original || PQntuples(original->get()) != 1) return;
  const PgCountSettings original_settings{std::string(pg_text(original->get(), 0, 0)),
                                          std::string(pg_text(original->get(), 0, 1)),
                                          std::string(pg_text(original->get(), 0, 2))};
  PgPipeline pipe(conn, clock.stop());
  if (!pipe.ok()) return;
  count_in_passes(jobs.size(), clock,
                  [&](const std::vector<size_t>& batch, const std::string& limit,
                      const std::string& lock_wait) {
                    pipe.set_limits({limit, lock_wait}, SettingScope::Session);
                    pipe.send(batch_sql(jobs, batch).c_str(), {}, ResultFormat::Binary);
                    pipe.sync();
                    auto segment = pipe.read_segment(1);
                    std::optional<BatchOutcome> outcome;
                    if (segment && segment->size() == 2)
                      outcome = read_batch(*segment, 0, jobs, batch);
                    return outcome;
                  });
  // The session's own settings come back whatever happened above; twice, since a stop's cancel
  // may land on the first try.
  for (int attempt = 0; attempt < 2 && pipe.ok(); ++attempt) {
    pipe.set_limits(original_settings, SettingScope::Session);
    pipe.sync();
    auto done = pipe.read_segment();
    if (done && done->size() == 1 && PQresultStatus(done->front().front().get()) == PGRES_TUPLES_OK)
      break;
  }
}

constexpr const char* kSavepoint = "SAVEPOINT vorn_catalog_count";
constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT vorn_catalog_count";
constexpr const char* kRelease = "RELEASE SAVEPOINT vorn_catalog_count";

bool succeeded(const PgPipeline::QueryResults& results) {
  return !results.empty() && PQresultStatus(results.back().get()) == PGRES_COMMAND_OK;
}

// After a failed statement the rest of its segment was skipped: undo it now. Twice, since a
// stop's cancel may land on the first try.
bool undo_savepoint(PgPipeline& pipe) {
  for (int attempt = 0; attempt < 2 && pipe.ok(); ++attempt) {
    pipe.send(kRollback);
    pipe.send(kRelease);
    pipe.sync();
    auto undone = pipe.read_segment();
    if (undone && undone->size() == 2 && succeeded((*undone)[1])) return true;
  }
  return false;
}

// Inside the user's transaction a failed count would abort it, so each statement of counts runs
// behind a savepoint, its limit set locally and undone with the savepoint, which also lets go
// of the tables' locks.
void count_in_transaction(PGconn* conn, const std::vector<PgCountJob>& jobs,
                          const CountClock& clock) {
  PgPipeline pipe(conn, clock.stop());
  count_in_passes(jobs.size(), clock,
                  [&](const std::vector<size_t>& batch, const std::string& limit,
                      const std::string& lock_wait) {
                    std::optional<BatchOutcome> outcome;
                    pipe.send(kSavepoint);
                    pipe.set_limits({limit, lock_wait}, SettingScope::Transaction);
                    pipe.send(batch_sql(jobs, batch).c_str(), {}, ResultFormat::Binary);
                    pipe.send(kRollback);
                    pipe.send(kRelease);
                    pipe.sync();
                    auto segment = pipe.read_segment(2);
                    if (!segment || segment->size() != 5 || !succeeded((*segment)[0]))
                      return outcome;
                    outcome = read_batch(*segment, 1, jobs, batch);
                    if (!succeeded((*segment)[4]) && !undo_savepoint(pipe)) outcome.reset();
                    return outcome;
                  });
}

}  // namespace

void count_pg_tables(PGconn* conn, const std::vector<PgCountJob>& jobs, const CountClock& clock) {
  switch (PQtransactionStatus(conn)) {
    case PQTRANS_IDLE:
      count_outside_transaction(conn, jobs, clock);
      break;
    case PQTRANS_INTRANS:
      count_in_transaction(conn, jobs, clock);
      break;
    default:
      break;  // an aborted transaction runs nothing until the user ends it: no counts
  }
}

}  // namespace db_client
