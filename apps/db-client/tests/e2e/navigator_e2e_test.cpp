// A person's first path through the real program, driven through its automation socket: open the
// new-connection form with Control+N, describe a connection (the password typed into the masked
// field), see it connect, create a table in the SQL editor, find it in the catalog, browse it and
// inspect its structure. Once against a new SQLite file, once against each test server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "journey.h"
#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Where the default 1280×800 window puts the form's engine chips and the SQL editor.
constexpr double kChipTop = 272;
constexpr double kSqliteChipX = 500;
constexpr double kMysqlChipX = 774;
constexpr double kEditorX = 700, kEditorY = 110;

using db_client::journey::Window;

// Replaces the focused field's or editor's text.
void replace(Window& app, const std::string& text) {
  app.key("a", {"control"});
  app.type(text);
}

// A picture for a person to look at, when DBC_E2E_SHOTS names a folder.
void shot(Window& app, const std::string& name) {
  if (const char* dir = std::getenv("DBC_E2E_SHOTS"))
    app.request({{"op", "screenshot"}, {"path", (fs::path(dir) / (name + ".png")).string()}});
}

struct Target {
  std::string engine;  // "sqlite", "postgres", "mysql"
  std::string label;   // as the status shows it
  std::string name;
  std::string host, port, database, user, password, file_path;
  std::string schema;  // where the new table lands
};

// The number in "…  ·  N tables  ·  …".
int table_count(const std::string& status) {
  auto end = status.find(" tables");
  if (end == std::string::npos) return -1;
  auto start = status.rfind("  ", end);
  return std::stoi(status.substr(start + 2, end - start - 2));
}

void fill_form(Window& app, const Target& t) {
  app.key("n", {"control"});
  app.wait();  // presses go to what was drawn
  if (t.engine == "sqlite") app.click(kSqliteChipX, kChipTop);
  if (t.engine == "mysql") app.click(kMysqlChipX, kChipTop);
  app.wait();
  replace(app, t.name);  // the name field has focus
  if (t.engine == "sqlite") {
    app.key("Tab");
    replace(app, t.file_path);
  } else {
    for (const std::string* text : {&t.host, &t.port, &t.database, &t.user, &t.password}) {
      app.key("Tab");
      replace(app, *text);
    }
  }
  shot(app, t.engine + "-form");
  app.key("Enter");
}

// The saved profiles, read from a copy of the program's document folder.
std::vector<db_client::ConnectionProfile> saved_profiles(const fs::path& doc_dir,
                                                         const fs::path& scratch) {
  fs::copy(doc_dir, scratch, fs::copy_options::recursive);
  auto store = vorn_ui::persist::Store::open_dir(scratch);
  if (!store) return {};
  return db_client::load_connections((*store)->doc());
}

bool folder_contains(const fs::path& dir, const std::string& needle) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(needle) != std::string::npos) return true;
  }
  return false;
}

void walk(const Target& t, bool browse_in_window) {
  vorn_test::TempDir dir;
  Window app(dir, {.args = {"--empty"}});
  ASSERT_TRUE(app.connect()) << app.log();
  fill_form(app, t);
  std::string status = app.status();
  ASSERT_TRUE(status.starts_with(t.name + "  \u00b7  " + t.label + "  \u00b7  ")) << status;
  ASSERT_TRUE(status.ends_with("Connected to " + t.name)) << status;
  int before = table_count(status);
  shot(app, t.engine + "-connected");

  const std::string table = "nav_e2e_" + std::to_string(::getpid());
  app.wait();
  app.click(kEditorX, kEditorY);
  replace(app, "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, title VARCHAR(40) NOT NULL)");
  app.key("Enter", {"control"});  // waits for confirmation
  app.key("Enter", {"control"});  // confirms
  status = app.status();
  EXPECT_EQ(table_count(status), before + 1) << status;

  auto profiles = saved_profiles(dir.path() / "doc", dir.path() / "doc-copy");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].name, t.name);
  EXPECT_TRUE(profiles[0].password.empty());
  if (!t.password.empty()) {
    EXPECT_FALSE(folder_contains(dir.path() / "doc", t.password));
  }
  const std::string id = profiles[0].id.to_string();

  json reply = app.request(
      {{"op", "invoke"},
       {"type", "db_client.operation"},
       {"payload",
        json{{"BrowseTable", {{"connection_id", id}, {"schema", t.schema}, {"table", table}}}}
            .dump()},
       {"mode", 2}});
  EXPECT_EQ(reply.value("result", ""), "handled") << reply.dump();
  if (browse_in_window) {
    // The new file's only table is the tree's second row; then the Data and Structure tabs.
    app.click(120, 316);
    app.wait();
    app.click(376, 19);
    app.wait();
    shot(app, t.engine + "-data");
    app.click(454, 19);
    app.wait();
    shot(app, t.engine + "-structure");
  }
  if (t.engine != "sqlite")
    app.request(
        {{"op", "invoke"},
         {"type", "db_client.operation"},
         {"payload",
          json{{"RunQuery", {{"connection_id", id}, {"sql", "DROP TABLE " + table}}}}.dump()},
         {"mode", 2}});
  app.wait();
}

std::optional<Target> server_target(const char* prefix, std::string engine, std::string label,
                                    std::string schema_from_database) {
  auto var = [&](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv((std::string(prefix) + name).c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto host = var("HOST");
  if (!host) return std::nullopt;
  Target t{std::move(engine),
           std::move(label),
           "Server e2e",
           *host,
           var("PORT").value_or(""),
           var("DATABASE").value_or(""),
           var("USER").value_or(""),
           var("PASSWORD").value_or(""),
           "",
           schema_from_database};
  if (t.schema.empty()) t.schema = t.database;
  return t;
}

TEST(NavigatorPath, NewSqliteFileConnectsAndShowsItsNewTable) {
  vorn_test::TempDir files;
  Target t{"sqlite", "SQLite", "Scratch file", "", "", "", "", "", files.file("scratch.sqlite"),
           "main"};
  walk(t, true);
  EXPECT_TRUE(fs::exists(t.file_path));
}

TEST(NavigatorPath, PostgresServerProfileWithATypedPassword) {
  auto t = server_target("DBC_PG_", "postgres", "PostgreSQL", "public");
  if (!t) GTEST_SKIP() << "no PostgreSQL test server (DBC_PG_HOST)";
  walk(*t, false);
}

TEST(NavigatorPath, MariadbServerProfileWithATypedPassword) {
  auto t = server_target("DBC_MYSQL_", "mysql", "MySQL", "");
  if (!t) GTEST_SKIP() << "no MariaDB test server (DBC_MYSQL_HOST)";
  walk(*t, false);
}

}  // namespace
