// The real program, started as a user starts it and driven through its automation socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation_client.h"
#include "core/model.h"
#include "document/doc.h"
#include "vorn_ui/persist.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the trailing XXXXXX of the writable buffer in place and returns null on
    // failure, in which case m_path stays empty.
    std::string tmpl = (fs::temp_directory_path() / "dbc-e2e-XXXXXX").string();
    if (char* made = ::mkdtemp(tmpl.data())) m_path = made;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor;
    // everything the run wrote under the directory goes with it.
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// Wraps one launched program and its automation client. Each request gets a fresh id, and the
// status helper and tree search read the accessibility tree the program reports.
class Program {
 public:
  Program(const TempDir& dir, std::vector<std::string> args,
          std::vector<std::pair<std::string, std::string>> env = {})
      : m_client(dir.path() / "automation.sock", launch(dir, std::move(args), std::move(env))) {}

  std::string log() const { return m_client.log(); }
  bool connect() { return m_client.connect(30000); }
  json request(json j) {
    // Ids start at 1 and rise by one per request, replacing any id the caller put in.
    j["id"] = ++m_next;
    return m_client.request(j, 20000);
  }

  // The status line's text, after the window has settled.
  std::string status() {
    // Waiting first lets the status label reflect finished work, such as a sample query, rather
    // than an earlier frame.
    request({{"op", "wait"}, {"timeout_ms", 10000}});
    auto found = find(request({{"op", "tree"}})["tree"], "db.status");
    // A fixed placeholder instead of an empty string lets tests tell a missing status node from an
    // empty label.
    return found ? found->value("label", "") : "<no status node>";
  }

  // The node with this element identifier anywhere in the tree.
  static std::optional<json> find(const json& node, std::string_view id) {
    // Preorder and depth first: the node itself, then its children in order, so the first match
    // wins; a node without "children" is searched as having none.
    if (node.value("id", "") == id) return node;
    for (const auto& child : node.value("children", json::array()))
      if (auto found = find(child, id)) return found;
    return std::nullopt;
  }

 private:
  static vorn_ui::testing::Launch launch(const TempDir& dir, std::vector<std::string> args,
                                         std::vector<std::pair<std::string, std::string>> env) {
    // A platform chosen in the caller's environment is kept; otherwise offscreen, so no display is
    // needed.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Document, state, data and runtime paths all point into the temporary directory, so a run
    // neither reads nor writes the user's files.
    std::vector<std::pair<std::string, std::string>> base{
        {"QT_QPA_PLATFORM", platform ? platform : "offscreen"},
        {"VORN_UI_AUTOMATION_SOCKET", (dir.path() / "automation.sock").string()},
        {"VORN_DOC_DIR", (dir.path() / "doc").string()},
        {"XDG_STATE_HOME", dir.path().string()},
        {"XDG_DATA_HOME", dir.path().string()},
        {"XDG_RUNTIME_DIR", dir.path().string()},
        {"VORN_UI_PORTAL", "0"},
    };
    // Caller-supplied variables are appended after these defaults.
    base.insert(base.end(), env.begin(), env.end());
    return {.binary = DB_CLIENT_BIN,
            .args = std::move(args),
            .env = std::move(base),
            .unset = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR",
                      "DB_CLIENT_CONFIRM"},
            .log = dir.path() / "db-client.log"};
  }

  vorn_ui::testing::AutomationClient m_client;
  int m_next = 0;
};

TEST(DbClientProgram, OpensOnTheQueriedSampleWorkspace) {
  TempDir dir;
  Program app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  json tree = app.request({{"op", "tree"}});
  ASSERT_TRUE(tree.value("ok", false)) << tree.dump();
  EXPECT_EQ(tree["tree"]["label"], "Database Client");
  // The sample query ran before the first frame: its summary is the status.
  std::string status = app.status();
  // The sample query's summary has the form "<n> rows · ...", so only that fragment is checked.
  EXPECT_NE(status.find(" rows \u00B7 "), std::string::npos) << status;
  json size = app.request({{"op", "size"}});
  EXPECT_EQ(size["width"], 1280);
  EXPECT_EQ(size["height"], 800);
}

