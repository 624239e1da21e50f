// Cancel must end a statement even when the server or the network has stopped
// answering: first the server is asked, then the connection is cut. Runs on the
// servers scripts/test starts, through a fault proxy; the dropped-packet case
// runs through a veth link into a network namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engines/net_cancel.h"
#include "fault_fixture.h"
#include "session/session.h"

namespace db_client::fault {
namespace {

using Cmd = WorkerCommand;
using Ev = WorkerEvent;
using vorn_test::FaultMode;
using vorn_test::FaultProxy;

const double kGraceSeconds = std::chrono::duration<double>(kAbandonGrace).count();

void report(const char* what, Server s, double seconds) {
  std::printf("[measured] %s (%s): %.2f s\n", what, s == Server::Pg ? "pg" : "mysql", seconds);
  ::testing::Test::RecordProperty(what, std::to_string(seconds));
}

class CancelFault : public ProxiedWorkerTest {
 protected:
  // A long statement whose connection then goes silent: the proxy stops
  // forwarding, so neither its end nor a cancel request reaches anybody.
  void start_stalled_statement(uint64_t id) {
    ASSERT_NO_FATAL_FAILURE(connect(profile_));
    worker_->send({Cmd::RunQuery{sleep_sql(GetParam(), 30), profile_.id, id}});
    std::this_thread::sleep_for(500ms);
    proxy_->set_mode(FaultMode::BlackHole);
    std::this_thread::sleep_for(300ms);
  }
};

TEST_P(CancelFault, CancelEndsAStalledStatementWithinTheGracePeriod) {
  ASSERT_NO_FATAL_FAILURE(start_stalled_statement(1));
  const auto cancelled = Clock::now();
  ASSERT_TRUE(worker_->cancel(profile_.id, 1));
  auto done = finished(10s);
  const double took = seconds_since(cancelled);
  report("cancel_to_end_seconds", GetParam(), took);
  EXPECT_LT(took, kGraceSeconds + 1.0);
  ASSERT_FALSE(done.result) << "the stalled statement cannot have succeeded";
  EXPECT_FALSE(done.result.error().empty());
  EXPECT_TRUE(done.abandoned);
  EXPECT_FALSE(worker_->cancel(profile_.id, 1)) << "nothing runs any more";

  // The connection is dead now, and says so at once.
  const auto next_started = Clock::now();
  worker_->send({Cmd::RunQuery{"SELECT 1", profile_.id, 2}});
  auto next = finished(5s);
  EXPECT_FALSE(next.result) << "a statement on the cut connection must fail";
  EXPECT_FALSE(next.abandoned);
  EXPECT_LT(seconds_since(next_started), 1.0);
  worker_->send({Cmd::BrowseTable{"public", "t", profile_.id, 100, 0}});
  auto browsed = events_->next_as<Ev::TableBrowsed>(5s);
  ASSERT_TRUE(browsed);
  EXPECT_FALSE(browsed->result);

  // A fresh Connect works at once and runs statements again.
  proxy_->set_mode(FaultMode::Forward);
  const auto reconnect = Clock::now();
  ASSERT_NO_FATAL_FAILURE(connect(profile_));
  report("reconnect_seconds", GetParam(), seconds_since(reconnect));
  EXPECT_LT(seconds_since(reconnect), 3.0);
  worker_->send({Cmd::RunQuery{"SELECT 1", profile_.id, 3}});
  auto fresh = finished(5s);
  EXPECT_TRUE(fresh.result) << fresh.result.error();
}

TEST_P(CancelFault, SecondCancelEndsTheStatementAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start_stalled_statement(1));
  ASSERT_TRUE(worker_->cancel(profile_.id, 1));
  std::this_thread::sleep_for(200ms);
  const auto second = Clock::now();
  ASSERT_TRUE(worker_->cancel(profile_.id, 1));
  auto done = finished(10s);
  report("second_cancel_to_end_seconds", GetParam(), seconds_since(second));
  EXPECT_LT(seconds_since(second), 1.0);
  EXPECT_FALSE(done.result);
  EXPECT_TRUE(done.abandoned);
}

TEST_P(CancelFault, ReachableServerHonoursTheCancelAndTheConnectionLives) {
  ASSERT_NO_FATAL_FAILURE(connect(profile_));
  worker_->send({Cmd::RunQuery{sleep_sql(GetParam(), 30), profile_.id, 1}});
  std::this_thread::sleep_for(500ms);
  const auto cancelled = Clock::now();
  ASSERT_TRUE(worker_->cancel(profile_.id, 1));
  auto done = finished(10s);
  EXPECT_LT(seconds_since(cancelled), kGraceSeconds);
  EXPECT_FALSE(done.abandoned) << "the server ended it; nothing was cut";
  worker_->send({Cmd::RunQuery{"SELECT 1", profile_.id, 2}});
  auto next = finished(5s);
  EXPECT_TRUE(next.result) << next.result.error();
}

// The person sees "Cancelling query…", then the error of the abandoned
// statement, which tells why the next one will fail too.
TEST_P(CancelFault, SessionShowsCancellingThenTheAbandonedStatementsError) {
  Session session;
  FaultProxy proxy(proxy_options(GetParam()));  // after the session: released first
  ConnectionProfile profile = profile_at(GetParam(), proxy.host(), proxy.port());
  session.connections = {profile};
  session.active = 0;
  session.connect_active();
  session.wait_and_apply();
  ASSERT_TRUE(session.connected) << session.status.text;
  session.run_sql(sleep_sql(GetParam(), 30));
  std::this_thread::sleep_for(500ms);
  proxy.set_mode(FaultMode::BlackHole);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(session.cancel_running());
  EXPECT_EQ(session.status, StatusLine::busy("Cancelling query\u2026"));
  const auto deadline = Clock::now() + 10s;
  while (session.running && Clock::now() < deadline) {
    session.poll_and_apply();
    std::this_thread::sleep_for(10ms);
  }
  if (session.running) proxy.set_mode(FaultMode::Reset);
  ASSERT_FALSE(session.running) << "still running after the grace period";
  EXPECT_EQ(session.status.kind, StatusKind::Error);
  EXPECT_FALSE(session.status.text.empty());
}

// A cancel, or two, racing the statement's normal end must never cut the
// connection under the statement after it.
TEST_P(CancelFault, LateCancelNeverCutsTheNextStatement) {
  ConnectionProfile direct = direct_profile(GetParam());
  ASSERT_NO_FATAL_FAILURE(connect(direct));
  const std::string brief =
      GetParam() == Server::Pg ? "SELECT pg_sleep(0.03)" : "SELECT SLEEP(0.03)";
  std::atomic<uint64_t> target{0};
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    std::minstd_rand random(7);
    while (!stop) {
      const uint64_t id = target.load();
      if (!worker_->cancel(direct.id, id)) continue;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      if (random() % 4 == 0) worker_->cancel(direct.id, id);
    }
  });
  int cancelled = 0, abandoned = 0;
  for (uint64_t id = 1; id < 120 && !HasFailure(); id += 2) {
    target = id;
    worker_->send({Cmd::RunQuery{brief, direct.id, id}});
    worker_->send({Cmd::RunQuery{"SELECT 2", direct.id, id + 1}});
    auto first = finished(10s);
    auto second = finished(10s);
    if (first.abandoned) {
      // Cut while it ran, perhaps after its whole result had arrived: the next
      // statement then meets the dead connection, which a Connect replaces.
      ++abandoned;
      EXPECT_FALSE(second.result);
      connect(direct);
      continue;
    }
    if (!first.result) ++cancelled;
    EXPECT_TRUE(second.result) << "statement " << id + 1 << ": " << second.result.error();
  }
  stop = true;
  canceller.join();
  std::printf("[measured] targets cancelled by the server: %d, cut: %d\n", cancelled, abandoned);
  EXPECT_GT(cancelled + abandoned, 0);
}

