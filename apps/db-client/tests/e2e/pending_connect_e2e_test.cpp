// Adding a connection in the sample workspace, through the real program's new-connection form,
// to a server that accepts the TCP connection and then says nothing (the fault proxy's black
// hole): the window keeps answering while the connection is pending, and takes the answer when
// the proxy finally lets one through — a reset (the profile fails) or the real server (it
// connects).
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fault_proxy.h"
#include "journey.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using vorn_test::FaultMode;
using vorn_test::FaultProxy;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

using db_client::journey::Window;

// The connections list's button named `name`.
std::optional<json> connection(const json& node, const std::string& name) {
  if (node.value("id", "").starts_with("db.connection:") && node.value("label", "") == name)
    return node;
  for (const auto& child : node.value("children", json::array()))
    if (auto hit = connection(child, name)) return hit;
  return std::nullopt;
}

std::string status(const json& tree) {
  auto node = Window::find(tree, "db.status");
  return node ? node->value("label", "") : "<no status node>";
}

struct Case {
  const char* name;
  FaultMode release;       // what the proxy does once the window has been checked
  const char* status_end;  // how the status line ends once the answer is applied
  bool connected;          // whether the profile ends connected
  bool needs_server;       // forwards to the PostgreSQL test server
};

class PendingConnect : public ::testing::TestWithParam<Case> {};

TEST_P(PendingConnect, WindowAnswersWhileTheConnectionIsPendingAndTakesTheAnswer) {
  const Case& c = GetParam();
  vorn_test::FaultProxyOptions options;
  std::string user = "nobody", password = "unused", database = "none";
  if (c.needs_server) {
    if (env("DBC_PG_HOST").empty())
      GTEST_SKIP() << "DBC_PG_HOST is not set; scripts/test starts the servers";
    options.target_host = env("DBC_PG_HOST");
    options.target_port = static_cast<uint16_t>(std::stoi(env("DBC_PG_PORT")));
    user = env("DBC_PG_USER");
    password = env("DBC_PG_PASSWORD");
    database = env("DBC_PG_DATABASE");
  } else {
    options.target_port = 9;  // never reached: the proxy holds or resets everything
  }
  FaultProxy proxy(options);
  proxy.set_mode(FaultMode::BlackHole);

  vorn_test::TempDir dir;
  Window app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  ASSERT_TRUE(app.act("db.new-connection"));
  app.wait(10000);
  const std::vector<std::pair<std::string, std::string>> fields{
      {"name", "Silent server"}, {"host", proxy.host()}, {"port", std::to_string(proxy.port())},
      {"database", database},    {"user", user},         {"password", password}};
  for (const auto& [field, text] : fields)
    ASSERT_TRUE(app.act("db.modal.field:" + field, "set_value", text)) << field;
  ASSERT_TRUE(app.act("db.modal.save"));

  // The window answers while the server is silent: the profile is listed and active, the status
  // says it is connecting, and the proxy has the connection it holds.
  for (int i = 0; i < 3; ++i) {
    json tree = app.tree();
    auto row = connection(tree, "Silent server");
    ASSERT_TRUE(row) << tree.dump();
    EXPECT_FALSE(row->value("selected", false));
    EXPECT_EQ(status(tree),
              "Silent server  \u00b7  PostgreSQL  \u00b7  0 tables  \u00b7  "
              "working\u2026");
  }
  EXPECT_EQ(app.request({{"op", "size"}}).value("width", 0), 1280);
  EXPECT_EQ(proxy.bytes_to_client(), 0u);

  proxy.set_mode(c.release);
  EXPECT_TRUE(app.wait(15000));
  json tree = app.tree();
  EXPECT_TRUE(status(tree).ends_with(c.status_end)) << status(tree);
  auto row = connection(tree, "Silent server");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("selected", false), c.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Release, PendingConnect,
    ::testing::Values(Case{"reset", FaultMode::Reset, "  \u00b7  error", false, false},
                      Case{"server", FaultMode::Forward, "Connected to Silent server", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
