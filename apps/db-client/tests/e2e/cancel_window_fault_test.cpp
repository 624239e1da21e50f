// Cancelling twice in the real window: a statement run from the command palette on a connection
// that has gone silent (a fault proxy stops forwarding) is cancelled once, which asks the server
// and cannot get through, and then again, which must end it at once instead of after the grace
// period. Driven through the automation socket, on each test server, once with the palette's
// Cancel action and once with Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "engines/net_cancel.h"
#include "fault_proxy.h"
#include "journey.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vorn_test::FaultMode;
using vorn_test::FaultProxy;

enum class Server { Pg, Mysql };
enum class Route { CancelAction, EscapeKey };

struct Case {
  Server server;
  Route route;
};

std::string env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string var(Server s, const char* field) {
  return env(std::string(s == Server::Pg ? "DBC_PG_" : "DBC_MYSQL_") + field);
}

using db_client::journey::Window;

// Polls a node's label until `done` holds or `limit` passes; the last label seen. The window is
// not waited for, since a statement that hangs keeps it busy.
template <class Done>
std::string label_until(Window& app, const std::string& id, Done done, Clock::duration limit = 2s) {
  const auto deadline = Clock::now() + limit;
  std::string s = app.label(id);
  while (!done(s) && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    s = app.label(id);
  }
  return s;
}
template <class Done>
std::string status_until(Window& app, Done done, Clock::duration limit) {
  return label_until(app, "db.status", done, limit);
}

bool ends_with(const std::string& s, std::string_view tail) { return s.ends_with(tail); }

// The status line shows a busy session (running, then cancelling) as "working…" and a failed one
// as "error"; the session's own texts are checked where the session is tested.
constexpr std::string_view kWorking = "working\u2026";
constexpr std::string_view kError = "error";

class WindowCancel : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (var(server(), "HOST").empty()) GTEST_SKIP() << "no test server; scripts/test starts them";
    vorn_test::FaultProxyOptions o;
    o.target_host = var(server(), "HOST");
    o.target_port = static_cast<uint16_t>(std::stoi(var(server(), "PORT")));
    proxy_ = std::make_unique<FaultProxy>(o);
  }
  void TearDown() override {
    if (proxy_) proxy_->set_mode(FaultMode::Reset);  // let anything still waiting go
  }
  Server server() const { return GetParam().server; }

  // The new-connection form, filled through its element identifiers, pointing at the proxy.
  void add_connection(Window& app) {
    ASSERT_TRUE(app.act("db.new-connection"));
    if (server() == Server::Mysql) {
      ASSERT_TRUE(app.act("db.modal.engine:mysql"));
    }
    // PostgreSQL's empty "postgres" database and no MariaDB database keep the catalog small.
    const std::string database = server() == Server::Pg ? "postgres" : "";
    const std::pair<const char*, std::string> fields[] = {
        {"name", "Silent server"},
        {"host", proxy_->host()},
        {"port", std::to_string(proxy_->port())},
        {"database", database},
        {"user", var(server(), "USER")},
        {"password", var(server(), "PASSWORD")},
    };
    for (const auto& [field, value] : fields)
      ASSERT_TRUE(app.act(std::string("db.modal.field:") + field, "set_value", value)) << field;
    ASSERT_TRUE(app.act("db.modal.save"));
    std::string s = status_until(
        app, [](const std::string& st) { return st.find("Connected to") != std::string::npos; },
        20s);
    ASSERT_TRUE(ends_with(s, "Connected to Silent server")) << s << "\n" << app.log();
  }

  // A saved query run from the palette: a tracked operation, which the palette can cancel.
  void run_from_palette(Window& app, const std::string& sql) {
    ASSERT_TRUE(app.act("db.editor.sql", "set_value", sql));
    app.key("k", {"control"});
    ASSERT_TRUE(app.act("vorn.palette.input", "set_value", "save current query"));
    ASSERT_TRUE(app.act("vorn.palette.result:0"));
    ASSERT_TRUE(app.act("vorn.palette.parameter", "set_value", "Sleeper"));
    ASSERT_TRUE(app.act("vorn.palette.confirm"));  // saved; the palette closes
    app.wait(5000);
    app.key("k", {"control"});
    ASSERT_TRUE(app.act("vorn.palette.input", "set_value", "sleeper"));
    auto first = app.node("vorn.palette.result:0");
    ASSERT_TRUE(first && first->value("label", "") == "Sleeper") << (first ? first->dump() : "");
    ASSERT_TRUE(app.act("vorn.palette.result:0"));
    ASSERT_TRUE(app.act("vorn.palette.confirm"));  // it runs SQL: confirmed
  }

  void cancel(Window& app) {
    if (GetParam().route == Route::EscapeKey) {
      app.key("Escape");
    } else {
      EXPECT_TRUE(app.act("vorn.palette.cancel-operation"));
    }
  }

  std::unique_ptr<FaultProxy> proxy_;
};

TEST_P(WindowCancel, SecondCancelEndsAStalledStatementAtOnce) {
  vorn_test::TempDir dir;
  Window app(dir, {.args = {"--empty"}});
  ASSERT_TRUE(app.connect()) << app.log();
  ASSERT_NO_FATAL_FAILURE(add_connection(app));
  const std::string sql = server() == Server::Pg ? "SELECT pg_sleep(30)" : "SELECT SLEEP(30)";
  ASSERT_NO_FATAL_FAILURE(run_from_palette(app, sql));
  std::string s = status_until(
      app, [](const std::string& st) { return ends_with(st, kWorking); }, 5s);
  ASSERT_TRUE(ends_with(s, kWorking)) << s;
  std::this_thread::sleep_for(500ms);
  proxy_->set_mode(FaultMode::BlackHole);
  std::this_thread::sleep_for(300ms);

  const auto first = Clock::now();
  cancel(app);
  const std::string answer = label_until(app, "vorn.palette.status", [](const std::string& l) {
    return l == "Cancellation requested for this query";
  });
  EXPECT_EQ(answer, "Cancellation requested for this query");
  // The server cannot hear the first cancel: the statement keeps waiting.
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(ends_with(app.label("db.status"), kWorking)) << app.label("db.status");

  const auto second = Clock::now();
  cancel(app);
  s = status_until(
      app, [](const std::string& st) { return !ends_with(st, kWorking); }, 10s);
  const double after_second = std::chrono::duration<double>(Clock::now() - second).count();
  const double after_first = std::chrono::duration<double>(Clock::now() - first).count();
  std::printf(
      "[measured] second cancel in the window (%s, %s): ended %.3f s after it, %.3f s "
      "after the first\n",
      server() == Server::Pg ? "pg" : "mysql",
      GetParam().route == Route::EscapeKey ? "Escape" : "Cancel action", after_second, after_first);
  // The driver's error about the connection it lost, not a result and not idle.
  EXPECT_TRUE(ends_with(s, kError)) << s;
  EXPECT_LT(after_second, 1.0) << s;
  const double grace = std::chrono::duration<double>(db_client::kAbandonGrace).count();
  EXPECT_LT(after_first, grace) << "ended by the second cancel, not by the grace period";
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.server == Server::Pg ? "Pg" : "Mysql") +
         (info.param.route == Route::EscapeKey ? "Escape" : "CancelAction");
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowCancel,
                         ::testing::Values(Case{Server::Pg, Route::CancelAction},
                                           Case{Server::Mysql, Route::EscapeKey},
                                           Case{Server::Pg, Route::EscapeKey},
                                           Case{Server::Mysql, Route::CancelAction}),
                         case_name);

}  // namespace