// A veth pair into a network namespace of this test's own; setting the inner
// end down drops every packet, unlike a proxy, whose kernel keeps answering.
class NamespaceLink {
 public:
  NamespaceLink() {
    const int pid = ::getpid();
    m_ns = "dbcf" + std::to_string(pid);
    m_host_if = m_ns + "h";
    m_ns_if = m_ns + "n";
    const std::string net =
        "10." + std::to_string(100 + pid % 100) + "." + std::to_string((pid / 100) % 250) + ".";
    m_address = net + "2";
    m_ok = sh("ip netns add " + m_ns) &&
           sh("ip link add " + m_host_if + " type veth peer name " + m_ns_if) &&
           sh("ip link set " + m_ns_if + " netns " + m_ns) &&
           sh("ip addr add " + net + "1/30 dev " + m_host_if) &&
           sh("ip link set " + m_host_if + " up") &&
           sh("ip -n " + m_ns + " addr add " + m_address + "/30 dev " + m_ns_if) &&
           sh("ip -n " + m_ns + " link set " + m_ns_if + " up") &&
           sh("ip -n " + m_ns + " link set lo up");
  }
  ~NamespaceLink() {
    sh("ip netns del " + m_ns + " 2>/dev/null");
    sh("ip link del " + m_host_if + " 2>/dev/null");
  }

