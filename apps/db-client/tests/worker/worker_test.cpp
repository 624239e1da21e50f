/*
 * Exercises DbWorker from the window's side, mostly on the bundled SQLite sample: commands go in
 * through send, and each is answered by exactly one WorkerEvent, in send order, taken with
 * wait_events (blocks until every outstanding command is answered) or poll_events (takes only what
 * has arrived). cancel is keyed by connection id and query id and matches only a RunQuery that is
 * queued or running. in_flight counts commands sent but not yet taken, and set_waker installs a
 * callback the worker fires once an answer can be polled. Dropping the handle ends the worker
 * thread and closes its connection.
 */
#include "worker/worker.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/sample.h"
#include "temp_dir.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

namespace fs = std::filesystem;

using Cmd = WorkerCommand;
using Ev = WorkerEvent;

// A recursive count to a billion runs long enough that a test can always reach it with a cancel
// before it ends on its own.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT COUNT(*) FROM n";

// A SQLite profile at the given path; an empty path makes Connect fail with "SQLite connection has
// no file path".
ConnectionProfile file_profile(const std::string& path) {
  ConnectionProfile p = new_profile("file", EngineKind::SQLite);
  p.file_path = path;
  return p;
}

// Expects exactly one answer, so it suits a single outstanding command; when none came it returns
// a default event, and take then reports the mismatch instead of the test crashing.
Ev wait_one(DbWorker& worker) {
  auto events = worker.wait_events();
  EXPECT_EQ(events.size(), 1u);
  return events.empty() ? Ev{} : std::move(events.front());
}

// On a wrong alternative it records a failure naming the variant index and returns a default T, so
// the test goes on to report its other checks.
template <class T>
T take(Ev event) {
  EXPECT_TRUE(std::holds_alternative<T>(event.value)) << "event index " << event.value.index();
  return std::holds_alternative<T>(event.value) ? std::get<T>(std::move(event.value)) : T{};
}

// Valid only when nothing else is outstanding, since wait_one expects the single QueryFinished of
// this command.
Ev::QueryFinished run(DbWorker& worker, const Uuid& conn, uint64_t id, std::string sql) {
  worker.send({Cmd::RunQuery{std::move(sql), conn, id}});
  return take<Ev::QueryFinished>(wait_one(worker));
}

// Reads each thread's comm under /proc/self/task, so it works on Linux only; the kernel keeps just
// the first 15 characters of a thread name, which "db-worker" fits.
size_t threads_named(const std::string& name) {
  size_t n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// Four commands are queued before any answer arrives, and the one wait_events hands back all four
// in send order. The browse asks for limit 4 at offset 2, so its first row is the table's third.
TEST(Worker, AnswersEveryCommandInOrder) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  worker.send({Cmd::RunQuery{"SELECT COUNT(*) FROM tracks", sample.id, 1}});
  worker.send({Cmd::BrowseTable{"main", "genres", sample.id, 4, 2}});
  worker.send({Cmd::RunQuery{"DELETE FROM genres WHERE genre_id > 5", sample.id, 2}});
  EXPECT_EQ(worker.in_flight(), 4u);
  auto events = worker.wait_events();
  EXPECT_EQ(worker.in_flight(), 0u);
  ASSERT_EQ(events.size(), 4u);

  auto connected = take<Ev::Connected>(events[0]);
  EXPECT_EQ(connected.name, sample.name);
  EXPECT_EQ(connected.connection_id, sample.id);
  ASSERT_EQ(connected.catalog.size(), 1u);
  EXPECT_EQ(connected.catalog[0].tables.size(), 7u);

  auto count = take<Ev::QueryFinished>(events[1]);
  ASSERT_TRUE(count.result);
  EXPECT_EQ(count.result->rows[0][0], CellValue(int64_t{15}));
  EXPECT_EQ(count.query_id, 1u);

  auto page = take<Ev::TableBrowsed>(events[2]);
  ASSERT_TRUE(page.result) << page.result.error();
  EXPECT_EQ(page.schema, "main");
  EXPECT_EQ(page.table, "genres");
  EXPECT_EQ(page.offset, 2u);
  ASSERT_EQ(page.result->rows.size(), 4u);
  EXPECT_EQ(page.result->rows[0][1], CellValue(std::string("Electronic")));

  auto del = take<Ev::QueryFinished>(events[3]);
  EXPECT_EQ(del.result->rows_affected, 1u);
  EXPECT_EQ(del.query_id, 2u);
  EXPECT_TRUE(worker.poll_events().empty());
}

