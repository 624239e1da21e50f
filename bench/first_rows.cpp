// Connect and read the first 1,001 rows, as whole processes, against each engine's own
// command-line client: psql (from `pg_config --bindir`), mariadb and sqlite3 beside
// first_rows_ENGINE, which does the same through the application's engine. Each run is a
// fork/exec timed by wall clock until the process exits; runs alternate between the two sides and
// the median of each is printed with the ratio (target: ours ≤ 1.0 × the client).
// A small main, run by hand: the PostgreSQL and MariaDB rows need the DBC_PG_* / DBC_MYSQL_*
// variables of bench/servers.sh (or scripts/lib/servers/*.sh); SQLite always runs.
// VORN_BENCH_REPS sets the runs per side (default 41).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engines/engine_mysql.h"
#include "engines/engine_pg.h"
#include "engines/engine_sqlite.h"
#include "peer_client.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using bench_util::env;
using db_client::ConnectionProfile;
using db_client::EngineKind;

constexpr const char* kSelect =
    "SELECT id, name, amount, created FROM first_rows WHERE id <= 1001 ORDER BY id";

ConnectionProfile server_profile(EngineKind engine, const std::string& prefix) {
  ConnectionProfile p;
  p.engine = engine;
  p.host = env((prefix + "_HOST").c_str());
  p.port = static_cast<uint16_t>(std::atoi(env((prefix + "_PORT").c_str()).c_str()));
  p.user = env((prefix + "_USER").c_str());
  p.password = env((prefix + "_PASSWORD").c_str());
  p.database = env((prefix + "_DATABASE").c_str());
  return p;
}

template <class Conn>
bool run_all(Conn& conn, const std::vector<std::string>& statements) {
  for (const auto& sql : statements) {
    if (auto r = conn.run(sql); !r) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.error().c_str());
      return false;
    }
  }
  return true;
}

// 2,000 rows, so the statement's WHERE keeps 1,001 of them: ids, names, money and times.
bool fill_pg() {
  auto conn = db_client::PgConnection::open(server_profile(EngineKind::PostgreSQL, "DBC_PG"));
  if (!conn) return std::fprintf(stderr, "PostgreSQL: %s\n", conn.error().c_str()), false;
  return run_all(**conn, {"DROP TABLE IF EXISTS first_rows",
                          "CREATE TABLE first_rows (id int8 PRIMARY KEY, name text, amount "
                          "numeric(12,2), created timestamptz)",
                          "INSERT INTO first_rows SELECT i, 'customer ' || i, i * 1.25, "
                          "timestamptz '2024-01-01' + i * interval '1 hour' "
                          "FROM generate_series(1, 2000) i"});
}

bool fill_mysql() {
  // The benchmark servers start without the database the test servers make.
  ConnectionProfile server = server_profile(EngineKind::MySQL, "DBC_MYSQL");
  std::string database = server.database;
  server.database.clear();
  if (auto admin = db_client::MysqlConnection::open(server); admin) {
    if (database.find('`') == std::string::npos)
      (void)(*admin)->run("CREATE DATABASE IF NOT EXISTS `" + database + "`");
  }
  auto conn = db_client::MysqlConnection::open(server_profile(EngineKind::MySQL, "DBC_MYSQL"));
  if (!conn) return std::fprintf(stderr, "MariaDB: %s\n", conn.error().c_str()), false;
  return run_all(**conn,
                 {"SET SESSION max_recursive_iterations = 10000", "DROP TABLE IF EXISTS first_rows",
                  "CREATE TABLE first_rows (id bigint PRIMARY KEY, name varchar(64), "
                  "amount decimal(12,2), created datetime)",
                  "INSERT INTO first_rows WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL "
                  "SELECT i + 1 FROM s WHERE i < 2000) SELECT i, CONCAT('customer ', i), "
                  "i * 1.25, '2024-01-01' + INTERVAL i HOUR FROM s"});
}