  bool ok() const { return m_ok; }
  const std::string& ns() const { return m_ns; }
  const std::string& address() const { return m_address; }
  bool cut() { return sh("ip -n " + m_ns + " link set " + m_ns_if + " down"); }

 private:
  static bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::string m_ns, m_host_if, m_ns_if, m_address;
  bool m_ok = false;
};

// Nobody cancels: the keepalive notices the silent peer and the statement ends
// with the driver's error. Both servers at once, to keep the wait single.
TEST(DroppedPackets, StatementEndsByItselfWithinAboutThirtySeconds) {
  if (::geteuid() != 0 || std::system("command -v ip >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dropping packets needs root and ip (iproute2) for a network namespace";
  std::vector<Server> servers;
  for (Server s : {Server::Pg, Server::Mysql})
    if (server_available(s)) servers.push_back(s);
  if (servers.empty()) GTEST_SKIP() << "no test server; scripts/test starts them";
  NamespaceLink link;
  ASSERT_TRUE(link.ok()) << "could not set up the namespace " << link.ns();

  struct Run {
    Server server;
    std::unique_ptr<DbWorker> worker;
    std::unique_ptr<Events> events;
    std::unique_ptr<FaultProxy> proxy;
    ConnectionProfile profile;
  };
  std::vector<Run> runs;
  for (Server s : servers) {
    Run& r = runs.emplace_back();
    r.server = s;
    r.worker = std::make_unique<DbWorker>(DbWorker::spawn());
    r.events = std::make_unique<Events>(*r.worker);
    auto options = proxy_options(s);
    options.listen_netns = link.ns();
    options.listen_host = link.address();
    r.proxy = std::make_unique<FaultProxy>(options);
    r.profile = profile_at(s, link.address(), r.proxy->port());
    r.worker->send({Cmd::Connect{r.profile}});
    ASSERT_TRUE(r.events->next_as<Ev::Connected>(15s)) << "no connection across the link";
    r.worker->send({Cmd::RunQuery{sleep_sql(s, 120), r.profile.id, 1}});
  }
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(link.cut());
  const auto cut = Clock::now();
  for (Run& r : runs) {
    auto done = r.events->next_as<Ev::QueryFinished>(60s);
    if (!done) {
      ADD_FAILURE() << "the statement did not end by itself";
      r.proxy.reset();  // its sockets close and release the worker
      continue;
    }
    const double took = seconds_since(cut);
    report("dropped_packets_to_end_seconds", r.server, took);
    EXPECT_LT(took, 40.0);
    ASSERT_FALSE(done->result);
    std::printf("[error] %s\n", done->result.error().c_str());
    EXPECT_FALSE(done->abandoned) << "no cancel was involved";
  }
  for (Run& r : runs) r.proxy.reset();  // before the workers, whatever happened
}

INSTANTIATE_TEST_SUITE_P(Servers, CancelFault, ::testing::Values(Server::Pg, Server::Mysql),
                         server_name);

}  // namespace
}  // namespace db_client::fault
