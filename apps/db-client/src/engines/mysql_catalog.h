#pragma once
// Reads the catalog of a MySQL connection's current database.
#include "core/result.h"
#include "core/results.h"
#include "engines/catalog_counts.h"

typedef struct st_mysql MYSQL;

namespace db_client {

// One schema, named after the current database ("mysql" when there is none).
Result<Catalog> read_mysql_catalog(MYSQL *conn, const CatalogReadOptions &options = {});

// `name` in backticks, every backtick inside doubled.
std::string quote_mysql_identifier(std::string_view name);

}  // namespace db_client