bool fill_sqlite(const std::string& path) {
  auto conn = db_client::SqliteConnection::open_file(path);
  if (!conn) return std::fprintf(stderr, "SQLite: %s\n", conn.error().c_str()), false;
  auto r = (*conn)->execute_batch(
      "CREATE TABLE first_rows (id INTEGER PRIMARY KEY, name TEXT, amount REAL, created TEXT);"
      "INSERT INTO first_rows WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
      "WHERE i < 2000) SELECT i, 'customer ' || i, i * 1.25, datetime('2024-01-01', '+' || i || "
      "' hours') FROM s;");
  if (!r) std::fprintf(stderr, "SQLite: %s\n", r.error().c_str());
  return bool(r);
}

std::string psql_path() {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen("pg_config --bindir", "r"), pclose);
  std::array<char, 512> buf{};
  if (!p || !fgets(buf.data(), buf.size(), p.get())) return "psql";
  std::string dir(buf.data());
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' ')) dir.pop_back();
  return dir + "/psql";
}

double run_ms(const vorn_test::ProcessSpec& spec, bool& ok) {
  auto t0 = std::chrono::steady_clock::now();
  int status = vorn_test::run(spec);
  ok = ok && status == 0;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Pair {
  const char* engine;
  vorn_test::ProcessSpec ours;
  vorn_test::ProcessSpec client;
};

void compare(const Pair& pair, int reps) {
  std::vector<double> ours, client;
  bool ok = true;
  run_ms(pair.ours, ok);  // warm the page cache and the server for both
  run_ms(pair.client, ok);
  for (int i = 0; i < reps && ok; ++i) {
    // Alternating, so load from elsewhere on the machine falls on both sides alike.
    ours.push_back(run_ms(pair.ours, ok));
    client.push_back(run_ms(pair.client, ok));
  }
  if (!ok) {
    std::printf("%-10s a run failed: %s or %s exited with an error\n", pair.engine,
                pair.ours.argv[0].c_str(), pair.client.argv[0].c_str());
    return;
  }
  double a = median(ours), b = median(client);
  std::printf("%-10s ours %7.2f ms   %-8s %7.2f ms   ratio %.2f (target <= 1.00)\n", pair.engine, a,
              pair.client.argv[0].substr(pair.client.argv[0].rfind('/') + 1).c_str(), b, a / b);
}

}  // namespace

int main() {
  int reps = std::max(
      1, std::atoi(env("VORN_BENCH_REPS").empty() ? "41" : env("VORN_BENCH_REPS").c_str()));
  std::vector<Pair> pairs;
  vorn_test::TempDir dir;
  std::string file = (dir.path() / "first_rows.db").string();
  if (fill_sqlite(file))
    pairs.push_back({"SQLite",
                     {.argv = {FIRST_ROWS_SQLITE_BIN, file, kSelect}},
                     {.argv = {"sqlite3", file, kSelect}}});
  if (!env("DBC_PG_HOST").empty() && fill_pg())
    pairs.push_back({"PostgreSQL",
                     {.argv = {FIRST_ROWS_PG_BIN, kSelect}},
                     {.argv = {psql_path(), "-X", "-q", "-A", "-t", "-h", env("DBC_PG_HOST"), "-p",
                               env("DBC_PG_PORT"), "-U", env("DBC_PG_USER"), "-d",
                               env("DBC_PG_DATABASE"), "-c", kSelect},
                      .env = {{"PGPASSWORD", env("DBC_PG_PASSWORD")}}}});
  if (!env("DBC_MYSQL_HOST").empty() && fill_mysql())
    pairs.push_back(
        {"MariaDB",
         {.argv = {FIRST_ROWS_MYSQL_BIN, kSelect}},
         {.argv = {"mariadb", "--no-defaults", "--protocol=TCP", "-h", env("DBC_MYSQL_HOST"), "-P",
                   env("DBC_MYSQL_PORT"), "-u", env("DBC_MYSQL_USER"), "-D",
                   env("DBC_MYSQL_DATABASE"), "-B", "-N", "-e", kSelect},
          .env = {{"MYSQL_PWD", env("DBC_MYSQL_PASSWORD")}}}});
  std::printf("connect + first 1,001 rows, median of %d runs each, wall time until exit\n", reps);
  for (const Pair& p : pairs) compare(p, reps);
  return 0;
}
