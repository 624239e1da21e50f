/*
 * Opening a PostgreSQL connection always fails with a message saying it is unavailable in this
 * build; read_catalog and run answer "not connected", and a handle's cancel does nothing.
 */
#include "engine_pg.h"

namespace db_client {

// Placeholder until the libpq engine lands.
void PgCancel::cancel() const {}
struct PgConnection::Impl {};
PgConnection::~PgConnection() = default;
Result<std::unique_ptr<PgConnection>> PgConnection::open(const ConnectionProfile&) {
  return fail("PostgreSQL connections are not available in this build");
}
Result<Catalog> PgConnection::read_catalog() { return fail("not connected"); }
Result<QueryResult> PgConnection::run(std::string_view) { return fail("not connected"); }
PgCancel PgConnection::cancel_handle() const { return {}; }

}  // namespace db_client
