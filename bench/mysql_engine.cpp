// MySQL engine against the throwaway MariaDB server of scripts/test:
//  - run() of a 1,000,000-row, 8-column SELECT, side by side with the mariadb
//    command-line client printing the same statement to /dev/null;
//  - read_catalog() of databases of 100 and 1,000 tables.
// Needs DBC_MYSQL_HOST, DBC_MYSQL_PORT, DBC_MYSQL_USER, DBC_MYSQL_PASSWORD.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_client.h"
#include "engines/engine_mysql.h"

namespace {

using db_client::ConnectionProfile;
using db_client::MysqlConnection;

// The engine benchmark and the mariadb client benchmark both run this statement, so the two read
// identical data in the same order.
constexpr const char* kBigSelect =
    "SELECT id, qty, code, price, amount, day, stamp, note FROM big ORDER BY id";

using bench_util::env;

// Connection settings come from the DBC_MYSQL_* variables. An empty database opens a connection
// without a default database, which lets the admin connections create databases that do not exist
// yet. A missing port becomes 0 through atoi.
ConnectionProfile server_profile(const std::string& database) {
  ConnectionProfile p;
  p.engine = db_client::EngineKind::MySQL;
  p.host = env("DBC_MYSQL_HOST");
  p.port = static_cast<uint16_t>(std::atoi(env("DBC_MYSQL_PORT").c_str()));
  p.user = env("DBC_MYSQL_USER");
  p.password = env("DBC_MYSQL_PASSWORD");
  p.database = database;
  return p;
}

// Ends the whole process with status 1 instead of skipping a single benchmark, because setup and
// the benchmarks cannot go on without a server.
std::unique_ptr<MysqlConnection> open_or_die(const ConnectionProfile& p) {
  auto conn = MysqlConnection::open(p);
  if (!conn) {
    std::fprintf(stderr, "connect failed: %s\n", conn.error().c_str());
    std::exit(1);
  }
  return std::move(*conn);
}

void run_or_die(MysqlConnection& conn, const std::string& sql) {
  auto r = conn.run(sql);
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.error().c_str());
    std::exit(1);
  }
}

// Reads the first cell of the first row as an integer. An error, an empty result or a cell of
// another type all return 0, which the callers read as data that is missing and must be rebuilt.
uint64_t count_of(MysqlConnection& conn, const std::string& sql) {
  auto r = conn.run(sql);
  if (!r || r->rows.empty()) return 0;
  if (auto* n = std::get_if<int64_t>(&r->rows[0][0])) return static_cast<uint64_t>(*n);
  return 0;
}

// The data sets survive between runs of the same server; they are rebuilt
// only when missing or incomplete.
void ensure_big_table() {
  // The admin connection names no database, so CREATE DATABASE works even on a fresh server.
  auto admin = open_or_die(server_profile(""));
  run_or_die(*admin, "CREATE DATABASE IF NOT EXISTS dbc_bench");
  auto conn = open_or_die(server_profile("dbc_bench"));
  // The table is reused only if it exists and holds exactly 1,000,000 rows. Anything else drops it
  // and fills it again.
  if (count_of(*conn,
               "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
               "AND table_name = 'big'") == 1 &&
      count_of(*conn, "SELECT COUNT(*) FROM big") == 1000000) {
    return;
  }
  std::fprintf(stderr, "filling dbc_bench.big with 1,000,000 rows...\n");
  run_or_die(*conn, "DROP TABLE IF EXISTS big");
  run_or_die(*conn,
             "CREATE TABLE big (id INT PRIMARY KEY, qty BIGINT, code VARCHAR(32), price DOUBLE, "
             "amount DECIMAL(12,2), day DATE, stamp DATETIME, note VARCHAR(64))");
  // Reads from MariaDB's seq_1_to_1000000 sequence table. seq 5 gives qty 35 and code 'code-5',
  // and day cycles through 1,000 dates because of seq % 1000.
  run_or_die(*conn,
             "INSERT INTO big SELECT seq, seq * 7, CONCAT('code-', seq), seq / 3, seq / 100, "
             "DATE '2020-01-01' + INTERVAL (seq % 1000) DAY, "
             "TIMESTAMP '2020-01-01 00:00:00' + INTERVAL seq SECOND, "
             "CONCAT('note for row ', seq) FROM seq_1_to_1000000");
}

// catalog_db(100) gives "dbc_bench_catalog_100".
std::string catalog_db(int tables) { return "dbc_bench_catalog_" + std::to_string(tables); }

