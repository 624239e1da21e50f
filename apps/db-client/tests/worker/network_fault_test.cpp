// Networks failing under the engines, through the fault proxy, on the servers
// scripts/test starts: a server that never answers a connect, connections reset
// in the middle of a result or of a catalog read, and a slow network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engines/engine_mysql.h"
#include "engines/engine_pg.h"
#include "engines/net_cancel.h"
#include "fault_fixture.h"
#include "session/session.h"

namespace db_client::fault {
namespace {

using Cmd = WorkerCommand;
using Ev = WorkerEvent;
using vorn_test::FaultMode;

// Far more data than the socket buffers hold, so a reset lands while it flows.
std::string big_result_sql(Server s) {
  return s == Server::Pg ? "SELECT repeat('x', 100) FROM generate_series(1, 300000)"
                         : "SELECT REPEAT('x', 100) FROM mysql.seq_1_to_300000";
}

std::string many_rows_sql(Server s) {
  return s == Server::Pg ? "SELECT g FROM generate_series(1, 5000) g"
                         : "SELECT seq FROM mysql.seq_1_to_5000";
}

class NetworkFault : public ProxiedWorkerTest {
 protected:
  Ev::QueryFinished run(const std::string& sql, uint64_t id, Clock::duration limit = 15s) {
    worker_->send({Cmd::RunQuery{sql, profile_.id, id}});
    return finished(limit, sql);
  }
};

// "Connecting…" ends with the driver's timeout text after the connect timeout,
// and a Connect to another profile queued behind it runs afterwards.
TEST_P(NetworkFault, BlackHoleAtConnectTimesOutAndTheQueuedConnectRuns) {
  proxy_->set_mode(FaultMode::BlackHole);
  ConnectionProfile other = direct_profile(GetParam());
  other.name = "other";
  const auto start = Clock::now();
  worker_->send({Cmd::Connect{profile_}});
  worker_->send({Cmd::Connect{other}});
  auto failed = events_->next_as<Ev::ConnectFailed>(30s);
  const double took = seconds_since(start);
  ASSERT_TRUE(failed) << "the black-holed connect did not end";
  std::printf("[measured] black-holed connect ended after %.2f s: %s\n", took,
              failed->error.c_str());
  EXPECT_GE(took, 9.5);
  EXPECT_LT(took, 15.0);
  EXPECT_FALSE(failed->error.empty());
  auto connected = events_->next_as<Ev::Connected>(10s);
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->name, "other");
}

// What the person sees: "Connecting to …" while the window stays live (the
// session never blocks), then the driver's timeout text.
TEST_P(NetworkFault, BlackHoleAtConnectShowsConnectingThenTheTimeout) {
  proxy_->set_mode(FaultMode::BlackHole);
  Session session;
  session.connections = {profile_};
  session.active = 0;
  session.connect_active();
  EXPECT_EQ(session.status, StatusLine::busy("Connecting to " + profile_.name + "\u2026"));
  const auto start = Clock::now();
  int frames = 0;
  while (session.status.kind == StatusKind::Busy && Clock::now() < start + 30s) {
    const auto frame = Clock::now();
    session.poll_and_apply();
    EXPECT_LT(Clock::now() - frame, 50ms) << "a frame waited on the worker";
    ++frames;
    std::this_thread::sleep_for(16ms);
  }
  EXPECT_GT(frames, 100);
  EXPECT_GE(seconds_since(start), 9.5);
  EXPECT_EQ(session.status.kind, StatusKind::Error);
  EXPECT_FALSE(session.connected);
  std::printf("[status] %s\n", session.status.text.c_str());
}

TEST_P(NetworkFault, ResetMidResultFailsAndTheNextConnectReplacesTheConnection) {
  ASSERT_NO_FATAL_FAILURE(connect(profile_));
  // Within the first thousand rows: the engines keep those, and MariaDB's
  // drain of the rest past them drops its errors with the rows.
  proxy_->arm(FaultMode::Reset, 20 * 1024);
  auto broken = run(big_result_sql(GetParam()), 1);
  ASSERT_FALSE(broken.result) << "the reset cannot have gone unnoticed";
  std::printf("[error] reset mid-result: %s\n", broken.result.error().c_str());
  EXPECT_FALSE(broken.abandoned);
  auto after = run("SELECT 1", 2);
  EXPECT_FALSE(after.result) << "the connection is gone until the next Connect";

  proxy_->set_mode(FaultMode::Forward);
  ASSERT_NO_FATAL_FAILURE(connect(profile_));
  auto fresh = run("SELECT 1", 3);
  EXPECT_TRUE(fresh.result) << fresh.result.error();
}

// The catalog read after a connect runs many small queries; a reset between
// them fails the read with the driver's text and leaves a dead connection.
TEST_P(NetworkFault, ResetMidCatalogReadFailsTheRead) {
  const std::string db = "dbcf_catalog_" + std::to_string(::getpid());
  ConnectionProfile direct = direct_profile(GetParam());
  ASSERT_NO_FATAL_FAILURE(connect(direct));
  auto exec = [&](const std::string& sql) {
    worker_->send({Cmd::RunQuery{sql, direct.id, 1}});
    auto done = events_->next_as<Ev::QueryFinished>(60s);
    ASSERT_TRUE(done && done->result) << sql << ": " << (done ? done->result.error() : "");
  };
  exec("DROP DATABASE IF EXISTS " + db);
  exec("CREATE DATABASE " + db);
  ConnectionProfile in_db = profile_at(GetParam(), proxy_->host(), proxy_->port());
  in_db.database = db;
  ConnectionProfile direct_db = direct;
  direct_db.database = db;
  ASSERT_NO_FATAL_FAILURE(connect(direct_db));
  if (GetParam() == Server::Pg)
    exec(
        "DO $$ BEGIN FOR i IN 1..40 LOOP EXECUTE format('CREATE TABLE t%s (id int PRIMARY KEY, "
        "v text)', i); END LOOP; END $$");
  else
    for (int i = 1; i <= 40; ++i)
      exec("CREATE TABLE t" + std::to_string(i) + " (id int PRIMARY KEY, v text) ENGINE=MyISAM");

  auto read_with_reset = [&](auto opened) {
    ASSERT_TRUE(opened) << opened.error();
    auto& conn = **opened;
    proxy_->arm(FaultMode::Reset, 2000);  // a few replies into the read
    auto catalog = conn.read_catalog();
    ASSERT_FALSE(catalog) << "the reset cannot have gone unnoticed";
    std::printf("[error] reset mid-catalog: %s\n", catalog.error().c_str());
    EXPECT_FALSE(conn.run("SELECT 1"));
    proxy_->set_mode(FaultMode::Forward);
  };
  auto read_whole = [&](auto opened) {
    ASSERT_TRUE(opened) << opened.error();
    auto catalog = (*opened)->read_catalog();
    ASSERT_TRUE(catalog) << catalog.error();
    size_t tables = 0;
    for (const auto& schema : *catalog) tables += schema.tables.size();
    EXPECT_EQ(tables, 40u);
  };
  if (GetParam() == Server::Pg) {
    read_with_reset(PgConnection::open(in_db));
    read_whole(PgConnection::open(in_db));
  } else {
    read_with_reset(MysqlConnection::open(in_db));
    read_whole(MysqlConnection::open(in_db));
  }
  ASSERT_NO_FATAL_FAILURE(connect(direct));
  exec(GetParam() == Server::Pg ? "DROP DATABASE " + db + " WITH (FORCE)" : "DROP DATABASE " + db);
}

// Every chunk held back 20 ms each way: results still complete, a cancel
// still reaches the server, and nothing is cut.
TEST_P(NetworkFault, SlowNetworkCompletesResultsAndCancels) {
  proxy_->set_mode(FaultMode::Slow);
  ASSERT_NO_FATAL_FAILURE(connect(profile_));
  auto rows = run(many_rows_sql(GetParam()), 1, 30s);
  ASSERT_TRUE(rows.result) << rows.result.error();
  EXPECT_EQ(rows.result->rows.size(), ROW_CAP);
  EXPECT_TRUE(rows.result->truncated);

  worker_->send({Cmd::RunQuery{sleep_sql(GetParam(), 30), profile_.id, 2}});
  std::this_thread::sleep_for(700ms);
  const auto cancelled = Clock::now();
  ASSERT_TRUE(worker_->cancel(profile_.id, 2));
  auto done = events_->next_as<Ev::QueryFinished>(10s);
  ASSERT_TRUE(done) << "the cancel did not end the statement";
  std::printf("[measured] cancel over the slow network: %.2f s, %s\n", seconds_since(cancelled),
              done->abandoned ? "cut" : "ended by the server");
  EXPECT_LT(seconds_since(cancelled), std::chrono::duration<double>(kAbandonGrace).count() + 1.0);
  EXPECT_FALSE(done->result);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkFault, ::testing::Values(Server::Pg, Server::Mysql),
                         server_name);

}  // namespace
}  // namespace db_client::fault