TEST(DbClientProgram, AnswersOperationsThroughTheInvokeEntry) {
  TempDir dir;
  Program app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  // The connection id "nope" is not a valid id; the same payload is sent under two modes.
  const std::string bad = R"({"ExportCsv":{"connection_id":"nope","result_generation":1}})";
  json reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", bad}, {"mode", 2}});
  EXPECT_FALSE(reply.value("ok", true));
  EXPECT_EQ(reply.value("error", ""), "invalid database connection id");

  reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", bad}, {"mode", 0}});
  // Under mode 0 the same bad payload comes back as not_handled rather than as the error that mode
  // 2 reports.
  EXPECT_EQ(reply.value("result", ""), "not_handled");
  reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", "{"}, {"mode", 2}});
  EXPECT_FALSE(reply.value("ok", true));
  EXPECT_FALSE(reply.value("error", "").empty());
}

TEST(DbClientProgram, EmptyStartIgnoresTheEnvironment) {
  TempDir dir;
  Program app(dir, {"--empty"}, {{"DB_CLIENT_ERROR", "1"}});
  ASSERT_TRUE(app.connect()) << app.log();
  // With no saved connection the window is the empty state alone; the workspace, status line
  // included, has no node.
  EXPECT_EQ(app.status(), "<no status node>");
  // With --empty and no saved connection, the tree holds no workspace node, so DB_CLIENT_ERROR has
  // nothing to show in.
  EXPECT_FALSE(Program::find(app.request({{"op", "tree"}})["tree"], "db.workspace"));
}

TEST(DbClientProgram, ErrorVariableShowsInTheStatus) {
  TempDir dir;
  Program app(dir, {"--status"}, {{"DB_CLIENT_ERROR", ""}});
  ASSERT_TRUE(app.connect()) << app.log();
  // The connection name itself contains a single-spaced dot, while status fields are joined by a
  // dot with two spaces on each side; only the leading fields and the last one are fixed here.
  EXPECT_TRUE(app.status().starts_with("Sample \u00b7 chinook  \u00b7  SQLite  \u00b7  "))
      << app.status();
  EXPECT_TRUE(app.status().ends_with("  \u00b7  error")) << app.status();
}

TEST(DbClientProgram, EmptyStartWorksOnTheSavedConnections) {
  TempDir dir;
  // A saved SQLite connection in the document the program will open.
  auto profile = db_client::new_profile("Saved file", db_client::EngineKind::SQLite);
  // Placing the database file inside the temporary directory means it is removed with it.
  profile.file_path = (dir.path() / "saved.sqlite").string();
  {
    // The document is written and flushed into the same directory that VORN_DOC_DIR will name, and
    // the store goes out of scope before the program starts.
    auto store = vorn_ui::persist::Store::open_dir(dir.path() / "doc");
    ASSERT_TRUE(store);
    ASSERT_TRUE(db_client::apply_db_action(
        (*store)->doc(), db_client::DbAction(db_client::add_connection_action(profile))));
    ASSERT_TRUE((*store)->flush());
  }
  Program app(dir, {"--empty"});
  ASSERT_TRUE(app.connect()) << app.log();
  const std::string id = profile.id.to_string();
  json reply = app.request({{"op", "invoke"},
                            {"type", "db_client.operation"},
                            {"payload", json{{"Connect", {{"connection_id", id}}}}.dump()},
                            {"mode", 2}});
  ASSERT_EQ(reply.value("result", ""), "handled") << reply.dump();
  // A freshly created SQLite file has no tables, hence "0 tables".
  EXPECT_EQ(app.status(),
            "Saved file  \u00b7  SQLite  \u00b7  0 tables  \u00b7  Connected to Saved file");

  reply = app.request(
      {{"op", "invoke"},
       {"type", "db_client.operation"},
       {"payload",
        json{{"RunQuery", {{"connection_id", id}, {"sql", "SELECT 1 UNION SELECT 2"}}}}.dump()},
       {"mode", 2}});
  ASSERT_EQ(reply.value("result", ""), "handled") << reply.dump();
  // The UNION of two literal rows gives exactly two rows.
  EXPECT_NE(app.status().find("  \u00b7  2 rows \u00B7 "), std::string::npos) << app.status();
}

// The command palette over the real window: Control+K, typing, Enter; a text action's parameter
// and a destructive action's confirmation answered with keys.
class PaletteDriver {
 public:
  // Only a reference is kept, so the Program must outlive the driver.
  explicit PaletteDriver(Program& app) : m_app(app) {}
  void key(const std::string& name, json modifiers = json::array()) {
    json reply = m_app.request({{"op", "key"}, {"key", name}, {"modifiers", modifiers}});
    EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
    // Waiting after every key lets the next read of the tree see the key's effect.
    m_app.request({{"op", "wait"}, {"timeout_ms", 10000}});
  }
  void type(std::string_view text) {
    // A space is sent as the key name "Space"; every other character is sent as a one-character
    // key name, capitals included, as in "Sevens".
    for (char c : text) key(c == ' ' ? std::string("Space") : std::string(1, c));
  }
  void open() { key("k", json::array({"control"})); }
  json tree() { return m_app.request({{"op", "tree"}})["tree"]; }
  // (title, detail) of every listed result.
  std::vector<std::pair<std::string, std::string>> results() {
    std::vector<std::pair<std::string, std::string>> out;
    auto list = Program::find(tree(), "vorn.palette.results");
    if (!list) return out;
    for (const auto& item : list->value("children", json::array()))
      out.emplace_back(item.value("label", ""), item.value("description", ""));
    return out;
  }
  // Moves to the first result with this title and chooses it.
  bool choose(std::string_view title) {
    // The list is read once and the highlight is taken to start on the first result; for a match
    // at index 2, two Downs are pressed, then Return. If no title matches, no key is sent and
    // false is returned.
    auto rs = results();
    for (size_t i = 0; i < rs.size(); ++i) {
      if (rs[i].first != title) continue;
      for (size_t k = 0; k < i; ++k) key("Down");
      key("Return");
      return true;
    }
    return false;
  }

 private:
  Program& m_app;
};

TEST(DbClientProgram, PaletteFindsBrowsesAndRunsSavedQueries) {
  TempDir dir;
  Program app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  PaletteDriver palette(app);
  palette.open();
  palette.type("inv");
  auto rs = palette.results();
  // Titles must match exactly and details only by prefix; rs is captured by reference, so later
  // reassignments of rs are seen.
  auto has = [&](std::string_view title, std::string_view detail_prefix) {
    return std::any_of(rs.begin(), rs.end(), [&](const auto& r) {
      return r.first == title && r.second.starts_with(detail_prefix);
    });
  };
  EXPECT_TRUE(has("invoices", "main.invoices")) << rs.size();
  // Columns of the table are listed with details that begin with the table's name and a separator.
  EXPECT_TRUE(has("total", "main.invoices \u00b7 "));
  EXPECT_TRUE(has("invoice_date", "main.invoices \u00b7 "));
  ASSERT_TRUE(palette.choose("invoices"));
  // The palette closes only once the tracked browse has finished, so the check below waits for the
  // window first.
  app.request({{"op", "wait"}, {"timeout_ms", 10000}});
  // The tracked browse completed: a refusal or failure would keep the palette open on its message.
  EXPECT_FALSE(Program::find(palette.tree(), "vorn.palette")) << palette.tree().dump();

  palette.open();
  palette.type("begin");
  rs = palette.results();
  EXPECT_TRUE(has("Transaction", "Active database"));
  // Escape closes the palette before the editor is changed through its element.
  palette.key("Escape");

  // Save the editor text under a name, then run it from its own result.
  json set = app.request({{"op", "action"},
                          {"target", "db.editor.sql"},
                          {"kind", "set_value"},
                          {"text", "SELECT 7 AS seven UNION SELECT 8"}});
  ASSERT_TRUE(set.value("ok", false)) << set.dump();
  palette.open();
  palette.type("save current");
  ASSERT_TRUE(palette.choose("Save current query"));
  // Choosing "Save current query" leaves the palette asking for a name; the typed keys fill that
  // parameter, and Return saves.
  palette.type("Sevens");
  palette.key("Return");
  EXPECT_FALSE(Program::find(palette.tree(), "vorn.palette")) << "saved and closed";

  app.request(
      {{"op", "action"}, {"target", "db.editor.sql"}, {"kind", "set_value"}, {"text", "SELECT 1"}});
  palette.open();
  palette.type("sevens");
  ASSERT_TRUE(palette.choose("Sevens"));
  palette.key("Return");  // confirms: the saved query runs SQL
  app.request({{"op", "wait"}, {"timeout_ms", 10000}});
  auto results = Program::find(palette.tree(), "db.query-results");
  ASSERT_TRUE(results);
  // Two rows come from the saved UNION; the editor's current SELECT 1 would give one.
  EXPECT_TRUE(results->value("value", "").starts_with("2 rows")) << results->dump();
}

}  // namespace
