/*
 * Both ways of opening a SqliteConnection, reading its catalog, running a statement and executing
 * a batch each fail with "unavailable". The connection's state and its interrupt state are empty
 * types, and a cancel handle's cancel does nothing.
 */
#include "engine_sqlite.h"

namespace db_client {

// Placeholder; the engine follows.
struct SqliteInterruptState {};
struct SqliteConnection::Impl {};
void SqliteCancel::cancel() const {}
SqliteConnection::~SqliteConnection() = default;
Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open_sample() {
  return fail("unavailable");
}
Result<std::unique_ptr<SqliteConnection>>
SqliteConnection::open_file(const std::string &) {
  return fail("unavailable");
}
Result<Catalog> SqliteConnection::read_catalog() { return fail("unavailable"); }
Result<QueryResult> SqliteConnection::run(std::string_view) {
  return fail("unavailable");
}
Result<void> SqliteConnection::execute_batch(std::string_view) {
  return fail("unavailable");
}
// The handle is default-built, so it refers to no statement.
SqliteCancel SqliteConnection::cancel_handle() const { return {}; }

} // namespace db_client