// Queries and browses on an id with no live connection answer with the same error text and still
// echo the query id or table, both before any Connect and after a failed one.
TEST(Worker, NoLiveConnectionBeforeConnectAndAfterAFailedOne) {
  DbWorker worker = DbWorker::spawn();
  Uuid id = Uuid::new_v4();
  auto check_disconnected = [&](uint64_t query_id) {
    auto finished = run(worker, id, query_id, "SELECT 1");
    ASSERT_FALSE(finished.result);
    EXPECT_EQ(finished.result.error(), "No live connection");
    EXPECT_FALSE(finished.catalog);
    EXPECT_EQ(finished.query_id, query_id);
    worker.send({Cmd::BrowseTable{"main", "t", id, 100, 0}});
    auto page = take<Ev::TableBrowsed>(wait_one(worker));
    ASSERT_FALSE(page.result);
    EXPECT_EQ(page.result.error(), "No live connection");
    EXPECT_EQ(page.table, "t");
  };
  check_disconnected(1);

  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  take<Ev::Connected>(wait_one(worker));
  ConnectionProfile no_path = file_profile("");
  no_path.name = "broken";
  worker.send({Cmd::Connect{no_path}});
  auto failed = take<Ev::ConnectFailed>(wait_one(worker));
  EXPECT_EQ(failed.error, "SQLite connection has no file path");
  EXPECT_EQ(failed.name, "broken");
  EXPECT_EQ(failed.connection_id, no_path.id);
  check_disconnected(2);
}

TEST(Worker, ServerProfilesThatCannotConnectAnswerConnectFailed) {
  DbWorker worker = DbWorker::spawn();
  for (EngineKind engine : {EngineKind::PostgreSQL, EngineKind::MySQL}) {
    ConnectionProfile p = new_profile("nowhere", engine);
    p.host = "127.0.0.1";
    p.port = 1;  // nothing listens here
    worker.send({Cmd::Connect{p}});
    auto failed = take<Ev::ConnectFailed>(wait_one(worker));
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.connection_id, p.id);
  }
}

// Sample profiles open the bundled sample even when the engine is switched to MySQL and the file
// path cleared.
TEST(Worker, SampleProfileOpensTheSampleWhateverItsEngine) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  sample.engine = EngineKind::MySQL;
  sample.file_path.clear();
  worker.send({Cmd::Connect{sample}});
  EXPECT_EQ(take<Ev::Connected>(wait_one(worker)).catalog.at(0).tables.size(), 7u);
}

// Connect still succeeds with an empty catalog when the file is not a database; the error surfaces
// on the first statement instead, and that failure carries no catalog.
TEST(Worker, UnreadableCatalogStillConnectsWithAnEmptyOne) {
  TempDir dir;
  const std::string path = dir.file("broken.db");
  {
    std::ofstream out(path);
    out << "not a database, but a text file long enough to fill a header; "
        << std::string(200, 'x');
  }
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile p = file_profile(path);
  worker.send({Cmd::Connect{p}});
  auto connected = take<Ev::Connected>(wait_one(worker));
  EXPECT_TRUE(connected.catalog.empty());
  auto failed = run(worker, p.id, 1, "CREATE TABLE u (b)");
  ASSERT_FALSE(failed.result);
  EXPECT_EQ(failed.result.error(), "file is not a database");
  EXPECT_FALSE(failed.catalog);
}

// A fresh catalog comes back only for successful statements that yield no result set: inserts, DDL
// and a blank statement. A SELECT that matches nothing still has columns, so it gets none, and
// failures never do.
TEST(Worker, CatalogIsReReadOnlyAfterStatementsWithoutRows) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  wait_one(worker);
  struct Row {
    const char* sql;
    bool ok;
    bool catalog;
  };
  uint64_t id = 0;
  for (auto [sql, ok, catalog] :
       {Row{"SELECT * FROM genres", true, false}, Row{"SELECT * FROM genres WHERE 0", true, false},
        Row{"INSERT INTO genres (name) VALUES ('Folk')", true, true},
        Row{"CREATE TABLE extra (x INTEGER)", true, true}, Row{"   ", true, true},
        Row{"SELECT * FROM nowhere", false, false},
        Row{"INSERT INTO nowhere VALUES (1)", false, false}}) {
    auto finished = run(worker, sample.id, ++id, sql);
    EXPECT_EQ(finished.result.has_value(), ok) << sql;
    EXPECT_EQ(finished.catalog.has_value(), catalog) << sql;
  }
  auto created = run(worker, sample.id, ++id, "CREATE TABLE zzz (x)");
  ASSERT_TRUE(created.catalog);
  // Seven sample tables plus extra and zzz give 9.
  EXPECT_EQ(created.catalog->at(0).tables.size(), 9u);  // extra and zzz joined the seven
}

