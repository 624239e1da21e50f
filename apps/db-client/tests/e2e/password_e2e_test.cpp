// The document workspace across a restart, on each test server: add a server connection and a
// SQLite file through the form, use them, remove one; start again and find the server connection
// with its password gone, answer the password prompt (wrong first, then right) and connect. A
// server that lets the login in without a password never asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model.h"
#include "document/doc.h"
#include "engines/engine_mysql.h"
#include "journey.h"
#include "vorn_ui/persist.h"

namespace db_client::journey {
namespace {

// One test server's connection details as the form receives them; the password is typed into the
// form and the prompt, and at the end the document folder is searched to check it was never
// written there.
struct Server {
  std::string engine;  // "postgres" or "mysql"
  std::string name;
  std::string host, port, database, user, password;
};

// env() returns an empty string for an unset variable, so an empty or missing host skips the
// PostgreSQL journey. The other fields pass through as they are, even when empty.
std::optional<Server> pg_server() {
  if (env("DBC_PG_HOST").empty()) return std::nullopt;
  return Server{"postgres",
                "Orders PG",
                env("DBC_PG_HOST"),
                env("DBC_PG_PORT"),
                env("DBC_PG_DATABASE"),
                env("DBC_PG_USER"),
                env("DBC_PG_PASSWORD")};
}

// The same shape as pg_server, read from the DBC_MYSQL_ variables; the engine chip is "mysql" for
// MariaDB servers too.
std::optional<Server> mysql_server() {
  if (env("DBC_MYSQL_HOST").empty()) return std::nullopt;
  return Server{"mysql",
                "Orders MariaDB",
                env("DBC_MYSQL_HOST"),
                env("DBC_MYSQL_PORT"),
                env("DBC_MYSQL_DATABASE"),
                env("DBC_MYSQL_USER"),
                env("DBC_MYSQL_PASSWORD")};
}

// The element identifier of the saved connection with this name ("db.connection:<uuid>").
std::string connection_id(Window& w, const std::string& name) {
  // Returns an empty string when the list is absent or no button carries this label, so callers
  // check it before using it.
  auto list = w.node("db.connections");
  if (!list) return {};
  for (const auto& item : list->value("children", json::array()))
    for (const auto& button : item.value("children", json::array()))
      if (button.value("label", "") == name) return button.value("id", "");
  return {};
}

// The names in the order the tree lists them, one per item: each item's first child carries the
// name. Items without children are skipped rather than indexed.
std::vector<std::string> connection_names(Window& w) {
  std::vector<std::string> names;
  auto list = w.node("db.connections");
  if (!list) return names;
  for (const auto& item : list->value("children", json::array()))
    if (!item.value("children", json::array()).empty())
      names.push_back(item["children"][0].value("label", ""));
  return names;
}

void add_through_form(Window& w, const std::string& engine,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
  // Drives the new-connection form by element identifiers rather than clicks, so no layout
  // coordinates are involved. Fields are set in the order given, and saving also connects, which
  // the callers check on the status line.
  ASSERT_TRUE(w.act("db.new-connection"));
  ASSERT_TRUE(w.act("db.modal.engine:" + engine));
  for (const auto& [field, text] : fields)
    ASSERT_TRUE(w.act("db.modal.field:" + field, "set_value", text)) << field;
  ASSERT_TRUE(w.act("db.modal.save"));
}

bool prompt_shown(const json& tree) { return Window::find(tree, "db.password").has_value(); }

// Two program runs share one TempDir and therefore one document folder (its "doc"). The first
// window lives in a block and is gone before the second starts. Their distinct names keep sockets
// and logs apart.
void journey_on(const Server& s) {
  vorn_test::TempDir dir;
  const std::string file = (dir.path() / "notes.sqlite").string();
  {
    Window w(dir, {.args = {"--empty"}, .name = "first"});
    ASSERT_TRUE(w.connect()) << w.log();
    add_through_form(w, s.engine,
                     {{"name", s.name},
                      {"host", s.host},
                      {"port", s.port},
                      {"database", s.database},
                      {"user", s.user},
                      {"password", s.password}});
    EXPECT_TRUE(w.status().ends_with("Connected to " + s.name)) << w.status();
    EXPECT_FALSE(prompt_shown(w.tree())) << "the form's password was enough";
    w.set_editor("SELECT 1 AS one");
    ASSERT_TRUE(w.act("db.query.run"));
    EXPECT_TRUE(w.status().find("1 rows \u00b7 ") != std::string::npos) << w.status();

    // A second connection is added only so that removing one, and surviving the restart, can both
    // be checked.
    add_through_form(w, "sqlite", {{"name", "Notes"}, {"file-path", file}});
    EXPECT_TRUE(w.status().ends_with("Connected to Notes")) << w.status();
    EXPECT_EQ(connection_names(w), (std::vector<std::string>{s.name, "Notes"}));
    std::string notes = connection_id(w, "Notes");
    ASSERT_FALSE(notes.empty());
    // The remove action takes the uuid after the prefix: for example "db.connection:abc" becomes
    // "db.connection.remove:abc".
    ASSERT_TRUE(
        w.act("db.connection.remove:" + notes.substr(std::string("db.connection:").size())));
    w.wait();
    EXPECT_EQ(connection_names(w), (std::vector<std::string>{s.name}));
    // The first program is ended before the second one opens the same document folder.
    w.terminate();
  }

  Window w(dir, {.args = {"--empty"}, .name = "second"});
  ASSERT_TRUE(w.connect()) << w.log();
  EXPECT_EQ(connection_names(w), (std::vector<std::string>{s.name})) << "found again after restart";
  const std::string id = connection_id(w, s.name);
  // Activating the connection's button starts a connect; with no stored password the program must
  // ask, so until() polls for the dialog rather than reading the tree once.
  ASSERT_TRUE(w.act(id));
  ASSERT_TRUE(w.until(prompt_shown)) << "the password is gone, so the program asks for it";
  json dialog = *w.node("db.password");
  EXPECT_EQ(dialog.value("label", ""), "Password for " + s.name);
  EXPECT_EQ(dialog.value("role", ""), "dialog");
  w.screenshot(dir.path() / ("password-prompt-" + s.engine + ".png"));

  // Cancel leaves the failed connect's status as it was: an error.
  ASSERT_TRUE(w.act("db.password.cancel"));
  w.wait();
  EXPECT_FALSE(prompt_shown(w.tree()));
  EXPECT_TRUE(w.label("db.status").ends_with("  \u00b7  error")) << w.label("db.status");
  EXPECT_FALSE(w.node("db.query-results")) << "nothing ran";

  // A wrong password fails with the server's text and asks again; Enter answers.
  ASSERT_TRUE(w.act(id));
  ASSERT_TRUE(w.until(prompt_shown));
  ASSERT_TRUE(w.act("db.password.field", "set_value", "not-the-password"));
  w.key("Return");
  // The dialog gains children once the server's refusal is shown; four children is the sign the
  // failed attempt came back. The refusal is then read from the second child.
  ASSERT_TRUE(w.until([](const json& t) {
    auto d = Window::find(t, "db.password");
    return d && d->value("children", json::array()).size() == 4;  // with the server's text
  })) << w.tree().dump();
  std::string refusal = (*w.node("db.password"))["children"][1].value("label", "");
  // These phrases are the usual openings of each server's authentication error.
  const char* server_says =
      s.engine == "mysql" ? "Access denied for user" : "password authentication failed";
  EXPECT_NE(refusal.find(server_says), std::string::npos) << refusal;

  ASSERT_TRUE(w.act("db.password.field", "set_value", s.password));
  ASSERT_TRUE(w.act("db.password.connect"));
  EXPECT_TRUE(w.status().ends_with("Connected to " + s.name)) << w.status();
  EXPECT_FALSE(prompt_shown(w.tree()));
  w.set_editor("SELECT 2 AS two");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_TRUE(w.status().find("1 rows \u00b7 ") != std::string::npos) << w.status();
  w.terminate();

  // The password never reached the document.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "doc")) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(vorn_test::read_file(entry.path()).find(s.password), std::string::npos)
          << entry.path();
    }
  }
}

