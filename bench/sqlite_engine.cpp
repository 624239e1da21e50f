// SQLite engine: run() of a 1001-row, 10-column SELECT (the row cap cuts it to
// 1000) and the catalog read of a 1,000-table file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engines/engine_sqlite.h"

namespace {

using db_client::SqliteConnection;

// Unwraps an open result, or prints the error and ends the whole process with status 1, so no
// benchmark body ever runs without a connection.
std::unique_ptr<SqliteConnection> must(db_client::Result<std::unique_ptr<SqliteConnection>> r) {
  if (!r) {
    std::fprintf(stderr, "open: %s\n", r.error().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// The same for setup statements, which return no value: a failed script stops the process instead
// of timing an empty table.
void must(db_client::Result<void> r) {
  if (!r) {
    std::fprintf(stderr, "setup: %s\n", r.error().c_str());
    std::exit(1);
  }
}

void BM_Run1001Rows10Columns(benchmark::State& state) {
  auto conn = must(SqliteConnection::open_file(":memory:"));
  // The recursive CTE yields x from 1 to 1001, so the table holds 1001 rows; column i is always
  // NULL and h gets a random 16-byte blob per row.
  must(conn->execute_batch(
      "CREATE TABLE wide (id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT, e INTEGER, "
      "f REAL, g TEXT, h BLOB, i TEXT);"
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1001) "
      "INSERT INTO wide SELECT x, x * 7, x / 3.0, 'name ' || x, printf('%08d', x), x % 13, "
      "x * 1.5, 'some longer text value for row ' || x, randomblob(16), NULL FROM n;"));
  for (auto _ : state) {
    auto r = conn->run("SELECT * FROM wide");
    // With 1001 rows stored, a correct run returns exactly 1000 rows and is flagged truncated; any
    // other shape marks the benchmark as failed rather than timing a wrong path.
    if (!r || r->rows.size() != 1000 || !r->truncated) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Run1001Rows10Columns)->Unit(benchmark::kMillisecond);

// 1,000 tables, each with 10 columns, a primary key, one index, one foreign key
// and a few rows, in a real file.
std::string build_catalog_file() {
  // The process id keeps concurrent runs apart; removing any old file first keeps the CREATE
  // statements from failing on tables left by an aborted run.
  auto path = std::filesystem::temp_directory_path() /
              ("dbc-bench-catalog-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  auto conn = must(SqliteConnection::open_file(path.string()));
  std::string script = "BEGIN;";
  for (int t = 0; t < 1000; ++t) {
    std::string name = "t" + std::to_string(t);
    // Each table references the one before it, and t0 references itself, so every table carries
    // one foreign key.
    std::string parent = t == 0 ? "t0" : "t" + std::to_string(t - 1);
    script += "CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES " +
              parent +
              "(id), c2 TEXT NOT NULL DEFAULT '', c3 REAL, c4 NUMERIC(10,2), c5 DATETIME, "
              "c6 BOOLEAN, c7 VARCHAR(40), c8 BLOB, c9 INTEGER);"
              "CREATE INDEX " +
              name + "_c2 ON " + name +
              " (c2);"
              "INSERT INTO " +
              name + " (id, c2) VALUES (1, 'a'), (2, 'b'), (3, 'c');";
  }
  script += "COMMIT;";
  must(conn->execute_batch(script));
  return path.string();
}

void BM_ReadCatalog1000Tables(benchmark::State& state) {
  // Built once for every repetition and removed when the process ends.
  static const struct CatalogFile {
    std::string path = build_catalog_file();
    ~CatalogFile() { std::filesystem::remove(path); }
  } file;
  const std::string& path = file.path;
  // The connection is opened outside the timed loop, so only read_catalog is measured.
  auto conn = must(SqliteConnection::open_file(path));
  for (auto _ : state) {
    auto catalog = conn->read_catalog();
    // The first catalog entry must list exactly 1000 tables.
    if (!catalog || catalog->front().tables.size() != 1000)
      state.SkipWithError("unexpected catalog");
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_ReadCatalog1000Tables)->Unit(benchmark::kMillisecond);

void BM_OpenSample(benchmark::State& state) {
  // Each iteration opens the sample connection and destroys it at once, so the timing includes
  // both.
  for (auto _ : state) benchmark::DoNotOptimize(must(SqliteConnection::open_sample()));
}
BENCHMARK(BM_OpenSample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
