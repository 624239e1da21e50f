// Servers dying under the client: a PostgreSQL backend and the MariaDB server
// killed with SIGKILL during a statement and during a catalog read. Each test
// starts servers of its own, since these kills would hurt every other test.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engines/engine_mysql.h"
#include "engines/engine_pg.h"
#include "fault_fixture.h"
#include "session/session.h"
#include "throwaway_servers.h"

namespace db_client::fault {
namespace {

using vorn_test::FaultProxy;
using vorn_test::FaultProxyOptions;

bool have(const char* program) {
  return shell(std::string("command -v ") + program + " >/dev/null 2>&1");
}

// Applies the worker's answers until the statement ends, or gives up.
bool settle(Session& session, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (session.running && Clock::now() < deadline) {
    session.poll_and_apply();
    std::this_thread::sleep_for(10ms);
  }
  return !session.running;
}

// Reconnects until the server takes connections again (it may be recovering).
bool reconnect(Session& session, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  do {
    session.connect_active();
    session.wait_and_apply();
    if (session.connected) return true;
    std::this_thread::sleep_for(200ms);
  } while (Clock::now() < deadline);
  return false;
}

Session session_for(const ConnectionProfile& profile) {
  Session session;
  session.connections = {profile};
  session.active = 0;
  return session;
}

// A statement killed under the session: an error text, no "Running…" left,
// and a reconnect that works once the server is back.
void expect_statement_death(Session& session, const std::string& sql,
                            const std::function<void()>& kill,
                            const std::function<void()>& revive) {
  session.run_sql(sql);
  std::this_thread::sleep_for(500ms);
  kill();
  ASSERT_TRUE(settle(session, 10s)) << "still running after the server died";
  EXPECT_EQ(session.status.kind, StatusKind::Error);
  EXPECT_FALSE(session.status.text.empty());
  std::printf("[error] statement: %s\n", session.status.text.c_str());
  revive();
  ASSERT_TRUE(reconnect(session, 20s)) << session.status.text;
  session.run_sql("SELECT 1");
  session.wait_and_apply();
  EXPECT_EQ(session.status.kind, StatusKind::Success) << session.status.text;
}

// Kills the server side once the catalog read is a few replies in, through a
// proxy that counts what the server sent. `make_kill` learns what to kill from
// the fresh connection before the read starts.
template <class Conn>
void expect_catalog_death(const ConnectionProfile& direct,
                          const std::function<std::function<void()>(Conn&)>& make_kill) {
  FaultProxyOptions options;
  options.target_port = direct.port;
  FaultProxy proxy(options);
  ConnectionProfile via = direct;
  via.host = proxy.host();
  via.port = proxy.port();
  auto opened = Conn::open(via);
  ASSERT_TRUE(opened) << opened.error();
  Conn& conn = **opened;
  const auto kill = make_kill(conn);
  const uint64_t before = proxy.bytes_to_client();
  Result<Catalog> catalog;
  std::thread reader([&] { catalog = conn.read_catalog(); });
  const auto deadline = Clock::now() + 10s;
  while (proxy.bytes_to_client() < before + 2000 && Clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  kill();
  reader.join();
  ASSERT_FALSE(catalog) << "the read cannot have finished after its server died";
  std::printf("[error] catalog read: %s\n", catalog.error().c_str());
  EXPECT_FALSE(conn.run("SELECT 1"));
}

TEST(ServerDeath, PostgresBackendKilledDuringAStatementAndACatalogRead) {
  if (!have("pg_config")) GTEST_SKIP() << "PostgreSQL is not installed";
  ThrowawayPg pg;
  ASSERT_TRUE(pg.ok()) << "the throwaway PostgreSQL server did not start";
  ConnectionProfile profile = new_profile("pg throwaway", EngineKind::PostgreSQL);
  profile.host = "127.0.0.1";
  profile.port = pg.port();
  profile.user = "postgres";
  profile.database = "postgres";

  Session session = session_for(profile);
  ASSERT_TRUE(reconnect(session, 10s)) << session.status.text;
  session.run_sql(
      "DO $$ BEGIN FOR i IN 1..150 LOOP EXECUTE format('CREATE TABLE t%s (id int PRIMARY KEY, "
      "v text)', i); END LOOP; END $$");
  session.wait_and_apply();
  ASSERT_EQ(session.status.kind, StatusKind::Success) << session.status.text;

  auto backend_pid = [&] {
    session.run_sql("SELECT pg_backend_pid()");
    session.wait_and_apply();
    return std::get<int64_t>(session.query_result->rows.at(0).at(0));
  };
  const int64_t pid = backend_pid();
  ASSERT_NO_FATAL_FAILURE(expect_statement_death(
      session, "SELECT pg_sleep(30)", [&] { ::kill(static_cast<pid_t>(pid), SIGKILL); }, [] {}));

  ASSERT_NO_FATAL_FAILURE(expect_catalog_death<PgConnection>(profile, [](PgConnection& conn) {
    auto pid = conn.run("SELECT pg_backend_pid()");
    const int64_t backend = pid ? std::get<int64_t>(pid->rows.at(0).at(0)) : 0;
    return std::function<void()>([backend] {
      if (backend > 0) ::kill(static_cast<pid_t>(backend), SIGKILL);
    });
  }));
  EXPECT_TRUE(reconnect(session, 20s)) << session.status.text;
}

TEST(ServerDeath, MariadbServerKilledDuringAStatementAndACatalogRead) {
  if (!have("mariadb-install-db")) GTEST_SKIP() << "MariaDB is not installed";
  vorn_test::MariadbServer db;
  ASSERT_TRUE(db.start()) << "the throwaway MariaDB server did not start";
  ConnectionProfile profile = new_profile("mysql throwaway", EngineKind::MySQL);
  profile.host = "127.0.0.1";
  profile.port = db.port();
  profile.user = "root";
  {
    auto setup = MysqlConnection::open(profile);
    ASSERT_TRUE(setup) << setup.error();
    ASSERT_TRUE((*setup)->run("CREATE DATABASE dbcf"));
    for (int i = 1; i <= 150; ++i)
      ASSERT_TRUE((*setup)->run("CREATE TABLE dbcf.t" + std::to_string(i) +
                                " (id int PRIMARY KEY, v text) ENGINE=MyISAM"));
  }
  profile.database = "dbcf";

  Session session = session_for(profile);
  ASSERT_TRUE(reconnect(session, 10s)) << session.status.text;
  ASSERT_NO_FATAL_FAILURE(expect_statement_death(
      session, "SELECT SLEEP(30)", [&] { db.kill(); }, [&] { ASSERT_TRUE(db.start()); }));
  ASSERT_NO_FATAL_FAILURE(expect_catalog_death<MysqlConnection>(
      profile, [&](MysqlConnection&) { return std::function<void()>([&] { db.kill(); }); }));
  ASSERT_TRUE(db.start());
  EXPECT_TRUE(reconnect(session, 20s)) << session.status.text;
}

}  // namespace
}  // namespace db_client::fault
