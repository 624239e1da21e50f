// Row counts of PostgreSQL catalog reads against the real server of scripts/test (DBC_PG_*): a
// table whose count cannot finish in time ends up without a count, inside and outside the user's
// transaction, and a cancel during the re-read after a statement answers the statement at once.
// A count is made slow by another session holding the table's lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engines/engine_pg.h"
#include "worker/worker.h"

namespace db_client {
namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class PgCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DBC_PG_HOST").empty())
      GTEST_SKIP() << "DBC_PG_HOST is not set; scripts/test starts a PostgreSQL server for these";
    profile_ = new_profile("pg counts", EngineKind::PostgreSQL);
    profile_.host = env("DBC_PG_HOST");
    profile_.port = static_cast<uint16_t>(std::stoi(env("DBC_PG_PORT")));
    profile_.user = env("DBC_PG_USER");
    profile_.password = env("DBC_PG_PASSWORD");
    profile_.database = env("DBC_PG_DATABASE");
    schema_ = "cs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::transform(schema_.begin(), schema_.end(), schema_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    conn_ = open();
    locker_ = open();
    ASSERT_TRUE(conn_ && locker_) << "the server at DBC_PG_HOST:DBC_PG_PORT does not answer";
    run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    run("CREATE SCHEMA " + schema_);
    run("CREATE TABLE " + schema_ + ".small_a (id int PRIMARY KEY, v text)");
    run("CREATE TABLE " + schema_ + ".small_b (id int PRIMARY KEY)");
    run("CREATE TABLE " + schema_ + ".slow (id int PRIMARY KEY)");
    run("INSERT INTO " + schema_ + ".small_a VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    run("INSERT INTO " + schema_ + ".small_b VALUES (1), (2)");
    run("INSERT INTO " + schema_ + ".slow VALUES (1)");
  }

  void TearDown() override {
    if (locker_) (void)locker_->run("ROLLBACK");
    if (conn_) (void)conn_->run("ROLLBACK");
    if (conn_) (void)conn_->run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

  std::unique_ptr<PgConnection> open() {
    auto conn = PgConnection::open(profile_);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : nullptr;
  }

  QueryResult run(const std::string& sql, PgConnection* conn = nullptr) {
    auto r = (conn ? conn : conn_.get())->run(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
    return r ? *r : QueryResult{};
  }

  // Until the locker rolls back, counting "slow" waits on its lock.
  void lock_slow() {
    run("BEGIN", locker_.get());
    run("LOCK TABLE " + schema_ + ".slow IN ACCESS EXCLUSIVE MODE", locker_.get());
  }

  const CatalogTable* table(const Catalog& catalog, std::string_view name) const {
    for (const auto& s : catalog)
      if (s.name == schema_)
        for (const auto& t : s.tables)
          if (t.name == name) return &t;
    return nullptr;
  }

  void expect_counts(const Catalog& catalog, std::optional<uint64_t> small_a) const {
    ASSERT_TRUE(table(catalog, "slow") && table(catalog, "small_a") && table(catalog, "small_b"));
    EXPECT_EQ(table(catalog, "slow")->row_count, std::nullopt);
    EXPECT_EQ(table(catalog, "small_a")->row_count, small_a);
    EXPECT_EQ(table(catalog, "small_b")->row_count, 2u);
    EXPECT_EQ(table(catalog, "slow")->columns.size(), 1u);
  }

  std::string statement_timeout() {
    auto r = run("SELECT current_setting('statement_timeout')");
    return r.rows.empty() ? "" : render_cell(r.rows[0][0]);
  }

  ConnectionProfile profile_;
  std::string schema_;
  std::unique_ptr<PgConnection> conn_;
  std::unique_ptr<PgConnection> locker_;
};

TEST_F(PgCountsTest, ACountThatCannotFinishIsAbsentAndTheSessionLimitIsRestored) {
  run("SET statement_timeout = '7min'");
  lock_slow();
  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  expect_counts(*catalog, 3u);
  EXPECT_EQ(statement_timeout(), "7min");
}

TEST_F(PgCountsTest, ATimedOutCountInsideATransactionLeavesItUsable) {
  lock_slow();
  run("BEGIN");
  run("SET LOCAL statement_timeout = '9min'");
  run("INSERT INTO " + schema_ + ".small_a VALUES (4, 'd')");
  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  expect_counts(*catalog, 4u);  // the transaction's own row is counted
  EXPECT_EQ(statement_timeout(), "9min");
  run("INSERT INTO " + schema_ + ".small_a VALUES (5, 'e')");
  run("COMMIT");
  auto after = run("SELECT COUNT(*) FROM " + schema_ + ".small_a");
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(render_cell(after.rows[0][0]), "5");
}

TEST_F(PgCountsTest, CancelDuringTheReReadAnswersTheStatementAtOnce) {
  // Limits long enough that only the cancel can end the count of "slow".
  DbWorker worker = DbWorker::spawn({.per_count = 60s, .budget = 120s});
  worker.send({WorkerCommand::Connect{profile_}});
  auto connected = worker.wait_events();
  ASSERT_EQ(connected.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<WorkerEvent::Connected>(connected[0].value));
  lock_slow();
  worker.send({WorkerCommand::RunQuery{"UPDATE " + schema_ + ".small_a SET v = 'x' WHERE id = 1",
                                       profile_.id, 1}});
  // The statement is done once the re-read waits on the lock.
  const std::string waiting =
      "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE "
      "'%COUNT(*)%" +
      schema_ + "%slow%'";
  for (int i = 0; i < 600; ++i) {
    auto r = run(waiting);
    if (!r.rows.empty() && render_cell(r.rows[0][0]) != "0") break;
    std::this_thread::sleep_for(50ms);
  }
  const auto cancelled_at = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker.cancel(profile_.id, 1)) << "a finished statement cannot be cancelled";
  auto events = worker.wait_events();
  const auto waited = std::chrono::steady_clock::now() - cancelled_at;
  EXPECT_LT(waited, 30s) << "the re-read ran on to its count limit";
  ASSERT_EQ(events.size(), 1u);
  auto* finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(finished->result) << finished->result.error();
  EXPECT_EQ(finished->result->rows_affected, 1u);
  ASSERT_TRUE(finished->catalog);
  expect_counts(*finished->catalog, 3u);
  // The session is in order for what comes next.
  worker.send({WorkerCommand::RunQuery{"SELECT v FROM " + schema_ + ".small_a WHERE id = 1",
                                       profile_.id, 2}});
  events = worker.wait_events();
  ASSERT_EQ(events.size(), 1u);
  finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
  ASSERT_TRUE(finished && finished->result) << (finished ? finished->result.error() : "");
  ASSERT_EQ(finished->result->rows.size(), 1u);
  EXPECT_EQ(render_cell(finished->result->rows[0][0]), "x");
}

}  // namespace
}  // namespace db_client
