// What a screen reader sees of the real program: the test starts its own session bus, the
// accessibility bus (at-spi2-core) and an X server, runs the program with Qt's accessibility
// bridge on, and reads the window through AT-SPI with Debian's pyatspi. The Run button is found
// by its name and pressed through the Action interface, and the statement runs; the editor's and
// the form's text, caret and focus are read and changed through the Text interfaces; the password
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

// The interpreter that runs both the pyatspi probe and the reader script.
constexpr const char* kPython = "/usr/bin/python3";
// SetUp skips the whole fixture when this launcher is absent, before any process is started.
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

// Passes only when the interpreter exits with status 0, which happens when the module imports;
// SetUp skips the tests otherwise.
bool has_pyatspi() {
  vorn_test::Process p({.argv = {kPython, "-c", "import pyatspi"}});
  return p.wait() == 0;
}

// The first line a child prints on stdout (an address, a display number).
std::string first_line(vorn_test::Process& p) {
  // Tries up to 200 times with 50 ms pauses, so about ten seconds, and returns the first non-empty
  // line. It gives up early once the child has exited, and returns an empty string on either
  // failure, which SetUp checks.
  for (int i = 0; i < 200; ++i) {
    std::string line = p.read_line();
    if (!line.empty()) return line;
    if (!p.running()) break;
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// Pre-order and depth-first: the node is visited before its children, and a node without
// "children" is a leaf.
void walk(const json& node, const std::function<void(const json&)>& visit) {
  visit(node);
  for (const auto& c : node.value("children", json::array())) walk(c, visit);
}

// Returns the first node in pre-order whose role and name both match; later matches are ignored
// because `hit` is already set.
std::optional<json> find_named(const json& tree, const std::string& role, const std::string& name) {
  std::optional<json> hit;
  walk(tree, [&](const json& n) {
    if (!hit && n.value("role", "") == role && n.value("name", "") == name) hit = n;
  });
  return hit;
}

// A node without a "states" array has no states, so this returns false.
bool has_state(const json& node, const std::string& state) {
  for (const auto& s : node.value("states", json::array()))
    if (s == state) return true;
  return false;
}

// Members are destroyed in reverse declaration order, so the automation client goes before the
// launcher, X server and bus, and the temporary directory with the logs and socket goes last.
class ScreenReader : public ::testing::Test {
 protected:
  // The order matters: the session bus and the display must exist before the accessibility
  // launcher, which gets both through session_env(), and all three before the program starts.
  void SetUp() override {
    if (!fs::exists(kBusLauncher) || !has_pyatspi())
      GTEST_SKIP() << "needs at-spi2-core and python3-pyatspi (scripts/test installs them)";
    bus_ = vorn_test::Process(
        {.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
         .err = dir_.path() / "dbus.log",
         .pipe_out = true});
    // --print-address=1 writes the bus address to fd 1, which is piped back here.
    bus_address_ = first_line(bus_);
    ASSERT_FALSE(bus_address_.empty()) << vorn_test::read_file(dir_.path() / "dbus.log");
    // -displayfd 1 makes Xvfb pick a free display and write its number to stdout.
    xvfb_ = vorn_test::Process(
        {.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
         .err = dir_.path() / "xvfb.log",
         .pipe_out = true});
    // A number such as 99 becomes ":99"; when nothing was printed this is just ":", which the next
    // check catches.
    display_ = ":" + first_line(xvfb_);
    ASSERT_NE(display_, ":") << vorn_test::read_file(dir_.path() / "xvfb.log");
    // --launch-immediately starts the accessibility bus at once; its stdout and stderr share one
    // log.
    launcher_ = vorn_test::Process({.argv = {kBusLauncher, "--launch-immediately"},
                                    .env = session_env(),
                                    .out = dir_.path() / "atspi.log",
                                    .err = dir_.path() / "atspi.log"});
    // The socket path must match VORN_UI_AUTOMATION_SOCKET in launch(); connect waits up to 30 s
    // for the program to listen.
    app_.emplace(dir_.path() / "automation.sock", launch());
    ASSERT_TRUE(app_->connect(30000)) << app_->log();
  }

  std::vector<std::pair<std::string, std::string>> session_env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_address_}, {"DISPLAY", display_}};
  }

  // xcb puts the window on the Xvfb display, the accessibility variable turns Qt's AT-SPI bridge
  // on, and the XDG directories point into the temporary directory.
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
    // The unset variables are not passed on from the test's environment. Without
    // AT_SPI_BUS_ADDRESS, the bridge looks up the accessibility bus through the private session
    // bus.
    return {.binary = DB_CLIENT_BIN,
            .args = {},
            .env = std::move(env),
            .unset = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR",
                      "DB_CLIENT_CONFIRM", "AT_SPI_BUS_ADDRESS"},
            .log = d / "db-client.log"};
  }

  // Each request gets the next id (1, 2, 3…) and waits up to 20 s for its answer.
  json request(json j) {
    j["id"] = ++next_;
    return app_->request(j, 20000);
  }

  // The screen reader's reading of the window, after pressing a button when one is named.
  json read(std::vector<std::string> args) {
    // The reader script gets the command words after its path, for example "press" and "Run
    // query".
    std::vector<std::string> argv{kPython, SCREEN_READER_PY};
    argv.insert(argv.end(), args.begin(), args.end());
    vorn_test::Process p({.argv = std::move(argv),
                          .env = session_env(),
                          .err = dir_.path() / "reader.log",
                          .pipe_out = true});
    std::string line = first_line(p);
    p.wait();
    // Parsing without exceptions marks bad input as discarded. A reader that crashed or printed
    // something else then yields an "error" object carrying its line and log, which the tests
    // check for.
    json out = json::parse(line, nullptr, false);
    if (out.is_discarded())
      return json{{"error", line + vorn_test::read_file(dir_.path() / "reader.log")}};
    return out;
  }

  // The element's node in the program's own tree (automation), which the document backs.
  json element(const std::string& id) {
    // The wait lets pending work settle, so the tree reflects the last action.
    request({{"op", "wait"}, {"timeout_ms", 10000}});
    json hit;
    // Unlike find_named, a later match overwrites an earlier one. When the id is absent, the
    // result is a null json.
    walk(request({{"op", "tree"}})["tree"], [&](const json& n) {
      if (n.value("id", "") == id) hit = n;
    });
    return hit;
  }

  // An answer without "handled" counts as not handled.
  bool act(json body) {
    body["op"] = "action";
    return request(std::move(body)).value("handled", false);
  }

  std::string status() {
    // Same wait-then-read as element(), so the label reflects any finished statement.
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
  // The UNION gives two rows. The status is reread up to 50 more times, each read waiting up to 10
  // s, until "2 rows" shows up.
  for (int i = 0; i < 50 && s.find("2 rows") == std::string::npos; ++i) s = status();
  EXPECT_NE(s.find("2 rows \u00b7 "), std::string::npos) << s;
}

