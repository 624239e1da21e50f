// What a screen reader sees of the real program: the test starts its own session bus, the
// accessibility bus (at-spi2-core) and an X server, runs the program with Qt's accessibility
// bridge on, and reads the window through AT-SPI with Debian's pyatspi. The Run button is found
// by its name and pressed through the Action interface, and the statement runs; the password
// field of the connection form exposes no text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "automation_client.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

bool has_pyatspi() {
  vorn_test::Process p({.argv = {kPython, "-c", "import pyatspi"}});
  return p.wait() == 0;
}

// The first line a child prints on stdout (an address, a display number).
std::string first_line(vorn_test::Process& p) {
  for (int i = 0; i < 200; ++i) {
    std::string line = p.read_line();
    if (!line.empty()) return line;
    if (!p.running()) break;
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

void walk(const json& node, const std::function<void(const json&)>& visit) {
  visit(node);
  for (const auto& c : node.value("children", json::array())) walk(c, visit);
}

std::optional<json> find_named(const json& tree, const std::string& role, const std::string& name) {
  std::optional<json> hit;
  walk(tree, [&](const json& n) {
    if (!hit && n.value("role", "") == role && n.value("name", "") == name) hit = n;
  });
  return hit;
}

bool has_state(const json& node, const std::string& state) {
  for (const auto& s : node.value("states", json::array()))
    if (s == state) return true;
  return false;
}

class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBusLauncher) || !has_pyatspi())
      GTEST_SKIP() << "needs at-spi2-core and python3-pyatspi (scripts/test installs them)";
    bus_ = vorn_test::Process(
        {.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
         .err = dir_.path() / "dbus.log",
         .pipe_out = true});
    bus_address_ = first_line(bus_);
    ASSERT_FALSE(bus_address_.empty()) << vorn_test::read_file(dir_.path() / "dbus.log");
    xvfb_ = vorn_test::Process(
        {.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
         .err = dir_.path() / "xvfb.log",
         .pipe_out = true});
    display_ = ":" + first_line(xvfb_);
    ASSERT_NE(display_, ":") << vorn_test::read_file(dir_.path() / "xvfb.log");
    launcher_ = vorn_test::Process({.argv = {kBusLauncher, "--launch-immediately"},
                                    .env = session_env(),
                                    .out = dir_.path() / "atspi.log",
                                    .err = dir_.path() / "atspi.log"});
    app_.emplace(dir_.path() / "automation.sock", launch());
    ASSERT_TRUE(app_->connect(30000)) << app_->log();
  }

  std::vector<std::pair<std::string, std::string>> session_env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_address_}, {"DISPLAY", display_}};
  }

  vorn_ui::testing::Launch launch() const {
    auto env = session_env();
    const fs::path& d = dir_.path();
    env.insert(env.end(), {{"QT_QPA_PLATFORM", "xcb"},
                           {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                           {"VORN_UI_AUTOMATION_SOCKET", (d / "automation.sock").string()},
                           {"VORN_DOC_DIR", (d / "doc").string()},
                           {"XDG_STATE_HOME", d.string()},
                           {"XDG_DATA_HOME", d.string()},
                           {"XDG_RUNTIME_DIR", d.string()},
                           {"VORN_UI_PORTAL", "0"}});
    return {.binary = DB_CLIENT_BIN,
            .args = {},
            .env = std::move(env),
            .unset = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR",
                      "DB_CLIENT_CONFIRM", "AT_SPI_BUS_ADDRESS"},
            .log = d / "db-client.log"};
  }

  json request(json j) {
    j["id"] = ++next_;
    return app_->request(j, 20000);
  }

  // The screen reader's reading of the window, after pressing a button when one is named.
  json read(std::vector<std::string> args) {
    std::vector<std::string> argv{kPython, SCREEN_READER_PY};
    argv.insert(argv.end(), args.begin(), args.end());
    vorn_test::Process p({.argv = std::move(argv),
                          .env = session_env(),
                          .err = dir_.path() / "reader.log",
                          .pipe_out = true});
    std::string line = first_line(p);
    p.wait();
    json out = json::parse(line, nullptr, false);
    if (out.is_discarded())
      return json{{"error", line + vorn_test::read_file(dir_.path() / "reader.log")}};
    return out;
  }

  std::string status() {
    request({{"op", "wait"}, {"timeout_ms", 10000}});
    std::optional<std::string> label;
    walk(request({{"op", "tree"}})["tree"], [&](const json& n) {
      if (n.value("id", "") == "db.status") label = n.value("label", "");
    });
    return label.value_or("<no status node>");
  }

  vorn_test::TempDir dir_;
  vorn_test::Process bus_;
  vorn_test::Process xvfb_;
  vorn_test::Process launcher_;
  std::optional<vorn_ui::testing::AutomationClient> app_;
  std::string bus_address_;
  std::string display_;
  int next_ = 0;
};

