/*
 * Opening a MySQL connection always fails with a message saying it is unavailable in this build;
 * read_catalog and run answer "not connected", and cancelling through a handle does nothing.
 */
#include "engine_mysql.h"

namespace db_client {

// Placeholder until the MariaDB engine lands.
struct MysqlOptions {};
void MysqlCancel::cancel() const {}
struct MysqlConnection::Impl {};
MysqlConnection::~MysqlConnection() = default;
Result<std::unique_ptr<MysqlConnection>> MysqlConnection::open(const ConnectionProfile&) {
  return fail("MySQL connections are not available in this build");
}
Result<Catalog> MysqlConnection::read_catalog() { return fail("not connected"); }
Result<QueryResult> MysqlConnection::run(std::string_view) { return fail("not connected"); }
MysqlCancel MysqlConnection::cancel_handle() const { return {}; }

}  // namespace db_client