TEST(PasswordJourney, PostgresProfileAcrossARestart) {
  auto s = pg_server();
  if (!s) GTEST_SKIP() << "no PostgreSQL test server (DBC_PG_HOST)";
  journey_on(*s);
}

TEST(PasswordJourney, MariadbProfileAcrossARestart) {
  auto s = mysql_server();
  if (!s) GTEST_SKIP() << "no MariaDB test server (DBC_MYSQL_HOST)";
  journey_on(*s);
}

// Saved profiles whose servers let the login in without a password: they connect, and nothing
// asks.
TEST(PasswordJourney, NoPromptWhereTheServerAsksForNone) {
  // These profiles are built in code rather than through the form, so they carry no password at
  // all.
  std::vector<ConnectionProfile> profiles;
  // PostgreSQL is covered only when a separate scratch server port is given; its profile logs in
  // as postgres with an empty password.
  if (!env("DBC_PG_SCRATCH_PORT").empty()) {
    auto p = new_profile("Trusting PG", EngineKind::PostgreSQL);
    p.host = env("DBC_PG_HOST");
    p.port = static_cast<uint16_t>(std::stoi(env("DBC_PG_SCRATCH_PORT")));
    p.user = "postgres";
    p.database = "postgres";
    profiles.push_back(p);
  }
  std::string open_user;
  // The admin credentials create a MariaDB user with no password. Dropping it first lets a user
  // left by an earlier run not make CREATE USER fail. std::stoi throws on an empty or non-numeric
  // port.
  if (auto s = mysql_server()) {
    auto admin_profile = new_profile("admin", EngineKind::MySQL);
    admin_profile.host = s->host;
    admin_profile.port = static_cast<uint16_t>(std::stoi(s->port));
    admin_profile.user = s->user;
    admin_profile.password = s->password;
    auto admin = MysqlConnection::open(admin_profile);
    ASSERT_TRUE(admin) << admin.error();
    open_user = "dbc_open_e2e";
    ASSERT_TRUE((*admin)->run("DROP USER IF EXISTS '" + open_user + "'@'%'"));
    ASSERT_TRUE((*admin)->run("CREATE USER '" + open_user + "'@'%'"));
    auto p = new_profile("Open MariaDB", EngineKind::MySQL);
    p.host = s->host;
    p.port = admin_profile.port;
    p.user = open_user;
    profiles.push_back(p);
  }
  if (profiles.empty()) GTEST_SKIP() << "no test servers";
  vorn_test::TempDir dir;
  {
    // The profiles are written straight into the document folder, and the store's block closes
    // before the window opens that folder.
    auto store = vorn_ui::persist::Store::open_dir(dir.path() / "doc");
    ASSERT_TRUE(store);
    for (const auto& p : profiles)
      ASSERT_TRUE(apply_db_action((*store)->doc(), DbAction(add_connection_action(p))));
    ASSERT_TRUE((*store)->flush());
  }
  Window w(dir, {.args = {"--empty"}});
  ASSERT_TRUE(w.connect()) << w.log();
  // Each profile is activated by its "db.connection:<uuid>" identifier; the expected outcome is a
  // connection and no password dialog.
  for (const auto& p : profiles) {
    ASSERT_TRUE(w.act("db.connection:" + p.id.to_string()));
    EXPECT_TRUE(w.status().ends_with("Connected to " + p.name)) << w.status();
    EXPECT_FALSE(prompt_shown(w.tree())) << p.name;
  }
}

}  // namespace
}  // namespace db_client::journey
