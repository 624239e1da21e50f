// Row counts of PostgreSQL catalog reads against the real server of scripts/test (DBC_PG_*): a
// table whose count cannot finish in time ends up without a count, inside and outside the user's
// transaction, and a cancel during the re-read after a statement answers the statement at once.
// A count is made slow by another session holding the table's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "catalog_counts_fixture.h"
#include "engines/engine_pg.h"

namespace db_client::counts {
namespace {

using namespace std::chrono_literals;

class PgCountsTest : public CountsTest<PgConnection> {
 protected:
  void SetUp() override { set_up("DBC_PG_", EngineKind::PostgreSQL, ""); }

  void create_namespace() override {
    run("DROP SCHEMA IF EXISTS " + ns_ + " CASCADE", admin_.get());
    run("CREATE SCHEMA " + ns_, admin_.get());
  }
  void drop_namespace() override { (void)admin_->run("DROP SCHEMA IF EXISTS " + ns_ + " CASCADE"); }
  ConnectionProfile profile_for_namespace() const override { return server_; }
  void lock_slow() override {
    run("BEGIN", locker_.get());
    run("LOCK TABLE " + table("slow") + " IN ACCESS EXCLUSIVE MODE", locker_.get());
  }
  void release_lock() override {
    if (locker_) (void)locker_->run("ROLLBACK");
  }

  std::string statement_timeout() {
    auto r = run("SELECT current_setting('statement_timeout')");
    return r.rows.empty() ? "" : render_cell(r.rows[0][0]);
  }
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
  run("INSERT INTO " + ns_ + ".small_a VALUES (4, 'd')");
  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  expect_counts(*catalog, 4u);  // the transaction's own row is counted
  EXPECT_EQ(statement_timeout(), "9min");
  run("INSERT INTO " + ns_ + ".small_a VALUES (5, 'e')");
  run("COMMIT");
  auto after = run("SELECT COUNT(*) FROM " + ns_ + ".small_a");
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(render_cell(after.rows[0][0]), "5");
}

// Many tables are counted by one statement; a slow table in the middle of it and one the login
// may not read cost only their own counts, inside the user's transaction as outside.
TEST_F(PgCountsTest, ASlowAndAnUnreadableTableCostOnlyTheirOwnCounts) {
  run("CREATE TABLE " + table("a_before") + " (id INT)");
  run("INSERT INTO " + table("a_before") + " VALUES (1), (2), (3), (4)");
  run("CREATE TABLE " + table("unreadable") + " (id INT)");
  run("REVOKE ALL ON " + table("unreadable") + " FROM CURRENT_USER");
  lock_slow();
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "inside a transaction" : "outside a transaction");
    if (in_transaction) run("BEGIN");
    auto catalog = conn_->read_catalog();
    ASSERT_TRUE(catalog) << catalog.error();
    expect_counts(*catalog, 3u);
    ASSERT_TRUE(find(*catalog, "a_before") && find(*catalog, "unreadable"));
    EXPECT_EQ(find(*catalog, "a_before")->row_count, 4u);
    EXPECT_EQ(find(*catalog, "unreadable")->row_count, std::nullopt);
    if (in_transaction) {
      auto counted = run("SELECT COUNT(*) FROM " + table("a_before"));
      ASSERT_EQ(counted.rows.size(), 1u) << "the transaction still runs statements";
      run("COMMIT");
    }
  }
}

TEST_F(PgCountsTest, CancelDuringTheReReadAnswersTheStatementAtOnce) {
  // Limits long enough that only the cancel can end the count of "slow".
  DbWorker worker = DbWorker::spawn({.per_count = 60s, .budget = 120s});
  expect_cancel_answers_the_statement(
      worker, {.waiting_sql = "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = "
                              "'Lock' AND query LIKE '%COUNT(*)%" +
                              ns_ + "%slow%'",
               .catalog_required = true});
}

}  // namespace
}  // namespace db_client::counts