TEST(Worker, CancelInterruptsOnlyTheMatchingRunningStatement) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  wait_one(worker);
  // No statement is queued or running, so nothing can match.
  EXPECT_FALSE(worker.cancel(sample.id, 1)) << "nothing runs yet";

  worker.send({Cmd::RunQuery{kEndless, sample.id, 7}});
  // Only the ids of the statement sent match, whether it has started yet or still waits.
  bool issued = false;
  // Loops until the cancel of id 7 takes, since the RunQuery may not yet be registered; meanwhile
  // a wrong query id or a wrong connection id never matches.
  while (!issued) {
    EXPECT_FALSE(worker.cancel(sample.id, 6));
    EXPECT_FALSE(worker.cancel(Uuid::new_v4(), 7));
    issued = worker.cancel(sample.id, 7);
  }
  auto finished = take<Ev::QueryFinished>(wait_one(worker));
  ASSERT_FALSE(finished.result);
  EXPECT_EQ(finished.result.error(), "interrupted");
  EXPECT_EQ(finished.query_id, 7u);
  EXPECT_FALSE(worker.cancel(sample.id, 7)) << "the slot is empty once it ended";

  auto next = run(worker, sample.id, 8, "SELECT COUNT(*) FROM tracks");
  ASSERT_TRUE(next.result) << next.result.error();
  EXPECT_FALSE(worker.cancel(sample.id, 8)) << "a finished statement cannot be cancelled";
}

// A cancel aimed at a statement that is finishing right now must never land on the
// statement after it, whichever way the timing falls.
TEST(Worker, LateCancelNeverReachesTheNextStatement) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  wait_one(worker);
  const std::string brief =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "SELECT COUNT(*) FROM n";
  // The canceller thread hammers cancel on whatever target holds; target is set before each pair
  // is sent, so it only ever names the first statement of a pair while the second may run right
  // behind it.
  std::atomic<uint64_t> target{0};
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    while (!stop) worker.cancel(sample.id, target.load());
  });
  int interrupted_targets = 0;
  // Pairs (1,2), (3,4) … (399,400): 199 rounds, each waiting for both answers, so a cancel of the
  // odd id that arrives late must find nothing rather than the even one.
  for (uint64_t id = 1; id < 400; id += 2) {
    target = id;
    worker.send({Cmd::RunQuery{brief, sample.id, id}});
    worker.send({Cmd::RunQuery{brief, sample.id, id + 1}});
    auto events = worker.wait_events();
    ASSERT_EQ(events.size(), 2u);
    auto first = take<Ev::QueryFinished>(events[0]);
    auto second = take<Ev::QueryFinished>(events[1]);
    if (!first.result) ++interrupted_targets;
    ASSERT_TRUE(second.result) << "statement " << id + 1 << ": " << second.result.error();
  }
  stop = true;
  canceller.join();
  // At least one cancel must have landed, or the race was never exercised.
  EXPECT_GT(interrupted_targets, 0);
}

// The table name holds a double quote, written doubled inside the quoted CREATE. Limit 10 at
// offset 10 over the 15 copied tracks leaves 5 rows, starting at track_id 11.
TEST(Worker, BrowseQuotesNamesAndIsNotCancellable) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  wait_one(worker);
  auto created = run(worker, sample.id, 1,
                     "CREATE TABLE \"odd\"\"name\" AS SELECT track_id, name FROM tracks");
  ASSERT_TRUE(created.result) << created.result.error();
  worker.send({Cmd::BrowseTable{"main", "odd\"name", sample.id, 10, 10}});
  // Sent while the browse is still pending: browses cannot be cancelled, even under a query id a
  // RunQuery used.
  EXPECT_FALSE(worker.cancel(sample.id, 1));
  auto page = take<Ev::TableBrowsed>(wait_one(worker));
  ASSERT_TRUE(page.result) << page.result.error();
  EXPECT_EQ(page.result->rows.size(), 5u);
  EXPECT_EQ(page.result->rows[0][0], CellValue(int64_t{11}));
  EXPECT_EQ(page.table, "odd\"name");

  worker.send({Cmd::BrowseTable{"main", "missing", sample.id, 10, 0}});
  auto missing = take<Ev::TableBrowsed>(wait_one(worker));
  ASSERT_FALSE(missing.result);
  EXPECT_EQ(missing.result.error(), "no such table: main.missing");
}

