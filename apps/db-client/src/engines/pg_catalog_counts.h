#pragma once
// Exact row counts of a PostgreSQL catalog read, each bounded by statement_timeout.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

struct PgCountJob {
  CatalogTable* table;
  std::string sql;  // SELECT COUNT(*) FROM "schema"."table"
};

// Sets row_count of each job's table that is counted within its limit and the read's budget; the
// others stay absent. Leaves the session's statement_timeout and any open transaction as found: a
// count that fails inside the user's transaction is rolled back to a savepoint of its own.
void count_pg_tables(PGconn* conn, const std::vector<PgCountJob>& jobs, const CountClock& clock);

}  // namespace db_client
