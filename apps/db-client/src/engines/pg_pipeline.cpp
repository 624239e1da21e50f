#include "engines/pg_pipeline.h"

#include <poll.h>

#include <cerrno>

namespace db_client {
namespace {

// Also tells when the limits were set, which is when the next statement's limit starts to run.
constexpr const char* kSetLimitsSql =
    "SELECT set_config('statement_timeout', $1, $4), set_config('lock_timeout', $2, $4), "
    "set_config('jit', $3, $4), clock_timestamp()";

}  // namespace

PgPipeline::PgPipeline(PGconn* conn, const CatalogStop* stop)
    : m_conn(conn), m_stop(stop), m_ok(PQenterPipelineMode(conn) == 1) {}

PgPipeline::~PgPipeline() {
  // After a broken exchange the session is lost anyway; leaving the mode fails then, and the
  // next statement reports the connection's error.
  if (m_ok) PQexitPipelineMode(m_conn);
}

bool PgPipeline::send(const char* sql, std::initializer_list<std::string> params,
                      ResultFormat format) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  m_ok = m_ok && PQsendQueryParams(m_conn, sql, static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, static_cast<int>(format)) == 1;
  return m_ok;
}

bool PgPipeline::sync() {
  m_ok = m_ok && PQpipelineSync(m_conn) == 1;
  return m_ok;
}

void PgPipeline::set_limits(const PgCountSettings& settings, SettingScope scope) {
  send(kSetLimitsSql,
       {settings.statement_timeout, settings.lock_timeout, settings.jit,
        scope == SettingScope::Transaction ? "true" : "false"},
       ResultFormat::Binary);
}

std::optional<int64_t> PgPipeline::limits_set_at(const QueryResults& results) {
  const PGresult* res = results.empty() ? nullptr : results.front().get();
  if (!res || PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1) return std::nullopt;
  return pg_binary_int(res, 0, 3, sizeof(int64_t));
}

std::optional<std::vector<PgPipeline::QueryResults>> PgPipeline::read_segment(
    std::optional<size_t> row_by_row) {
  std::vector<QueryResults> queries;
  bool starting = true;  // before the first result of the next query
  while (m_ok) {
    // Without rows one by one, libpq drops the rows it holds when the query then fails; a
    // count would then be taken for one that hit its limit, so such a session counts no more.
    if (starting && row_by_row == queries.size() && PQsetSingleRowMode(m_conn) != 1) break;
    PgResultPtr res = next_result();
    if (!res) {
      if (PQstatus(m_conn) != CONNECTION_OK || starting) break;
      starting = true;
      continue;
    }
    if (PQresultStatus(res.get()) == PGRES_PIPELINE_SYNC) return queries;
    if (starting) queries.emplace_back();
    queries.back().push_back(std::move(res));
    starting = false;
  }
  m_ok = false;
  return std::nullopt;
}

PgResultPtr PgPipeline::next_result() {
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

void PgPipeline::send_cancel() {
  m_cancel_sent = true;
  if (PGcancel* token = PQgetCancel(m_conn)) {
    char message[256];
    (void)PQcancel(token, message, sizeof message);
    PQfreeCancel(token);
  }
}

}  // namespace db_client
