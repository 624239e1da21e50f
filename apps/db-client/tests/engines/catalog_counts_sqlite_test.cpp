// Row counts of SQLite catalog reads: bounded per count and per read, absent when cut, and kept
// across reads only while nothing can have changed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engines/engine_sqlite.h"
#include "temp_dir.h"

namespace db_client {
namespace {

using std::chrono::milliseconds;
using Counts = std::map<std::string, std::optional<uint64_t>>;

constexpr CountLimits kNoBudget{milliseconds{250}, milliseconds{0}};

class SqliteCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = open();
    run("CREATE TABLE small_a (id INTEGER PRIMARY KEY, v TEXT)");
    run("CREATE TABLE small_b (id INTEGER PRIMARY KEY)");
    run("CREATE VIEW both_ids AS SELECT id FROM small_a UNION ALL SELECT id FROM small_b");
    run("INSERT INTO small_a (v) VALUES ('x'), ('y'), ('z')");
    run("INSERT INTO small_b (id) VALUES (1), (2)");
  }

  std::unique_ptr<SqliteConnection> open() {
    auto conn = SqliteConnection::open_file((dir_.path() / "counts.db").string());
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : nullptr;
  }

  void run(const std::string& sql, SqliteConnection* conn = nullptr) {
    auto r = (conn ? conn : conn_.get())->run(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }

  Counts counts(const CatalogReadOptions& options = {}) {
    auto catalog = conn_->read_catalog(options);
    EXPECT_TRUE(catalog) << catalog.error();
    Counts out;
    if (catalog)
      for (const auto& t : catalog->at(0).tables) out[t.name] = t.row_count;
    return out;
  }

  vorn_test::TempDir dir_;
  std::unique_ptr<SqliteConnection> conn_;
};

TEST_F(SqliteCountsTest, ABigTableHitsItsLimitWhileSmallTablesKeepExactCounts) {
  run("CREATE TABLE big (id INTEGER PRIMARY KEY, v INTEGER)");
  run("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 300000) "
      "INSERT INTO big SELECT i, i FROM s");
  // One millisecond is far below what 300,000 rows take and far above what three rows take.
  auto got = counts({.limits = {milliseconds{1}, milliseconds{60000}}, .stop = nullptr});
  EXPECT_EQ(got["big"], std::nullopt);
  EXPECT_EQ(got["small_a"], 3u);
  EXPECT_EQ(got["small_b"], 2u);
  EXPECT_EQ(got["both_ids"], std::nullopt);
  // With room enough the same table is counted exactly.
  EXPECT_EQ(counts()["big"], 300000u);
}

TEST_F(SqliteCountsTest, SpentBudgetOrStopLeavesCountsAbsentAndStructureWhole) {
  auto stop = std::make_shared<CatalogStop>();
  stop->request();
  const CatalogReadOptions cases[] = {{.limits = kNoBudget, .stop = nullptr},
                                      {.limits = {}, .stop = stop}};
  for (const auto& options : cases) {
    auto fresh = open();  // nothing counted before on this connection
    auto catalog = fresh->read_catalog(options);
    ASSERT_TRUE(catalog) << catalog.error();
    ASSERT_EQ(catalog->at(0).tables.size(), 3u);
    for (const auto& t : catalog->at(0).tables) EXPECT_EQ(t.row_count, std::nullopt) << t.name;
    EXPECT_EQ(catalog->at(0).tables[0].columns.size(), 2u);
  }
}

// A read with no budget shows only the counts kept from the read before.
TEST_F(SqliteCountsTest, CountsAreKeptOnlyWhileTheDatabaseProvablyDidNotChange) {
  struct Step {
    const char* what;
    const char* sql;  // run on this connection before the read; empty: none
    bool other_connection;
    bool kept;
  };
  const Step steps[] = {
      {"nothing happened", "", false, true},
      {"a statement that changes nothing", "BEGIN", false, true},
      {"ending it", "COMMIT", false, true},
      {"a row inserted here", "INSERT INTO small_b (id) VALUES (3)", false, false},
      {"a row inserted by another connection", "INSERT INTO small_b (id) VALUES (4)", true, false},
      {"a schema change", "CREATE INDEX small_a_v ON small_a (v)", false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    auto before = counts();  // every count taken, exactly
    ASSERT_EQ(before["small_a"], 3u);
    if (step.other_connection) {
      auto other = open();
      run(step.sql, other.get());
    } else if (*step.sql != '\0') {
      run(step.sql);
    }
    auto after = counts({.limits = kNoBudget, .stop = nullptr});
    if (step.kept) {
      EXPECT_EQ(after["small_a"], before["small_a"]);
      EXPECT_EQ(after["small_b"], before["small_b"]);
    } else {
      EXPECT_EQ(after["small_a"], std::nullopt);
      EXPECT_EQ(after["small_b"], std::nullopt);
    }
  }
}

// A savepoint rolled back moves no counter, so counts taken inside a write transaction are never
// kept.
TEST_F(SqliteCountsTest, CountsReadInsideAWriteTransactionAreNotKept) {
  run("BEGIN");
  run("SAVEPOINT s");
  run("INSERT INTO small_a (v) VALUES ('w')");
  EXPECT_EQ(counts()["small_a"], 4u);
  run("ROLLBACK TO s");
  EXPECT_EQ(counts({.limits = kNoBudget, .stop = nullptr})["small_a"], std::nullopt);
  EXPECT_EQ(counts()["small_a"], 3u);
  run("COMMIT");
}

}  // namespace
}  // namespace db_client
