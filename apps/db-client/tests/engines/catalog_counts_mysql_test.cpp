// Row counts of MariaDB catalog reads against the real server of scripts/test (DBC_MYSQL_*): a
// table whose count cannot finish in time ends up without a count while the others keep exact
// ones, the user's transaction survives, and a cancel during the re-read after a statement
// answers the statement at once. A count is made slow by another session's table lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engines/engine_mysql.h"
#include "worker/worker.h"

namespace db_client {
namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class MysqlCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DBC_MYSQL_HOST").empty())
      GTEST_SKIP() << "DBC_MYSQL_HOST is not set; scripts/test starts a MariaDB server for these";
    ConnectionProfile server = new_profile("mysql counts", EngineKind::MySQL);
    server.host = env("DBC_MYSQL_HOST");
    server.port = static_cast<uint16_t>(std::stoi(env("DBC_MYSQL_PORT")));
    server.user = env("DBC_MYSQL_USER");
    server.password = env("DBC_MYSQL_PASSWORD");
    db_ = "cs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::transform(db_.begin(), db_.end(), db_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    admin_ = open(server);
    ASSERT_TRUE(admin_) << "the server at DBC_MYSQL_HOST:DBC_MYSQL_PORT does not answer";
    run("DROP DATABASE IF EXISTS " + db_, admin_.get());
    run("CREATE DATABASE " + db_, admin_.get());
    profile_ = server;
    profile_.database = db_;
    conn_ = open(profile_);
    locker_ = open(profile_);
    ASSERT_TRUE(conn_ && locker_);
    run("CREATE TABLE small_a (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=InnoDB");
    run("CREATE TABLE small_b (id INT PRIMARY KEY) ENGINE=InnoDB");
    run("CREATE TABLE slow (id INT PRIMARY KEY) ENGINE=InnoDB");
    run("INSERT INTO small_a VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    run("INSERT INTO small_b VALUES (1), (2)");
    run("INSERT INTO slow VALUES (1)");
  }

  void TearDown() override {
    if (locker_) (void)locker_->run("UNLOCK TABLES");
    locker_.reset();
    conn_.reset();
    if (admin_) (void)admin_->run("DROP DATABASE IF EXISTS " + db_);
  }

  std::unique_ptr<MysqlConnection> open(const ConnectionProfile& profile) {
    auto conn = MysqlConnection::open(profile);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : nullptr;
  }

  QueryResult run(const std::string& sql, MysqlConnection* conn = nullptr) {
    auto r = (conn ? conn : conn_.get())->run(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
    return r ? *r : QueryResult{};
  }

  // Until the locker unlocks, counting "slow" waits on its lock.
  void lock_slow() { run("LOCK TABLES slow WRITE", locker_.get()); }

  static const CatalogTable* table(const Catalog& catalog, std::string_view name) {
    for (const auto& t : catalog.at(0).tables)
      if (t.name == name) return &t;
    return nullptr;
  }

  static void expect_counts(const Catalog& catalog, std::optional<uint64_t> small_a) {
    ASSERT_TRUE(table(catalog, "slow") && table(catalog, "small_a") && table(catalog, "small_b"));
    EXPECT_EQ(table(catalog, "slow")->row_count, std::nullopt);
    EXPECT_EQ(table(catalog, "small_a")->row_count, small_a);
    EXPECT_EQ(table(catalog, "small_b")->row_count, 2u);
    EXPECT_EQ(table(catalog, "slow")->columns.size(), 1u);
  }

  std::string db_;
  ConnectionProfile profile_;
  std::unique_ptr<MysqlConnection> admin_;
  std::unique_ptr<MysqlConnection> conn_;
  std::unique_ptr<MysqlConnection> locker_;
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
  ASSERT_NE(table(*catalog, "big"), nullptr);
  EXPECT_EQ(table(*catalog, "big")->row_count, 1000000u);
  EXPECT_EQ(table(*catalog, "small_a")->row_count, 3u);
}

TEST_F(MysqlCountsTest, CancelDuringTheReReadAnswersTheStatementAtOnce) {
  // Limits long enough that only the cancel can end the count of "slow".
  DbWorker worker = DbWorker::spawn({.per_count = 60s, .budget = 120s});
  worker.send({WorkerCommand::Connect{profile_}});
  auto connected = worker.wait_events();
  ASSERT_EQ(connected.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<WorkerEvent::Connected>(connected[0].value));
  lock_slow();
  worker.send({WorkerCommand::RunQuery{"UPDATE small_a SET v = 'x' WHERE id = 1", profile_.id, 1}});
  // The statement is done once the re-read waits on the lock with the full limit (a first
  // quick pass gives every count a few milliseconds).
  const std::string waiting =
      "SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" + db_ +
      "' AND info LIKE '%max_statement_time=60.000 FOR SELECT COUNT(*) FROM `slow`%' "
      "AND state LIKE '%lock%'";
  for (int i = 0; i < 600; ++i) {
    auto r = run(waiting, admin_.get());
    if (!r.rows.empty() && render_cell(r.rows[0][0]) != "0") break;
    std::this_thread::sleep_for(50ms);
  }
  const auto cancelled_at = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker.cancel(profile_.id, 1)) << "a finished statement cannot be cancelled";
  auto events = worker.wait_events();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 30s)
      << "the re-read ran on to its count limit";
  ASSERT_EQ(events.size(), 1u);
  auto* finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(finished->result) << finished->result.error();
  EXPECT_EQ(finished->result->rows_affected, 1u);
  if (finished->catalog) expect_counts(*finished->catalog, 3u);
  // The kill never reaches the next statement.
  run("UNLOCK TABLES", locker_.get());
  worker.send({WorkerCommand::RunQuery{"SELECT v FROM small_a WHERE id = 1", profile_.id, 2}});
  events = worker.wait_events();
  ASSERT_EQ(events.size(), 1u);
  finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
  ASSERT_TRUE(finished && finished->result) << (finished ? finished->result.error() : "");
  ASSERT_EQ(finished->result->rows.size(), 1u);
  EXPECT_EQ(render_cell(finished->result->rows[0][0]), "x");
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
}  // namespace db_client
