#include "engines/pg_catalog_counts.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "engines/pg_libpq.h"

namespace db_client {
namespace {

using std::chrono::milliseconds;

// First pass: every table gets this long, in pipelined batches, so thousands of small tables cost
// a few round trips; tables it cuts get the full per-count limit one by one afterwards.
constexpr milliseconds kQuickLimit{20};
// A batch of quick counts can cost at most this many quick limits before a stop is noticed.
constexpr size_t kBatch = 32;
constexpr const char* kSetTimeoutSql = "SELECT set_config('statement_timeout', $1, $2)";
constexpr const char* kCanceledState = "57014";  // statement timeout and cancel alike

// A session in pipeline mode, waiting for results so that a stop requested meanwhile sends a
// cancel request at once. The cancel is sent from this thread, before the results still due are
// read, so it can only ever reach a statement of this read.
class Pipeline {
 public:
  Pipeline(PGconn* conn, const CatalogStop* stop)
      : m_conn(conn), m_stop(stop), m_ok(PQenterPipelineMode(conn) == 1) {}
  ~Pipeline() {
    // After a broken exchange the session is lost anyway; leaving the mode fails then, and the
    // next statement reports the connection's error.
    if (m_ok) PQexitPipelineMode(m_conn);
  }
  bool ok() const { return m_ok && PQstatus(m_conn) == CONNECTION_OK; }

  bool send(const char* sql, std::initializer_list<std::string> params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    m_ok = m_ok && PQsendQueryParams(m_conn, sql, static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0) == 1;
    return m_ok;
  }
  bool sync() {
    m_ok = m_ok && PQpipelineSync(m_conn) == 1;
    return m_ok;
  }
  void set_timeout(milliseconds limit, bool local) {
    send(kSetTimeoutSql, {std::to_string(limit.count()), local ? "true" : "false"});
  }

  // The first result of every query up to the next sync, in order; nullopt when the session broke.
  std::optional<std::vector<PgResultPtr>> read_segment() {
    std::vector<PgResultPtr> results;
    bool between = true;  // at the start of a query's results
    while (m_ok) {
      PgResultPtr res = next_result();
      if (!res) {
        if (PQstatus(m_conn) != CONNECTION_OK || between) break;
        between = true;
        continue;
      }
      if (PQresultStatus(res.get()) == PGRES_PIPELINE_SYNC) return results;
      if (between) results.push_back(std::move(res));
      between = false;
    }
    m_ok = false;
    return std::nullopt;
  }
  bool cancelled() const { return m_cancel_sent; }

