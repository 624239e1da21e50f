#pragma once
// Reads the catalog of every user schema on a live libpq connection.
#include <libpq-fe.h>

#include "core/result.h"
#include "core/results.h"

namespace db_client {

// One query per kind of information for all tables at once, plus one exact
// COUNT(*) per table, so the cost grows with the table count, not with round
// trips.
Result<Catalog> read_pg_catalog(PGconn* conn);

}  // namespace db_client