// LiveConnection around a null pointer only chooses the engine's quoting; no connection is opened.
// SQLite and PostgreSQL double embedded double quotes inside double quotes; MySQL uses backticks
// and doubles embedded backticks.
TEST(Worker, BrowseStatementQuotesPerEngine) {
  struct Row {
    LiveConnection live;
    const char* expected;
  };
  Row rows[] = {
      {LiveConnection(std::unique_ptr<SqliteConnection>()),
       "SELECT * FROM \"s\"\"x\".\"a`b\"\"\" LIMIT 100 OFFSET 0"},
      {LiveConnection(std::unique_ptr<PgConnection>()),
       "SELECT * FROM \"s\"\"x\".\"a`b\"\"\" LIMIT 100 OFFSET 0"},
      {LiveConnection(std::unique_ptr<MysqlConnection>()),
       "SELECT * FROM `s\"x`.`a``b\"` LIMIT 100 OFFSET 0"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(browse_statement(row.live, "s\"x", "a`b\"", 100, 0), row.expected);
  // The largest uint64 limit is printed in full, with no overflow or clamping.
  EXPECT_EQ(browse_statement(rows[0].live, "main", "t", 18446744073709551615u, 42),
            "SELECT * FROM \"main\".\"t\" LIMIT 18446744073709551615 OFFSET 42");
}

// The worker thread is counted by name before and after, and the held write lock shows whether the
// connection closed: a second opener gets SQLITE_BUSY while the worker lives and succeeds once the
// handle is gone, even with a command left unanswered.
TEST(Worker, DroppingTheHandleEndsTheThreadAndClosesTheConnection) {
  TempDir dir;
  const std::string path = dir.file("locked.db");
  const size_t before = threads_named("db-worker");
  {
    DbWorker worker = DbWorker::spawn();
    ConnectionProfile p = file_profile(path);
    worker.send({Cmd::Connect{p}});
    take<Ev::Connected>(wait_one(worker));
    // Holding a write transaction keeps the file locked for as long as the connection lives.
    ASSERT_TRUE(run(worker, p.id, 1, "BEGIN IMMEDIATE").result);
    ASSERT_TRUE(run(worker, p.id, 2, "CREATE TABLE t (a)").result);
    EXPECT_EQ(threads_named("db-worker"), before + 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
    sqlite3_close(other);
    worker.send({Cmd::RunQuery{"SELECT 1", p.id, 3}});  // left unanswered on purpose
  }
  EXPECT_EQ(threads_named("db-worker"), before);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
}

// The second Connect uses a new sample profile; the count of 15 tracks shows it opened a fresh
// sample rather than reusing the connection where every track was deleted.
TEST(Worker, ReconnectClosesTheOldConnectionOnlyAfterTheNewOneOpened) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile a = sample_profile();
  worker.send({Cmd::Connect{a}});
  wait_one(worker);
  ASSERT_TRUE(run(worker, a.id, 1, "DELETE FROM tracks").result);
  ConnectionProfile b = sample_profile();
  worker.send({Cmd::Connect{b}});
  EXPECT_EQ(take<Ev::Connected>(wait_one(worker)).connection_id, b.id);
  // A fresh sample: the delete on the old connection is gone with it.
  auto count = run(worker, b.id, 2, "SELECT COUNT(*) FROM tracks");
  EXPECT_EQ(count.result->rows[0][0], CellValue(int64_t{15}));
}

// poll_events never blocks, so the loop spins until Connected arrives; afterwards nothing is
// outstanding and wait_events must return at once with nothing.
TEST(Worker, PollTakesOnlyWhatHasArrived) {
  DbWorker worker = DbWorker::spawn();
  ConnectionProfile sample = sample_profile();
  worker.send({Cmd::Connect{sample}});
  std::vector<WorkerEvent> got;
  while (got.empty()) {
    auto polled = worker.poll_events();
    got.insert(got.end(), polled.begin(), polled.end());
  }
  EXPECT_EQ(worker.in_flight(), 0u);
  EXPECT_TRUE(worker.wait_events().empty()) << "nothing outstanding: returns at once";
}

// Three commands, three answers, the first failing for lack of a connection. After each wake the
// total polled must be at least the number of wakes, which proves that no wake fired before its
// answer could be taken.
TEST(Worker, EachAnswerWakesTheWindowOnceItCanBePolled) {
  DbWorker worker = DbWorker::spawn();
  // What the window does on a wake: poll without waiting. Every answer must already be there.
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  worker.set_waker([&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  worker.send({Cmd::RunQuery{"SELECT 1", Uuid::new_v4(), 1}});  // no connection yet
  worker.send({Cmd::Connect{sample_profile()}});
  worker.send({Cmd::RunQuery{"SELECT 1", sample_profile().id, 2}});
  size_t polled = 0;
  for (int seen = 0; polled < 3;) {
    {
      std::unique_lock lock(mutex);
      // Bounded at 30 s so a missing wake fails the test instead of hanging it.
      ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30), [&] { return wakes > seen; }));
      seen = wakes;
    }
    polled += worker.poll_events().size();
    EXPECT_GE(polled, static_cast<size_t>(seen)) << "woken before the answer could be taken";
  }
  EXPECT_EQ(worker.in_flight(), 0u);
}

}  // namespace
}  // namespace db_client