 private:
  PgResultPtr next_result() {
    while (PQisBusy(m_conn)) {
      const bool watch_stop = m_stop && !m_cancel_sent && m_stop->fd() >= 0;
      pollfd fds[2] = {{PQsocket(m_conn), POLLIN, 0}, {watch_stop ? m_stop->fd() : -1, POLLIN, 0}};
      if (poll(fds, watch_stop ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (watch_stop && fds[1].revents != 0) send_cancel();
      if (fds[0].revents != 0 && PQconsumeInput(m_conn) == 0) break;
    }
    return PgResultPtr(PQgetResult(m_conn));
  }
  void send_cancel() {
    m_cancel_sent = true;
    if (PGcancel* token = PQgetCancel(m_conn)) {
      char message[256];
      (void)PQcancel(token, message, sizeof message);
      PQfreeCancel(token);
    }
  }

  PGconn* m_conn;
  const CatalogStop* m_stop;
  bool m_ok;
  bool m_cancel_sent = false;
};

std::optional<uint64_t> parse_count(const PGresult* res) {
  if (!res || PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) return std::nullopt;
  const auto text = pg_text(res, 0, 0);
  uint64_t count = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return count;
}

bool timed_out(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::string_view(state) == kCanceledState;
}

// Outside a transaction every count is its own implicit transaction (a sync after each), so one
// that fails touches no other. Returns the jobs the quick limit cut.
std::vector<const PgCountJob*> quick_pass(Pipeline& pipe, const std::vector<PgCountJob>& jobs,
                                          const CountClock& clock) {
  std::vector<const PgCountJob*> slow;
  for (size_t begin = 0; begin < jobs.size() && clock.may_count() && pipe.ok();) {
    const milliseconds limit = std::min(kQuickLimit, clock.next_limit());
    const size_t batch =
        std::clamp<size_t>(static_cast<size_t>(clock.next_limit() / limit), 1, kBatch);
    const size_t end = std::min(jobs.size(), begin + batch);
    pipe.set_timeout(limit, false);
    pipe.sync();
    for (size_t i = begin; i < end; ++i) {
      pipe.send(jobs[i].sql.c_str());
      pipe.sync();
    }
    if (!pipe.read_segment()) break;
    for (size_t i = begin; i < end; ++i) {
      auto results = pipe.read_segment();
      if (!results) return slow;
      const PGresult* res = results->empty() ? nullptr : (*results)[0].get();
      jobs[i].table->row_count = parse_count(res);
      if (!jobs[i].table->row_count && timed_out(res) && limit == kQuickLimit)
        slow.push_back(&jobs[i]);
    }
    begin = end;
  }
  return slow;
}

void slow_pass(Pipeline& pipe, const std::vector<const PgCountJob*>& slow, const CountClock& clock) {
  for (const PgCountJob* job : slow) {
    if (!clock.may_count() || !pipe.ok() || clock.next_limit() <= kQuickLimit) return;
    pipe.set_timeout(clock.next_limit(), false);
    pipe.sync();
    pipe.send(job->sql.c_str());
    pipe.sync();
    if (!pipe.read_segment()) return;
    auto results = pipe.read_segment();
    if (!results) return;
    job->table->row_count = parse_count(results->empty() ? nullptr : (*results)[0].get());
  }
}

void count_outside_transaction(PGconn* conn, const std::vector<PgCountJob>& jobs,
                               const CountClock& clock) {
  auto original = pg_exec(conn, "SELECT current_setting('statement_timeout')");
  if (!original || PQntuples(original->get()) != 1) return;
  const std::string restore(pg_text(original->get(), 0, 0));
  Pipeline pipe(conn, clock.stop());
  if (!pipe.ok()) return;
  slow_pass(pipe, quick_pass(pipe, jobs, clock), clock);
  // The session's own limit comes back whatever happened above.
  pipe.send(kSetTimeoutSql, {restore, "false"});
  pipe.sync();
  (void)pipe.read_segment();
}

// Inside the user's transaction a failed count would abort it, so each count runs behind a
// savepoint of its own, its limit set locally and undone with the savepoint. One round trip per
// count, two when it fails.
void count_in_transaction(PGconn* conn, const std::vector<PgCountJob>& jobs, const CountClock& clock) {
  constexpr const char* kSavepoint = "SAVEPOINT vorn_catalog_count";
  constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT vorn_catalog_count";
  constexpr const char* kRelease = "RELEASE SAVEPOINT vorn_catalog_count";
  Pipeline pipe(conn, clock.stop());
  for (const PgCountJob& job : jobs) {
    if (!clock.may_count() || !pipe.ok()) return;
    pipe.send(kSavepoint);
    pipe.set_timeout(clock.next_limit(), true);
    pipe.send(job.sql.c_str());
    pipe.send(kRollback);
    pipe.send(kRelease);
    pipe.sync();
    auto results = pipe.read_segment();
    if (!results || results->size() != 5) return;
    if (PQresultStatus((*results)[0].get()) != PGRES_COMMAND_OK) return;
    job.table->row_count = parse_count((*results)[2].get());
    if (PQresultStatus((*results)[4].get()) == PGRES_COMMAND_OK) continue;
    // The count failed and the rest of the segment was skipped: undo it now.
    pipe.send(kRollback);
    pipe.send(kRelease);
    pipe.sync();
    auto undone = pipe.read_segment();
    if (!undone || undone->size() != 2 || PQresultStatus((*undone)[1].get()) != PGRES_COMMAND_OK)
      return;
  }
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