// The database is rebuilt whenever its table count differs from the one requested, so runs with
// different sizes never share a database.
void ensure_catalog_db(int tables) {
  const std::string db = catalog_db(tables);
  auto admin = open_or_die(server_profile(""));
  run_or_die(*admin, "CREATE DATABASE IF NOT EXISTS " + db);
  auto conn = open_or_die(server_profile(db));
  if (count_of(*conn,
               "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()") ==
      static_cast<uint64_t>(tables)) {
    return;
  }
  std::fprintf(stderr, "creating %d tables in %s...\n", tables, db.c_str());
  // The whole database is dropped rather than single tables, so stray tables go too. conn is then
  // reopened because the database it had selected is gone.
  run_or_die(*admin, "DROP DATABASE " + db);
  run_or_die(*admin, "CREATE DATABASE " + db);
  conn = open_or_die(server_profile(db));
  // Every table has a key, a two-column index, a foreign key to the one
  // before it and a few rows: the shape the catalog reads in full.
  for (int i = 0; i < tables; ++i) {
    char name[32];
    // i = 7 gives "t0007".
    std::snprintf(name, sizeof name, "t%04d", i);
    std::string sql = std::string("CREATE TABLE ") + name +
                      " (id INT PRIMARY KEY, parent_id INT, label VARCHAR(40) NOT NULL DEFAULT "
                      "'x', amount DECIMAL(10,2), created DATETIME, KEY label_amount (label, "
                      "amount)";
    // Table i references table i-1, which the loop has already created. t0000 has no predecessor
    // and so has no foreign key.
    if (i > 0) {
      char prev[32];
      std::snprintf(prev, sizeof prev, "t%04d", i - 1);
      sql += std::string(", FOREIGN KEY (parent_id) REFERENCES ") + prev + " (id)";
    }
    sql += ")";
    run_or_die(*conn, sql);
    // The inserted rows leave parent_id NULL, so they satisfy the foreign key without any rows in
    // the parent table.
    run_or_die(*conn, std::string("INSERT INTO ") + name +
                          " (id, label) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }
}

// A good pass keeps exactly ROW_CAP rows and sets truncated, because the table holds more rows
// than the engine keeps. Any other outcome stops the benchmark.
void BM_EngineRun1M(benchmark::State& state) {
  auto conn = open_or_die(server_profile("dbc_bench"));
  for (auto _ : state) {
    auto r = conn->run(kBigSelect);
    if (!r || r->rows.size() != db_client::ROW_CAP || !r->truncated) {
      state.SkipWithError("unexpected result");
      return;
    }
    benchmark::DoNotOptimize(r->rows.data());
  }
}

// The mariadb client with the same statement, its output thrown away. The
// password goes through the environment, never the command line.
void BM_MariadbClient1M(benchmark::State& state) {
  // --no-defaults ignores option files. -B gives tab-separated batch output and -N leaves out the
  // column names, so the client only prints rows.
  std::vector<std::string> args = {"mariadb", "--no-defaults",
                                   "-h",      env("DBC_MYSQL_HOST"),
                                   "-P",      env("DBC_MYSQL_PORT"),
                                   "-u",      env("DBC_MYSQL_USER"),
                                   "-D",      "dbc_bench",
                                   "-B",      "-N",
                                   "-e",      kBigSelect};
  bench_util::time_client(state, std::move(args), "MYSQL_PWD", env("DBC_MYSQL_PASSWORD"));
}

void BM_ReadCatalog(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  auto conn = open_or_die(server_profile(catalog_db(tables)));
  size_t absent = 0;
  for (auto _ : state) {
    auto catalog = conn->read_catalog();
    if (!catalog) {
      state.SkipWithError(catalog.error().c_str());
      return;
    }
    // The schema read for the catalog database is expected at index 0 with exactly the tables
    // created above.
    if (catalog->at(0).tables.size() != static_cast<size_t>(tables)) {
      state.SkipWithError("unexpected catalog");
      return;
    }
    // Counts cut by the read's budget on a loaded machine are absent by design; say how many.
    absent = 0;
    // absent is reset on every pass, so the counter reports the last read only.
    for (const auto& t : catalog->at(0).tables) absent += t.row_count ? 0 : 1;
    benchmark::DoNotOptimize(catalog->data());
  }
  state.counters["tables"] = tables;
  state.counters["absent_counts"] = static_cast<double>(absent);
}

// Each benchmark runs for at least 2 seconds.
BENCHMARK(BM_EngineRun1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MariadbClient1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadCatalog)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

// Initialize consumes the benchmark flags before the environment check.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (env("DBC_MYSQL_HOST").empty()) {
    std::fprintf(stderr,
                 "DBC_MYSQL_HOST is not set: start the test server (scripts/lib/servers/mysql.sh, "
                 "server_mysql_start) and export its DBC_MYSQL_* variables\n");
    return 1;
  }
  // The data sets are prepared before any timing starts.
  ensure_big_table();
  ensure_catalog_db(100);
  ensure_catalog_db(1000);
  // The reporter fills ms with mean times keyed by benchmark name. Each summary prints only when
  // both of its benchmarks ran, since a filter may have excluded one. For example, 900 ms against
  // 1,000 ms prints 0.900.
  bench_util::MeanTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& m = reporter.ms;
  if (m.count("BM_EngineRun1M") && m.count("BM_MariadbClient1M")) {
    std::printf(
        "run() / mariadb client, 1,000,000 rows: %.3f (%.1f ms vs %.1f ms; target <= 1.0)\n",
        m["BM_EngineRun1M"] / m["BM_MariadbClient1M"], m["BM_EngineRun1M"],
        m["BM_MariadbClient1M"]);
  }
  if (m.count("BM_ReadCatalog/100") && m.count("BM_ReadCatalog/1000")) {
    std::printf(
        "read_catalog: 100 tables %.1f ms, 1000 tables %.1f ms (x%.2f for 10x tables; target "
        "< 400 ms)\n",
        m["BM_ReadCatalog/100"], m["BM_ReadCatalog/1000"],
        m["BM_ReadCatalog/1000"] / m["BM_ReadCatalog/100"]);
  }
  benchmark::Shutdown();
  return 0;
}
