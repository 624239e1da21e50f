#pragma once
// What the row-count tests of the server engines share: on the server scripts/test starts, a
// namespace of the test's own (a PostgreSQL schema or a MariaDB database, named after the test)
// holding "small_a" (3 rows), "small_b" (2) and "slow" (1), and a second session, the locker,
// that makes counting "slow" wait on a lock. The engine supplies its connection type, how a
// profile reaches the server and how the locker takes and drops its lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/model.h"
#include "core/results.h"
#include "worker/worker.h"

namespace db_client::counts {

inline std::string env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// "cs_" and the running test's name in lower case.
inline std::string test_namespace() {
  std::string name =
      "cs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// How a cancel during the re-read is watched: `waiting_sql` counts the sessions whose count of
// "slow" waits on the lock, asked on `watcher` (the test's own session when null).
template <class Conn>
struct ReReadWatch {
  std::string waiting_sql;
  Conn* watcher = nullptr;
  bool catalog_required = false;     // the answer must carry the catalog read so far
  bool release_before_next = false;  // the lock goes before the statement after the cancel
};

template <class Conn>
class CountsTest : public ::testing::Test {
 protected:
  // `env_prefix` names the server's variables ("DBC_PG_"), `table_suffix` ends every CREATE TABLE.
  void set_up(const std::string& env_prefix, EngineKind engine, const std::string& table_suffix) {
    if (env(env_prefix + "HOST").empty())
      GTEST_SKIP() << env_prefix << "HOST is not set; scripts/test starts the server for these";
    server_ = new_profile("counts", engine);
    server_.host = env(env_prefix + "HOST");
    server_.port = static_cast<uint16_t>(std::stoi(env(env_prefix + "PORT")));
    server_.user = env(env_prefix + "USER");
    server_.password = env(env_prefix + "PASSWORD");
    server_.database = env(env_prefix + "DATABASE");
    ns_ = test_namespace();
    admin_ = open(server_);
    ASSERT_TRUE(admin_) << "the server at " << env_prefix << "HOST:" << env_prefix
                        << "PORT does not answer";
    create_namespace();
    profile_ = profile_for_namespace();
    conn_ = open(profile_);
    locker_ = open(profile_);
    ASSERT_TRUE(conn_ && locker_);
    for (const char* columns : {"small_a (id INT PRIMARY KEY, v VARCHAR(10))",
                                "small_b (id INT PRIMARY KEY)", "slow (id INT PRIMARY KEY)"})
      run("CREATE TABLE " + ns_ + "." + columns + table_suffix);
    run("INSERT INTO " + table("small_a") + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    run("INSERT INTO " + table("small_b") + " VALUES (1), (2)");
    run("INSERT INTO " + table("slow") + " VALUES (1)");
  }

  void TearDown() override {
    release_lock();
    locker_.reset();
    conn_.reset();
    if (admin_) drop_namespace();
  }

  // The namespace appears and goes away through the admin session; the profile the tests use
  // reaches into it.
  virtual void create_namespace() = 0;
  virtual void drop_namespace() = 0;
  virtual ConnectionProfile profile_for_namespace() const = 0;
  // Until the lock is released, counting "slow" waits on it.
  virtual void lock_slow() = 0;
  virtual void release_lock() = 0;

  std::string table(const std::string& name) const { return ns_ + "." + name; }

  std::unique_ptr<Conn> open(const ConnectionProfile& profile) {
    auto conn = Conn::open(profile);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : nullptr;
  }

  QueryResult run(const std::string& sql, Conn* conn = nullptr) {
    auto r = (conn ? conn : conn_.get())->run(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
    return r ? *r : QueryResult{};
  }

  const CatalogTable* find(const Catalog& catalog, std::string_view name) const {
    for (const auto& s : catalog)
      if (s.name == ns_)
        for (const auto& t : s.tables)
          if (t.name == name) return &t;
    return nullptr;
  }

  // "slow" has no count (its columns are there all the same), the others exact ones.
  void expect_counts(const Catalog& catalog, std::optional<uint64_t> small_a) const {
    ASSERT_TRUE(find(catalog, "slow") && find(catalog, "small_a") && find(catalog, "small_b"));
    EXPECT_EQ(find(catalog, "slow")->row_count, std::nullopt);
    EXPECT_EQ(find(catalog, "small_a")->row_count, small_a);
    EXPECT_EQ(find(catalog, "small_b")->row_count, 2u);
    EXPECT_EQ(find(catalog, "slow")->columns.size(), 1u);
  }

  // After the statement is done, the catalog re-read waits on "slow"; a cancel then answers the
  // statement at once, and the session serves the next one.
  void expect_cancel_answers_the_statement(DbWorker& worker, const ReReadWatch<Conn>& watch) {
    worker.send({WorkerCommand::Connect{profile_}});
    auto connected = worker.wait_events();
    ASSERT_EQ(connected.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<WorkerEvent::Connected>(connected[0].value));
    lock_slow();
    worker.send({WorkerCommand::RunQuery{"UPDATE " + table("small_a") + " SET v = 'x' WHERE id = 1",
                                         profile_.id, 1}});
    for (int i = 0; i < 600; ++i) {
      auto r = run(watch.waiting_sql, watch.watcher);
      if (!r.rows.empty() && render_cell(r.rows[0][0]) != "0") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.cancel(profile_.id, 1)) << "a finished statement cannot be cancelled";
    auto events = worker.wait_events();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(30))
        << "the re-read ran on to its count limit";
    ASSERT_EQ(events.size(), 1u);
    auto* finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(finished->result) << finished->result.error();
    EXPECT_EQ(finished->result->rows_affected, 1u);
    if (watch.catalog_required) {
      ASSERT_TRUE(finished->catalog);
    }
    if (finished->catalog) expect_counts(*finished->catalog, 3u);
    // The cancel never reaches the next statement.
    if (watch.release_before_next) release_lock();
    worker.send({WorkerCommand::RunQuery{"SELECT v FROM " + table("small_a") + " WHERE id = 1",
                                         profile_.id, 2}});
    events = worker.wait_events();
    ASSERT_EQ(events.size(), 1u);
    finished = std::get_if<WorkerEvent::QueryFinished>(&events[0].value);
    ASSERT_TRUE(finished && finished->result) << (finished ? finished->result.error() : "");
    ASSERT_EQ(finished->result->rows.size(), 1u);
    EXPECT_EQ(render_cell(finished->result->rows[0][0]), "x");
  }

  ConnectionProfile server_;
  ConnectionProfile profile_;
  std::string ns_;
  std::unique_ptr<Conn> admin_;
  std::unique_ptr<Conn> conn_;
  std::unique_ptr<Conn> locker_;
};

}  // namespace db_client::counts
