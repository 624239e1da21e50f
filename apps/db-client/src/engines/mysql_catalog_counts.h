#pragma once
// Exact row counts of a MySQL/MariaDB catalog read, each bounded by a server-side time limit.
#include <string>
#include <vector>

#include "core/results.h"
#include "engines/catalog_counts.h"

typedef struct st_mysql MYSQL;

namespace db_client {

// Sets row_count of every table (not view) counted within its limit and the read's budget; the
// others stay absent.
void count_mysql_tables(MYSQL* conn, std::vector<CatalogTable>& tables, const CountClock& clock);

}  // namespace db_client