TEST_F(ScreenReader, ReadsMovesAndEditsTheEditorText) {
  ASSERT_TRUE(act({{"target", "db.editor.sql"}, {"kind", "focus"}}));
  ASSERT_TRUE(
      act({{"target", "db.editor.sql"}, {"kind", "set_value"}, {"text", "SELECT 'é' AS e"}}));
  // "SELECT 'é'" selected: 11 bytes, 10 characters.
  ASSERT_TRUE(
      act({{"target", "db.editor.sql"}, {"kind", "set_selection"}, {"anchor", 0}, {"caret", 11}}));
  // The editor's selection is in UTF-8 bytes and AT-SPI's in characters: é takes two bytes, so
  // byte 11 is character 10. The reader then moves the caret to character 3, which is also byte 3
  // since it comes before é.
  json seen = read({"caret", "SQL query", "3"});
  ASSERT_FALSE(seen.contains("error")) << seen.dump();
  auto editor = find_named(seen["tree"], "text", "SQL query");
  ASSERT_TRUE(editor) << seen.dump(1);
  EXPECT_EQ(editor->value("text", json()), "SELECT 'é' AS e");
  EXPECT_TRUE(has_state(*editor, "focused")) << editor->dump();
  EXPECT_EQ(editor->value("caret", -1), 10);
  EXPECT_EQ((*editor)["selections"], json::parse("[[0, 10]]"));
  EXPECT_TRUE(seen.value("done", false));
  EXPECT_EQ(element("db.editor.sql")["selection"], json::parse("[3, 3]"));

  // Typing through the editable text interface goes through the editor into the document.
  seen = read({"insert", "SQL query", "10", " || 'ü'"});
  EXPECT_TRUE(seen.value("done", false)) << seen.dump();
  json after = element("db.editor.sql");
  EXPECT_EQ(after.value("value", ""), "SELECT 'é' || 'ü' AS e");
  EXPECT_EQ(after["selection"], json::parse("[19, 19]"));
  seen = read({"tree"});
  editor = find_named(seen["tree"], "text", "SQL query");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->value("text", json()), "SELECT 'é' || 'ü' AS e");
  EXPECT_EQ(editor->value("caret", -1), 17);
}

