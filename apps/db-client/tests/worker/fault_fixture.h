#pragma once
// Shared by the fault tests: the test servers' addresses, profiles that reach
// them directly or through a fault proxy, and bounded waits on the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fault_proxy.h"
#include "worker/worker.h"

namespace db_client::fault {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Server { Pg, Mysql };

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

inline const char* prefix(Server s) { return s == Server::Pg ? "DBC_PG_" : "DBC_MYSQL_"; }

inline std::string server_env(Server s, const char* field) {
  return env((std::string(prefix(s)) + field).c_str());
}

inline bool server_available(Server s) { return !server_env(s, "HOST").empty(); }

inline std::string server_name(const ::testing::TestParamInfo<Server>& info) {
  return info.param == Server::Pg ? "Pg" : "Mysql";
}

// A profile on the shared test server, at `port` of `host` (the server itself
// or a proxy in front of it). PostgreSQL uses the empty "postgres" database and
// MariaDB none, so connecting reads an empty catalog whatever other tests create.
inline ConnectionProfile profile_at(Server s, const std::string& host, uint16_t port) {
  ConnectionProfile p = new_profile(s == Server::Pg ? "pg fault" : "mysql fault",
                                    s == Server::Pg ? EngineKind::PostgreSQL : EngineKind::MySQL);
  p.host = host;
  p.port = port;
  p.user = server_env(s, "USER");
  p.password = server_env(s, "PASSWORD");
  if (s == Server::Pg) p.database = "postgres";
  return p;
}

inline uint16_t server_port(Server s) {
  return static_cast<uint16_t>(std::stoi(server_env(s, "PORT")));
}

inline ConnectionProfile direct_profile(Server s) {
  return profile_at(s, server_env(s, "HOST"), server_port(s));
}

inline vorn_test::FaultProxyOptions proxy_options(Server s) {
  vorn_test::FaultProxyOptions o;
  o.target_host = server_env(s, "HOST");
  o.target_port = server_port(s);
  return o;
}

inline std::string sleep_sql(Server s, int seconds) {
  return (s == Server::Pg ? "SELECT pg_sleep(" : "SELECT SLEEP(") + std::to_string(seconds) + ")";
}

// The worker's answers one at a time, each waited for at most a given time, so
// a fault test never hangs on a statement that does not end.
class Events {
 public:
  explicit Events(DbWorker& worker) : m_worker(worker) {}

  std::optional<WorkerEvent> next(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (m_pending.empty() && Clock::now() < deadline) {
      for (auto& e : m_worker.poll_events()) m_pending.push_back(std::move(e));
      if (m_pending.empty()) std::this_thread::sleep_for(5ms);
    }
    if (m_pending.empty()) return std::nullopt;
    WorkerEvent event = std::move(m_pending.front());
    m_pending.pop_front();
    return event;
  }

  template <class T>
  std::optional<T> next_as(Clock::duration limit) {
    auto event = next(limit);
    if (!event) return std::nullopt;
    if (auto* value = std::get_if<T>(&event->value)) return std::move(*value);
    ADD_FAILURE() << "unexpected event kind " << event->value.index();
    return std::nullopt;
  }

 private:
  DbWorker& m_worker;
  std::deque<WorkerEvent> m_pending;
};

// A fresh worker whose connections go through a fault proxy in front of the parameter's server;
// `profile_` reaches the server through that proxy.
class ProxiedWorkerTest : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    if (!server_available(GetParam()))
      GTEST_SKIP() << prefix(GetParam()) << "HOST is not set; scripts/test starts the servers";
    worker_.emplace(DbWorker::spawn());
    events_ = std::make_unique<Events>(*worker_);
    proxy_ = std::make_unique<vorn_test::FaultProxy>(proxy_options(GetParam()));
    profile_ = profile_at(GetParam(), proxy_->host(), proxy_->port());
  }

  void connect(const ConnectionProfile& profile) {
    worker_->send({WorkerCommand::Connect{profile}});
    auto event = events_->next(20s);
    ASSERT_TRUE(event) << "no answer to Connect for " << profile.name;
    auto* connected = std::get_if<WorkerEvent::Connected>(&event->value);
    ASSERT_TRUE(connected) << std::get<WorkerEvent::ConnectFailed>(event->value).error;
  }

  // The statement's answer; one that does not end within `limit` fails the test, and the proxy
  // then resets its connections so the worker lets go and the test ends.
  WorkerEvent::QueryFinished finished(Clock::duration limit,
                                      const std::string& what = "the statement") {
    auto event = events_->next_as<WorkerEvent::QueryFinished>(limit);
    if (!event) {
      ADD_FAILURE() << what << " did not end";
      proxy_->set_mode(vorn_test::FaultMode::Reset);
      return {};
    }
    return std::move(*event);
  }

  // Declared before the proxy: the proxy goes first and its closed sockets release anything
  // still waiting on it.
  std::optional<DbWorker> worker_;
  std::unique_ptr<Events> events_;
  std::unique_ptr<vorn_test::FaultProxy> proxy_;
  ConnectionProfile profile_;
};

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace db_client::fault
