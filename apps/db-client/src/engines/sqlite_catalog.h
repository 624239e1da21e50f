#pragma once
// The structure of a SQLite database's "main" schema (tables, views, columns, foreign keys,
// indexes), read with one statement per kind however many tables there are.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/result.h"
#include "core/results.h"

namespace db_client {

struct SqliteStructure {
  CatalogSchema schema;                // "main": tables, then views, each in name order
  std::vector<std::string> raw_names;  // each object's name as stored, in the same order
};

// Every count is left absent; the counts are taken separately (sqlite_counts.h).
Result<SqliteStructure> read_sqlite_structure(sqlite3* db);

// One read transaction around a whole catalog read, so that its many statements see one state of
// the file and share one lock instead of taking and dropping it for each. A savepoint nests
// inside a transaction the user left open and leaves it as it was.
class SqliteReadScope {
 public:
  explicit SqliteReadScope(sqlite3* db);
  ~SqliteReadScope();
  SqliteReadScope(const SqliteReadScope&) = delete;
  SqliteReadScope& operator=(const SqliteReadScope&) = delete;

 private:
  sqlite3* m_db;
  bool m_open = false;
};

}  // namespace db_client