TEST_F(ScreenReader, ListsTheWindowAndRunsTheQueryFromTheRunButton) {
  ASSERT_TRUE(request({{"op", "action"},
                       {"target", "db.editor.sql"},
                       {"kind", "set_value"},
                       {"text", "SELECT 42 AS answer UNION SELECT 43"}})
                  .value("handled", false));
  json seen = read({"press", "Run query"});
  ASSERT_FALSE(seen.contains("error")) << seen.dump();
  const json& tree = seen["tree"];
  EXPECT_EQ(tree.value("role", ""), "frame");
  EXPECT_EQ(tree.value("name", ""), "Database Client");
  EXPECT_EQ(tree.value("description", ""), "Collaborative database connections and SQL workspace");
  // The workspace's parts by role and name, with their states and bounds.
  auto run = find_named(tree, "push button", "Run query");
  ASSERT_TRUE(run) << tree.dump(1);
  EXPECT_EQ(run->value("description", ""), "Shortcut: Control Enter");
  EXPECT_TRUE(has_state(*run, "enabled"));
  EXPECT_FALSE(run->value("extents", json()).is_null());
  EXPECT_TRUE(find_named(tree, "panel", "Database navigator"));
  EXPECT_TRUE(find_named(tree, "list", "Connections"));
  EXPECT_TRUE(find_named(tree, "page tab list", "Workspace views"));
  auto query_tab = find_named(tree, "page tab", "Query");
  ASSERT_TRUE(query_tab);
  EXPECT_TRUE(has_state(*query_tab, "selected"));
  auto editor = find_named(tree, "text", "SQL query");
  ASSERT_TRUE(editor);
  EXPECT_TRUE(has_state(*editor, "editable") && has_state(*editor, "multi line"));
  EXPECT_TRUE(seen.value("pressed", false)) << seen.dump();

  // The press ran the editor's statement.
  std::string s = status();
  for (int i = 0; i < 50 && s.find("2 rows") == std::string::npos; ++i) s = status();
  EXPECT_NE(s.find("2 rows \u00b7 "), std::string::npos) << s;
}

TEST_F(ScreenReader, ThePasswordFieldExposesNoText) {
  const std::string secret = "pw-" + std::to_string(::getpid()) + "-never-read";
  ASSERT_TRUE(request({{"op", "action"}, {"target", "db.new-connection"}, {"kind", "activate"}})
                  .value("handled", false));
  ASSERT_TRUE(request({{"op", "action"},
                       {"target", "db.modal.field:password"},
                       {"kind", "set_value"},
                       {"text", secret}})
                  .value("handled", false));
  request({{"op", "wait"}, {"timeout_ms", 10000}});
  json seen = read({"tree"});
  ASSERT_FALSE(seen.contains("error")) << seen.dump();
  const json& tree = seen["tree"];
  std::optional<json> password;
  walk(tree, [&](const json& n) {
    if (n.value("name", "") == "Password" && n.value("role", "") != "label") password = n;
  });
  ASSERT_TRUE(password) << tree.dump(1);
  EXPECT_EQ(password->value("role", ""), "password text") << password->dump();
  EXPECT_TRUE(has_state(*password, "editable")) << password->dump();
  const json& text = (*password)["text"];
  EXPECT_TRUE(text.is_null() || text.get<std::string>().empty()) << password->dump();
  // Nowhere in the window's tree.
  EXPECT_EQ(tree.dump().find(secret), std::string::npos);
}

}  // namespace
