// Row counts of MariaDB catalog reads against the real server of scripts/test (DBC_MYSQL_*): a
// table whose count cannot finish in time ends up without a count while the others keep exact
// ones, the user's transaction survives, and a cancel during the re-read after a statement
// answers the statement at once. A count is made slow by another session's table lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "catalog_counts_fixture.h"
#include "engines/engine_mysql.h"

namespace db_client::counts {
namespace {

using namespace std::chrono_literals;

class MysqlCountsTest : public CountsTest<MysqlConnection> {
 protected:
  void SetUp() override { set_up("DBC_MYSQL_", EngineKind::MySQL, " ENGINE=InnoDB"); }

  void create_namespace() override {
    run("DROP DATABASE IF EXISTS " + ns_, admin_.get());
    run("CREATE DATABASE " + ns_, admin_.get());
  }
  void drop_namespace() override { (void)admin_->run("DROP DATABASE IF EXISTS " + ns_); }
  ConnectionProfile profile_for_namespace() const override {
    ConnectionProfile p = server_;
    p.database = ns_;
    return p;
  }
  void lock_slow() override { run("LOCK TABLES slow WRITE", locker_.get()); }
  void release_lock() override {
    if (locker_) (void)locker_->run("UNLOCK TABLES");
  }
};

TEST_F(MysqlCountsTest, ACountThatCannotFinishIsAbsentAndTheTransactionGoesOn) {
  lock_slow();
  auto outside = conn_->read_catalog();
  ASSERT_TRUE(outside) << outside.error();
  expect_counts(*outside, 3u);

  run("START TRANSACTION");
  run("INSERT INTO small_a VALUES (4, 'd')");
  auto inside = conn_->read_catalog();
  ASSERT_TRUE(inside) << inside.error();
  expect_counts(*inside, 4u);  // the transaction's own row is counted
  run("INSERT INTO small_a VALUES (5, 'e')");
  run("COMMIT");
  auto after = run("SELECT COUNT(*) FROM small_a");
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(render_cell(after.rows[0][0]), "5");
  // Several statements in one text stay refused after the counts.
  EXPECT_FALSE(conn_->run("SELECT 1; SELECT 2"));
}

// A count the quick first pass cuts mid-scan gets the full per-count limit afterwards, so a table
// of a million rows is counted exactly when the limits leave room for it.
TEST_F(MysqlCountsTest, ATableTooBigForTheFirstPassIsCountedWithTheFullLimit) {
  run("CREATE TABLE big (id INT PRIMARY KEY) ENGINE=InnoDB");
  run("INSERT INTO big SELECT seq FROM seq_1_to_1000000");
  auto catalog = conn_->read_catalog({.limits = {60s, 60s}, .stop = nullptr});
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_NE(find(*catalog, "big"), nullptr);
  EXPECT_EQ(find(*catalog, "big")->row_count, 1000000u);
  EXPECT_EQ(find(*catalog, "small_a")->row_count, 3u);
}

TEST_F(MysqlCountsTest, CancelDuringTheReReadAnswersTheStatementAtOnce) {
  // Limits long enough that only the cancel can end the count of "slow".
  DbWorker worker = DbWorker::spawn({.per_count = 60s, .budget = 120s});
  // The statement is done once the re-read waits on the lock with the full limit (a first
  // quick pass gives every count a few milliseconds).
  expect_cancel_answers_the_statement(
      worker,
      {.waiting_sql = "SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" + ns_ +
                      "' AND info LIKE '%max_statement_time=60.000 FOR SELECT COUNT(*) "
                      "FROM `slow`%' AND state LIKE '%lock%'",
       .watcher = admin_.get(),
       .release_before_next = true});
}

// At start-up a MariaDB server deletes every "#sql*" file in its tmpdir, taking them for its own
// leftovers. Test servers sharing /tmp therefore deleted each other's temporary tables mid-query,
// and information_schema reads (which spill to such tables) failed now and then with "Error on
// delete of '/tmp/#sql-temptable-…'": the catalog benchmark's "unexpected catalog". The server
// keeps its temporary files to itself, so what another server's start-up does to /tmp cannot
// reach a catalog read.
TEST_F(MysqlCountsTest, ReadsSurviveAnotherServerCleaningTmp) {
  namespace fs = std::filesystem;
  auto tmpdir = run("SELECT @@tmpdir, @@pid_file", admin_.get());
  ASSERT_EQ(tmpdir.rows.size(), 1u);
  const fs::path dir = render_cell(tmpdir.rows[0][0]);
  EXPECT_NE(fs::weakly_canonical(dir), fs::weakly_canonical(fs::temp_directory_path()));
  EXPECT_NE(fs::weakly_canonical(dir), fs::path("/var/tmp"));

  // Our server's temporary files are named after its process id in hexadecimal.
  std::ifstream pid_file(render_cell(tmpdir.rows[0][1]));
  long pid = 0;
  if (!(pid_file >> pid)) GTEST_SKIP() << "the server runs elsewhere; its pid file is not readable";
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", pid);
  const std::string ours[] = {std::string("#sql-temptable-") + hex + "-",
                              std::string("#sql") + hex};
  std::atomic<bool> done{false};
  std::thread cleaner([&] {
    while (!done) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        for (const auto& prefix : ours)
          if (name.starts_with(prefix)) fs::remove(entry.path(), ec);
      }
    }
  });
  for (int i = 0; i < 40; ++i) {
    auto catalog = conn_->read_catalog();
    EXPECT_TRUE(catalog) << catalog.error();
    if (!catalog) break;
  }
  done = true;
  cleaner.join();
}

}  // namespace
}  // namespace db_client::counts
