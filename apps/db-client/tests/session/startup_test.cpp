/*
 * Tests start-up configuration, with callbacks standing in for argv and getenv so cases can feed
 * fixed sets and maps. choose_start_mode turns the present flags into one StartMode.
 * StartEnv::from reads optional strings through a getter. build_default_session applies the table
 * and tab choices to the sample session, and apply_start_env writes the error status and pending
 * confirmation onto a window's DbClientState.
 */
#include "session/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "session/operations.h"
#include "core/sample.h"

namespace db_client {
namespace {

// The cases fix the precedence: --empty beats --status, which beats --connect, which beats
// --confirm. Unknown flags leave Default.
TEST(StartMode, FirstFlagInTestOrderWins) {
  struct Case {
    std::set<std::string> given;
    StartMode mode;
  } cases[] = {
      {{}, StartMode::Default},
      {{"--empty"}, StartMode::Empty},
      {{"--status"}, StartMode::Status},
      {{"--connect"}, StartMode::Connect},
      {{"--confirm"}, StartMode::Confirm},
      {{"--status", "--empty"}, StartMode::Empty},
      {{"--confirm", "--connect"}, StartMode::Connect},
      {{"--confirm", "--status", "--connect"}, StartMode::Status},
      {{"--other"}, StartMode::Default},
  };
  for (const auto& c : cases) {
    auto mode =
        choose_start_mode([&](std::string_view f) { return c.given.count(std::string(f)); });
    // The flag count in the failure message tells the cases apart.
    EXPECT_EQ(mode, c.mode) << c.given.size();
  }
}

TEST(StartEnv, SetMeansPresentAndValidUtf8) {
  std::map<std::string, std::string> vars = {{"DB_CLIENT_TABLE", ""},
                                             {"DB_CLIENT_TAB", "data"},
                                             {"DB_CLIENT_ERROR", "\xff\xfe"},
                                             {"DB_CLIENT_CONFIRM", "caf\xC3\xA9"}};
  // Absent names return null, as getenv does.
  auto env = StartEnv::from([&](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
  // A present but empty value still counts as set, while an unlisted variable (the modal one)
  // stays unset.
  EXPECT_EQ(env.table, std::optional<std::string>(""));
  EXPECT_EQ(env.tab, std::optional<std::string>("data"));
  EXPECT_EQ(env.modal, std::nullopt);
  EXPECT_EQ(env.error, std::nullopt);  // not UTF-8: ignored
  EXPECT_EQ(env.confirm, std::optional<std::string>("caf\xC3\xA9"));
}

// Mirrors the default selection rule: the first non-view table of the first schema. at(0) throws
// if the catalog is empty.
std::optional<SelectedTable> first_base_table(const Catalog& catalog) {
  for (const auto& t : catalog.at(0).tables)
    if (!t.is_view) return SelectedTable{catalog[0].name, t.name};
  return std::nullopt;
}

TEST(DefaultSession, TableAndTabFromTheEnvironment) {
  struct Case {
    const char* why;
    std::optional<std::string> table;
    std::optional<std::string> tab;
    std::optional<std::string> expect_table;  // nullopt: the sample's own selection
    WorkspaceTab expect_tab;
    bool expect_page;
  } cases[] = {
      {"nothing set", {}, {}, {}, WorkspaceTab::Query, false},
      {"table on the data tab", "tracks", "data", "tracks", WorkspaceTab::Data, true},
      {"view by name", "track_catalog", "data", "track_catalog", WorkspaceTab::Data, true},
      {"structure without a table", {}, "structure", {}, WorkspaceTab::Structure, false},
      {"unknown table", "no_such_table", {}, {}, WorkspaceTab::Query, false},
      {"empty table name", "", {}, {}, WorkspaceTab::Query, false},
      {"other tab value", {}, "Data", {}, WorkspaceTab::Query, false},
  };
  // The tab value is case-sensitive ("Data" is ignored), and an unknown or empty table name keeps
  // the sample's own selection. A page is present only when a known table or view lands on the
  // Data tab, with nothing left in flight.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    StartEnv env;
    env.table = c.table;
    env.tab = c.tab;
    Session s = build_default_session(env);
    ASSERT_TRUE(s.connected);
    EXPECT_EQ(s.worker.in_flight(), 0u);
    EXPECT_EQ(s.tab, c.expect_tab);
    auto expected =
        c.expect_table ? SelectedTable{"main", *c.expect_table} : *first_base_table(s.catalog);
    EXPECT_EQ(s.selected_table, expected);
    EXPECT_EQ(s.data_page.has_value(), c.expect_page);
    EXPECT_EQ(s.connections.size(), 3u);
    ASSERT_TRUE(s.query_result);
    EXPECT_EQ(s.history.size(), 1u);
  }
}

TEST(DefaultSession, ErrorAndConfirmationFromTheEnvironment) {
  vorn_ui::doc::Document doc;
  DbClientState state(build_sample_session(), Workspace::Sample, doc, nullptr);
  StartEnv env;
  // An empty error value still counts as set and yields a fixed connection-refused status. The
  // confirm value makes the pending confirmation a fixed DELETE statement.
  env.error = "";
  env.confirm = "1";
  apply_start_env(state, env);
  EXPECT_EQ(state.session.status,
            StatusLine::error("Connection refused \u2014 retry when the server is reachable"));
  EXPECT_EQ(state.pending_confirmation, std::optional<std::string>("DELETE FROM tracks"));
}

}  // namespace
}  // namespace db_client
