/*
 * Drives one statement through libpq's pipeline mode. send_statement queues the parse, the run and
 * a Sync, and leaves pipeline mode again if any send fails. finish_statement later reads up to the
 * Sync's answer, draining or refusing COPY traffic through settle_copy, then leaves the mode.
 */
#include "engines/pg_statement.h"

namespace db_client {

PgResultPtr settle_copy(PGconn* conn, PgResultPtr res) {
  while (res) {
    const auto status = PQresultStatus(res.get());
    if (status == PGRES_COPY_OUT) {
      char* buffer = nullptr;
      while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
    } else if (status == PGRES_COPY_IN) {
      // Passing an error message makes the server fail the COPY rather than wait for data that
      // never comes.
      PQputCopyEnd(conn, "COPY FROM STDIN is not supported by this client");
    } else {
      return res;
    }
    res.reset(PQgetResult(conn));
  }
  return res;
}

Result<void> send_statement(PGconn* c, const std::string& text) {
  if (!PQenterPipelineMode(c)) return fail(pg_connection_error(c));
  if (PQsendPrepare(c, "", text.c_str(), 0, nullptr) &&
      PQsendQueryPrepared(c, "", 0, nullptr, nullptr, nullptr, 1) && PQpipelineSync(c))
    return {};
  std::string message = pg_connection_error(c);
  PQexitPipelineMode(c);
  return fail(std::move(message));
}

void finish_statement(PGconn* c) {
  int ends = 0;
  while (PQpipelineStatus(c) != PQ_PIPELINE_OFF && PQstatus(c) == CONNECTION_OK) {
    PgResultPtr res = settle_copy(c, PgResultPtr(PQgetResult(c)));
    if (res && PQresultStatus(res.get()) == PGRES_PIPELINE_SYNC) break;
    // Two ends in a row: nothing more is coming.
    if (!res && ++ends > 1) break;
    if (res) ends = 0;
  }
  PQexitPipelineMode(c);
}

}  // namespace db_client
