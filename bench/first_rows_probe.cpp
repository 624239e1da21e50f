// Our side of the connect-and-first-rows comparison: a whole process that connects through the
// application's own engine, runs one SELECT, reads its rows (the engine keeps the first 1,000 and
// notes that more followed) and exits, as a command-line client would. Built once per engine
// (FIRST_ROWS_SQLITE, _PG or _MYSQL) so each links only its own client library, as each
// command-line client does.
//   first_rows_pg SQL        connection from DBC_PG_*
//   first_rows_mysql SQL     connection from DBC_MYSQL_*
//   first_rows_sqlite FILE SQL
// Exit status 0 when rows arrived; the error on stderr otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(FIRST_ROWS_PG)
#include "engines/engine_pg.h"
#elif defined(FIRST_ROWS_MYSQL)
#include "engines/engine_mysql.h"
#else
#include "engines/engine_sqlite.h"
#endif

namespace {

using db_client::ConnectionProfile;
using db_client::EngineKind;
using db_client::QueryResult;
using db_client::Result;

[[maybe_unused]] ConnectionProfile server_profile(EngineKind engine, const std::string& prefix) {
  auto env = [&](const char* field) {
    const char* v = std::getenv((prefix + field).c_str());
    return std::string(v ? v : "");
  };
  ConnectionProfile p;
  p.engine = engine;
  p.host = env("_HOST");
  p.port = static_cast<uint16_t>(std::atoi(env("_PORT").c_str()));
  p.user = env("_USER");
  p.password = env("_PASSWORD");
  p.database = env("_DATABASE");
  return p;
}

template <class Connection>
Result<QueryResult> open_and_run(Result<std::unique_ptr<Connection>> conn, const char* sql) {
  if (!conn) return std::unexpected(conn.error());
  return (*conn)->run(sql);
}

Result<QueryResult> probe(int argc, char** argv) {
#if defined(FIRST_ROWS_PG)
  return open_and_run(
      db_client::PgConnection::open(server_profile(EngineKind::PostgreSQL, "DBC_PG")), argv[1]);
#elif defined(FIRST_ROWS_MYSQL)
  return open_and_run(
      db_client::MysqlConnection::open(server_profile(EngineKind::MySQL, "DBC_MYSQL")), argv[1]);
#else
  if (argc < 3) return std::unexpected(std::string("usage: first_rows_sqlite FILE SQL"));
  return open_and_run(db_client::SqliteConnection::open_file(argv[1]), argv[2]);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [FILE] SQL\n", argv[0]);
    return 2;
  }
  Result<QueryResult> r = probe(argc, argv);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return r->rows.empty() ? 1 : 0;
}
