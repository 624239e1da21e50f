#pragma once
// Exact row counts of a PostgreSQL catalog read, each bounded by statement_timeout.
//
// Counts run many tables to a statement (a UNION ALL of one COUNT(*) per table), since the round
// trips, timeouts and savepoints of one statement per table cost more than counting thousands of
// small tables. Each row carries when its count finished, so a table the limit cuts is known to
// have had its full limit, or is tried again at the head of the next batch.
//
// Every read counts afresh; no count is carried over from the read before. Nothing the server
// offers proves that one table is unchanged: its per-table statistics (n_tup_ins, n_tup_del,
// n_live_tup) are reported after the fact, can lag by seconds, can be reset, and are kept for the
// whole server, not for what one snapshot sees. The one sound proof is for the whole cluster (no
// WAL written and no transaction in flight between two reads), and the statement that starts a
// refresh nearly always writes WAL itself, so it would almost never hold when it matters.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

struct PgCountJob {
  CatalogTable* table;
  std::string relation;  // "schema"."table", quoted
};

// Sets row_count of each job's table that is counted within its limit and the read's budget; the
// others stay absent. Leaves the session's statement_timeout and any open transaction as found: a
// count that fails inside the user's transaction is rolled back to a savepoint of its own.
void count_pg_tables(PGconn* conn, const std::vector<PgCountJob>& jobs, const CountClock& clock);

}  // namespace db_client