TEST_F(ScreenReader, TheFormsFieldsReadTheirTextAndTheFocusFollows) {
  // Opens the new-connection form, whose name field starts as "New connection".
  ASSERT_TRUE(act({{"target", "db.new-connection"}, {"kind", "activate"}}));
  ASSERT_TRUE(
      act({{"target", "db.modal.field:host"}, {"kind", "set_value"}, {"text", "db.local"}}));
  json seen = read({"tree"});
  ASSERT_FALSE(seen.contains("error")) << seen.dump();
  auto name = find_named(seen["tree"], "text", "Connection name");
  auto host = find_named(seen["tree"], "text", "Host");
  ASSERT_TRUE(name && host) << seen.dump(1);
  EXPECT_EQ(name->value("text", json()), "New connection");
  EXPECT_EQ(host->value("text", json()), "db.local");
  // "db.local" is 8 characters, so the caret sits at its end after set_value.
  EXPECT_EQ(host->value("caret", -1), 8);
  EXPECT_TRUE(has_state(*host, "focused")) << host->dump();
  EXPECT_FALSE(has_state(*name, "focused"));

  // "Staging " is 8 characters inserted at 0, so the caret ends at 8 in the name field.
  seen = read({"insert", "Connection name", "0", "Staging "});
  EXPECT_TRUE(seen.value("done", false)) << seen.dump();
  EXPECT_EQ(element("db.modal.field:name").value("value", ""), "Staging New connection");
  seen = read({"tree"});
  name = find_named(seen["tree"], "text", "Connection name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(has_state(*name, "focused")) << "the edit took the focus with it";
  EXPECT_EQ(name->value("caret", -1), 8);
}

TEST_F(ScreenReader, ThePasswordFieldExposesNoText) {
  // The pid makes the string distinctive, so finding it anywhere in the tree can only come from
  // the field.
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
  // The visible label shares the name "Password", so label nodes are skipped. If several nodes
  // match, the last one in pre-order is kept.
  walk(tree, [&](const json& n) {
    if (n.value("name", "") == "Password" && n.value("role", "") != "label") password = n;
  });
  ASSERT_TRUE(password) << tree.dump(1);
  EXPECT_EQ(password->value("role", ""), "password text") << password->dump();
  EXPECT_TRUE(has_state(*password, "editable")) << password->dump();
  const json& text = (*password)["text"];
  // Either no text at all or an empty string passes; any characters fail.
  EXPECT_TRUE(text.is_null() || text.get<std::string>().empty()) << password->dump();
  // Nowhere in the window's tree.
  EXPECT_EQ(tree.dump().find(secret), std::string::npos);
}

}  // namespace
