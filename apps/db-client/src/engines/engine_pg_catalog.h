#pragma once
// Reads the catalog of every user schema on a live libpq connection.
#include <libpq-fe.h>

#include "core/result.h"
#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

// One query per kind of information for all tables at once, plus one exact
// COUNT(*) per table, bounded by the options, so the cost grows with the table
// count, not with round trips or with the data.
Result<Catalog> read_pg_catalog(PGconn* conn, const CatalogReadOptions& options = {});

}  // namespace db_client
