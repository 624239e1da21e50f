// PostgreSQL engine against the throwaway server of scripts/test:
//  - run() of SELECT * FROM wide (1,000,000 rows, 8 columns: int8, text,
//    numeric(12,2), timestamptz, bool, float8, jsonb, int4[]), side by side
//    with `psql -A -t -c` of the same statement printing to /dev/null;
//  - read_catalog() of schemas of 100 and 1,000 tables (10 columns, a primary
//    key, one index and one foreign key each), exact row counts included.
// Needs the DBC_PG_* variables of scripts/lib/servers/pg.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_client.h"
#include "engines/engine_pg.h"

namespace {

using db_client::ConnectionProfile;
using db_client::PgConnection;

constexpr const char* kWideSelect = "SELECT * FROM wide";

using bench_util::env;

ConnectionProfile bench_profile(const std::string& database) {
  ConnectionProfile p;
  p.engine = db_client::EngineKind::PostgreSQL;
  p.host = env("DBC_PG_HOST");
  p.port = static_cast<uint16_t>(std::atoi(env("DBC_PG_PORT").c_str()));
  p.user = env("DBC_PG_USER");
  p.password = env("DBC_PG_PASSWORD");
  p.database = database;
  return p;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

std::unique_ptr<PgConnection> connect(const std::string& database) {
  auto conn = PgConnection::open(bench_profile(database));
  if (!conn) die("connect failed: " + conn.error());
  return std::move(*conn);
}

db_client::QueryResult must_run(PgConnection& conn, const std::string& sql) {
  auto r = conn.run(sql);
  if (!r) die(sql + ": " + r.error());
  return *r;
}

int64_t scalar_int(PgConnection& conn, const std::string& sql) {
  auto r = must_run(conn, sql);
  const auto* n = r.rows.empty() ? nullptr : std::get_if<int64_t>(&r.rows[0][0]);
  return n ? *n : -1;
}

// Data sets survive between runs against the same server; each is rebuilt
// only when missing or incomplete.
void ensure_database(const std::string& name) {
  auto admin = connect(env("DBC_PG_DATABASE"));
  if (scalar_int(*admin, "SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") == 0)
    must_run(*admin, "CREATE DATABASE " + name);
}

void ensure_wide_table() {
  ensure_database("dbc_bench");
  auto conn = connect("dbc_bench");
  if (scalar_int(*conn, "SELECT count(*) FROM pg_class WHERE relname = 'wide'") == 1 &&
      scalar_int(*conn, "SELECT count(*) FROM wide") == 1000000)
    return;
  std::fprintf(stderr, "filling dbc_bench.wide with 1,000,000 rows...\n");
  must_run(*conn, "DROP TABLE IF EXISTS wide");
  must_run(*conn,
           "CREATE TABLE wide (id int8 PRIMARY KEY, label text, amount numeric(12,2), "
           "stamp timestamptz, flag bool, ratio float8, doc jsonb, tags int4[])");
  must_run(*conn,
           "INSERT INTO wide SELECT g, 'label number ' || g, g / 100.0, "
           "timestamptz '2020-01-01 00:00:00+00' + g * interval '1 second', g % 2 = 0, g / 3.0, "
           "jsonb_build_object('id', g, 'name', 'row ' || g, 'even', g % 2 = 0), "
           "ARRAY[g % 1000, g % 7, 42]::int4[] FROM generate_series(1, 1000000) g");
  must_run(*conn, "VACUUM ANALYZE wide");
}

std::string catalog_db(int tables) { return "dbc_bench_catalog_" + std::to_string(tables); }

void ensure_catalog_db(int tables) {
  const std::string db = catalog_db(tables);
  ensure_database(db);
  auto conn = connect(db);
  if (scalar_int(*conn, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'") == tables)
    return;
  std::fprintf(stderr, "creating %d tables in %s...\n", tables, db.c_str());
  must_run(*conn, "DROP SCHEMA public CASCADE");
  must_run(*conn, "CREATE SCHEMA public");
  // One statement builds them all: ten columns, a key, an index, a foreign
  // key to the table before, and three rows each.
  must_run(*conn, "DO $$ BEGIN FOR i IN 0.." + std::to_string(tables - 1) +
                      " LOOP "
                      "EXECUTE format('CREATE TABLE t%s (id int4 PRIMARY KEY, parent_id int4 %s, "
                      "label varchar(40) NOT NULL DEFAULT ''x'', amount numeric(10,2), "
                      "created timestamptz, flag bool, ratio float8, note text, doc jsonb, "
                      "tags int4[])', lpad(i::text, 4, '0'), "
                      "CASE WHEN i > 0 THEN 'REFERENCES t' || lpad((i - 1)::text, 4, '0') "
                      "|| ' (id)' ELSE '' END); "
                      "EXECUTE format('CREATE INDEX t%s_label ON t%s (label, amount)', "
                      "lpad(i::text, 4, '0'), lpad(i::text, 4, '0')); "
                      "EXECUTE format('INSERT INTO t%s (id) VALUES (1), (2), (3)', "
                      "lpad(i::text, 4, '0')); "
                      "END LOOP; END $$");
  must_run(*conn, "ANALYZE");
}

void BM_EngineRun1M(benchmark::State& state) {
  auto conn = connect("dbc_bench");
  for (auto _ : state) {
    auto r = conn->run(kWideSelect);
    if (!r || r->rows.size() != db_client::ROW_CAP || !r->truncated) {
      state.SkipWithError(r ? "unexpected result" : r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(r->rows.data());
  }
}

std::string psql_path() {
  std::string dir;
  if (FILE* p = popen("pg_config --bindir", "r")) {
    char buf[512];
    if (std::fgets(buf, sizeof buf, p)) dir = buf;
    pclose(p);
  }
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' ')) dir.pop_back();
  // The binary itself: Debian's /usr/bin/psql is a wrapper script that costs a start-up.
  return dir.empty() ? "psql" : dir + "/psql";
}

// psql with the same statement, unaligned and tuples only, its output thrown
// away. The password goes through the environment, never the command line.
void BM_Psql1M(benchmark::State& state) {
  std::vector<std::string> args = {psql_path(), "-X",
                                   "-A",        "-t",
                                   "-h",        env("DBC_PG_HOST"),
                                   "-p",        env("DBC_PG_PORT"),
                                   "-U",        env("DBC_PG_USER"),
                                   "-d",        "dbc_bench",
                                   "-c",        kWideSelect};
  bench_util::time_client(state, std::move(args), "PGPASSWORD", env("DBC_PG_PASSWORD"));
}

void BM_ReadCatalog(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  auto conn = connect(catalog_db(tables));
  for (auto _ : state) {
    auto catalog = conn->read_catalog();
    if (!catalog || catalog->size() != 1 || catalog->at(0).tables.size() != size_t(tables) ||
        catalog->at(0).tables.back().row_count != 3u ||
        catalog->at(0).tables.back().foreign_keys.size() != 1) {
      state.SkipWithError("unexpected catalog");
      return;
    }
    benchmark::DoNotOptimize(catalog->data());
  }
  state.counters["tables"] = tables;
}

// The work happens in the server and in psql, so wall time is what counts.
BENCHMARK(BM_EngineRun1M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);
BENCHMARK(BM_Psql1M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);
BENCHMARK(BM_ReadCatalog)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (env("DBC_PG_HOST").empty())
    die("DBC_PG_HOST is not set: start the test server (scripts/lib/servers/pg.sh, "
        "server_pg_start) and export its DBC_PG_* variables");
  ensure_wide_table();
  ensure_catalog_db(100);
  ensure_catalog_db(1000);
  bench_util::MeanTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto& m = times.ms;
  if (m.count("BM_EngineRun1M") && m.count("BM_Psql1M"))
    std::printf("run() / psql, 1,000,000 rows: %.3f (%.1f ms vs %.1f ms; target <= 0.8)\n",
                m["BM_EngineRun1M"] / m["BM_Psql1M"], m["BM_EngineRun1M"], m["BM_Psql1M"]);
  if (m.count("BM_ReadCatalog/100") && m.count("BM_ReadCatalog/1000"))
    std::printf(
        "read_catalog: 100 tables %.1f ms, 1000 tables %.1f ms (x%.2f for 10x tables; "
        "target < 600 ms)\n",
        m["BM_ReadCatalog/100"], m["BM_ReadCatalog/1000"],
        m["BM_ReadCatalog/1000"] / m["BM_ReadCatalog/100"]);
  benchmark::Shutdown();
  return 0;
}
