/*
 * Tests how a Session reacts to commands and to worker answers. Commands such as run_sql,
 * connect_active, cancel_running, set_tab and replace_connections change the status and queue jobs
 * on the worker. apply_event then folds QueryFinished, Connected, ConnectFailed and TableBrowsed
 * answers back into state, dropping any answer whose connection id, query id, table or offset no
 * longer matches. Some tests drive a real worker against the sample profile and block on
 * wait_and_apply. Others build events with the helpers below and apply them by hand, so no worker
 * job runs. Counters such as query_generation, data_generation, last_query_id and
 * worker.in_flight() are checked as the visible trace of which answers were accepted.
 */
#include "session/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "core/sample.h"
#include "temp_dir.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

namespace fs = std::filesystem;

using Ev = WorkerEvent;

// A recursive count up to a billion, long enough that the test can cancel it while the worker is
// still executing it.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT COUNT(*) FROM n";

// Builds a row-returning result of n single-column integer rows holding 0 to n-1. Its 0.42 ms
// elapsed time is why the drop-rule test expects "0.4 ms" in the history summary.
QueryResult rows_result(size_t n) {
  QueryResult r;
  r.returns_rows = true;
  r.columns = {"x"};
  for (size_t i = 0; i < n; ++i) r.rows.push_back({CellValue(static_cast<int64_t>(i))});
  r.elapsed_ms = 0.42;
  return r;
}

// Builds a Catalog from (schema name, [(table name, is_view)]) pairs and keeps their order,
// because set_catalog chooses its selection by position.
Catalog catalog_of(
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, bool>>>> schemas) {
  Catalog out;
  for (auto& [name, tables] : schemas) {
    CatalogSchema s{name, {}};
    for (auto& [table, is_view] : tables) {
      CatalogTable t;
      t.name = table;
      t.is_view = is_view;
      s.tables.push_back(std::move(t));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// A session whose active profile is a plain (non-connected) SQLite file profile;
// events are then fed by hand.
Session session_with_profiles(size_t n) {
  Session s;
  for (size_t i = 0; i < n; ++i)
    s.connections.push_back(new_profile("p" + std::to_string(i), EngineKind::SQLite));
  return s;
}

// Wraps a result as a QueryFinished event stamped with the active profile's id and the given query
// id. connections.at throws when active is out of range, so the session needs at least one
// profile.
Ev finished(const Session& s, uint64_t query_id, Result<QueryResult> result,
            std::optional<Catalog> catalog = std::nullopt) {
  return {Ev::QueryFinished{std::move(result), std::move(catalog), s.connections.at(s.active).id,
                            query_id}};
}

TEST(Session, StartsEmptyAndIdle) {
  Session s;
  // With no profiles there is no active profile, and nothing has been queued on the worker.
  EXPECT_EQ(s.status, StatusLine::idle());
  EXPECT_EQ(s.active_profile(), nullptr);
  EXPECT_EQ(s.page_size, 100u);
  EXPECT_EQ(s.tab, WorkspaceTab::Query);
  EXPECT_EQ(s.worker.in_flight(), 0u);
}

TEST(Session, SampleSession) {
  // The sample session arrives already connected with one query applied: generation 1, query id 1,
  // running cleared and one history entry.
  Session s = build_sample_session();
  ASSERT_EQ(s.connections.size(), 3u);
  EXPECT_EQ(s.connections[0].name, "Sample \u00B7 chinook");
  EXPECT_EQ(s.connections[1].name, "Analytics \u00B7 prod");
  EXPECT_EQ(s.connections[2].name, "Shop \u00B7 staging");
  EXPECT_TRUE(s.connections[0].connected);
  EXPECT_FALSE(s.connections[1].connected || s.connections[2].connected);
  EXPECT_EQ(s.active, 0u);
  EXPECT_TRUE(s.connected);
  ASSERT_EQ(s.catalog.size(), 1u);
  EXPECT_EQ(s.catalog[0].tables.size(), 7u);
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "albums"}));
  ASSERT_TRUE(s.query_result);
  EXPECT_EQ(s.query_result->rows.size(), 8u);
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].sql, sample_query());
  EXPECT_EQ(s.history[0].generation, 1u);
  EXPECT_EQ(s.history[0].connection_id, s.connections[0].id);
  EXPECT_EQ(s.status, StatusLine::success(s.history[0].summary));
  EXPECT_TRUE(s.history[0].summary.starts_with("8 rows \u00B7 "));
  EXPECT_EQ(s.query_generation, 1u);
  EXPECT_EQ(s.last_query_id, 1u);
  EXPECT_FALSE(s.running);
  // Once the sample query's answer has been applied, last_sql is left empty.
  EXPECT_TRUE(s.last_sql.empty());
  EXPECT_EQ(s.worker.in_flight(), 0u);
}

TEST(Session, ResultSummary) {
  QueryResult fifteen = rows_result(15);
  fifteen.elapsed_ms = 0.44;
  QueryResult capped = rows_result(1000);
  capped.truncated = true;
  capped.elapsed_ms = 12.0;
  QueryResult affected;
  affected.rows_affected = 3;
  affected.elapsed_ms = 1.25;
  QueryResult blank;
  QueryResult none = rows_result(0);
  none.elapsed_ms = 0;
  struct Row {
    QueryResult result;
    const char* text;
  };
  // Each case traces one summary rule: a row count, with "+" when truncated; "rows affected" when
  // returns_rows is false, so a default-constructed result reads 0 affected; and elapsed time with
  // one decimal, e.g. 0.44 gives 0.4, 1.25 gives 1.2 and 12.0 gives 12.0.
  for (const auto& [result, text] :
       {Row{fifteen, "15 rows \u00B7 0.4 ms"}, Row{capped, "1000 rows+ \u00B7 12.0 ms"},
        Row{affected, "3 rows affected \u00B7 1.2 ms"}, Row{blank, "0 rows affected \u00B7 0.0 ms"},
        Row{none, "0 rows \u00B7 0.0 ms"}})
    EXPECT_EQ(result_summary(result), text);
}

TEST(Session, RunSqlRefusals) {
  // With no profile, run_sql refuses without queueing a job or taking a query id.
  Session none;
  none.run_sql("SELECT 1");
  EXPECT_EQ(none.status, StatusLine::error("No live connection"));
  EXPECT_EQ(none.worker.in_flight(), 0u);
  EXPECT_EQ(none.last_query_id, 0u);

  Session full = session_with_profiles(1);
  // At the uint64 maximum the next id cannot be formed, so the run is refused with its own message
  // instead of wrapping around to zero.
  full.last_query_id = std::numeric_limits<uint64_t>::max();
  full.run_sql("SELECT 1");
  EXPECT_EQ(full.status,
            StatusLine::error("Query identity space exhausted; restart Database Client"));
  EXPECT_FALSE(full.running);
  EXPECT_EQ(full.worker.in_flight(), 0u);
}

TEST(Session, SecondRunIsRefusedAndTheFirstAnswerStillLands) {
  Session s;
  s.connections.push_back(sample_profile());
  s.connect_active();
  s.wait_and_apply();
  s.run_sql("SELECT COUNT(*) FROM tracks");
  EXPECT_EQ(s.status, StatusLine::busy("Running\u2026"));
  // running holds the accepted run's key, (connection id, query id), and the first id handed out
  // is 1.
  EXPECT_EQ(s.running, (QueryKey{s.connections[0].id, 1}));
  s.run_sql("SELECT 2");
  // A second run while one is pending is refused, and it does not consume a query id.
  EXPECT_EQ(s.status, StatusLine::error("A query is already running"));
  EXPECT_EQ(s.last_query_id, 1u);
  // wait_and_apply blocks for the first query's answer, and its Success status replaces the
  // refusal error.
  s.wait_and_apply();
  EXPECT_EQ(s.status.kind, StatusKind::Success);
  EXPECT_TRUE(s.status.text.starts_with("1 rows"));
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].sql, "SELECT COUNT(*) FROM tracks");
  s.run_sql("SELECT 3");
  EXPECT_EQ(s.running->query_id, 2u) << "ids grow by one per accepted run";
  // Drains the second run so no job is pending when the session goes away.
  s.wait_and_apply();
}

TEST(Session, CancelDropsTheAnswerAndReturnsToIdle) {
  Session s;
  s.connections.push_back(sample_profile());
  s.connect_active();
  s.wait_and_apply();
  EXPECT_FALSE(s.cancel_running()) << "nothing runs";
  s.run_sql(kEndless);
  // The worker registers the statement when it starts; until then nothing matches.
  while (!s.cancel_running()) {
    EXPECT_FALSE(s.cancel_requested);
  }
  EXPECT_EQ(s.status, StatusLine::busy("Cancelling query\u2026"));
  // A successful cancel copies the running key into cancel_requested, and apply_event later
  // matches on it to drop the answer.
  EXPECT_EQ(s.cancel_requested, s.running);
  s.wait_and_apply();
  EXPECT_EQ(s.status, StatusLine::idle());
  // The cancelled answer leaves no result, no history entry and no generation bump.
  EXPECT_FALSE(s.running || s.cancel_requested || s.query_result);
  EXPECT_TRUE(s.history.empty());
  EXPECT_EQ(s.query_generation, 0u);
  EXPECT_FALSE(s.cancel_running());
}

TEST(Session, QueryFinishedDropRules) {
  Session s = session_with_profiles(2);
  const Uuid active_id = s.connections[0].id;
  const Uuid other_id = s.connections[1].id;

  // Cancelled: dropped even though it carries rows.
  s.running = s.cancel_requested = QueryKey{active_id, 5};
  s.apply_event(finished(s, 5, rows_result(3), catalog_of({{"main", {{"t", false}}}})));
  EXPECT_EQ(s.status, StatusLine::idle());
  EXPECT_FALSE(s.running || s.cancel_requested || s.query_result);
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_EQ(s.query_generation, 0u);

  // Not the running key, but for the active connection: stored; running untouched.
  s.running = QueryKey{active_id, 7};
  s.last_sql = "SELECT x";
  // Query id 6 differs from the running id 7 but names the active connection. It is stored and
  // recorded in history under last_sql with generation 1, while running stays as it was.
  s.apply_event(finished(s, 6, rows_result(2)));
  EXPECT_EQ(s.running, (QueryKey{active_id, 7}));
  EXPECT_EQ(s.query_result->rows.size(), 2u);
  EXPECT_EQ(s.query_generation, 1u);
  EXPECT_EQ(s.history.back(), (HistoryEntry{"SELECT x", "2 rows \u00B7 0.4 ms", active_id, 1}));

  // Another connection: running is cleared, the answer dropped.
  s.running = QueryKey{other_id, 8};
  // An answer for a connection other than the active one clears running, and the earlier two-row
  // result stays.
  s.apply_event({Ev::QueryFinished{rows_result(9), std::nullopt, other_id, 8}});
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.query_result->rows.size(), 2u);
  EXPECT_EQ(s.query_generation, 1u);

  // An error shows in the status and carries no catalog.
  s.apply_event(finished(s, 9, fail("no such table: x"), catalog_of({{"main", {}}})));
  EXPECT_EQ(s.status, StatusLine::error("no such table: x"));
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_EQ(s.query_generation, 1u);

  // A refreshed catalog replaces the catalog but keeps the selection, even a gone table.
  s.set_catalog(catalog_of({{"main", {{"dropped", false}}}}));
  QueryResult changed;
  changed.rows_affected = 0;
  s.apply_event(finished(s, 10, changed, catalog_of({{"main", {{"kept", false}}}})));
  EXPECT_EQ(s.catalog[0].tables[0].name, "kept");
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "dropped"}));
  // Applying the answer does not switch tabs.
  EXPECT_EQ(s.tab, WorkspaceTab::Query);
}

TEST(Session, ConnectEventsOnlyForTheActiveProfile) {
  Session s = session_with_profiles(2);
  s.connect_active();
  EXPECT_EQ(s.status, StatusLine::busy("Connecting to p0\u2026"));
  const Uuid other = s.connections[1].id;
  // Connected for p1 while p0 is active is ignored: still disconnected, and the catalog is
  // untouched.
  s.apply_event({Ev::Connected{"p1", catalog_of({{"main", {{"t", false}}}}), other}});
  EXPECT_FALSE(s.connected);
  EXPECT_TRUE(s.catalog.empty());
  // A failure from the inactive profile leaves the Busy status set by connect_active.
  s.apply_event({Ev::ConnectFailed{"p1", "boom", other}});
  EXPECT_EQ(s.status.kind, StatusKind::Busy);

  s.apply_event({Ev::Connected{"p0", catalog_of({{"main", {{"v", true}, {"t", false}}}}),
                               s.connections[0].id}});
  EXPECT_TRUE(s.connected && s.connections[0].connected);
  EXPECT_EQ(s.status, StatusLine::success("Connected to p0"));
  // The selection skips the view v and picks the first base table t.
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "t"}));

  // A failure for the active profile disconnects it and clears the catalog and selection. The
  // status shows the message, not the profile name carried in the event.
  s.apply_event({Ev::ConnectFailed{"ignored", "refused", s.connections[0].id}});
  EXPECT_FALSE(s.connected || s.connections[0].connected);
  EXPECT_EQ(s.status, StatusLine::error("refused"));
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_FALSE(s.selected_table);
  s.wait_and_apply();  // the real answer to connect_active (a file profile without a path)
  EXPECT_EQ(s.status, StatusLine::error("SQLite connection has no file path"));
}

// A failed login that wanted a password leaves a question for the window; another attempt (or
// another failure) answers it, and only the active profile's failures ask.
TEST(Session, PasswordRequestsComeFromTheActiveProfilesLoginFailures) {
  Session s = session_with_profiles(2);
  s.active = 0;
  const Uuid id = s.connections[0].id;
  const Uuid other = s.connections[1].id;
  // A failure from another profile raises no password request, even when it needs one.
  s.apply_event({Ev::ConnectFailed{"p1", "no password supplied", other, PasswordNeed::Missing}});
  EXPECT_FALSE(s.password_request);
  // A failure with PasswordNeed::None asks for nothing.
  s.apply_event({Ev::ConnectFailed{"p0", "refused", id, PasswordNeed::None}});
  EXPECT_FALSE(s.password_request);
  s.apply_event({Ev::ConnectFailed{"p0", "no password supplied", id, PasswordNeed::Missing}});
  EXPECT_EQ(s.password_request, (PasswordRequest{id, PasswordNeed::Missing}));
  EXPECT_EQ(s.status, StatusLine::error("no password supplied"));
  // A later failure replaces the pending request, here turning Missing into Rejected.
  s.apply_event({Ev::ConnectFailed{"p0", "authentication failed", id, PasswordNeed::Rejected}});
  EXPECT_EQ(s.password_request, (PasswordRequest{id, PasswordNeed::Rejected}));
  s.set_password(id, "typed");
  // Starting a new connect answers the pending request and clears it. The wait below drains that
  // connect job.
  s.connect_active();
  EXPECT_FALSE(s.password_request);
  s.wait_and_apply();
}

TEST(Session, TableBrowsedDropRules) {
  Session s = session_with_profiles(2);
  const Uuid id = s.connections[0].id;
  s.selected_table = SelectedTable{"main", "t"};
  s.browse_offset = 0;
  struct Row {
    const char* why;
    Ev event;
  };
  // Each event differs from the selected table (main.t), the connection or browse_offset 0 in
  // exactly one field.
  Row dropped[] = {
      {"other table", {Ev::TableBrowsed{rows_result(1), "main", "u", id, 0}}},
      {"other schema", {Ev::TableBrowsed{rows_result(1), "aux", "t", id, 0}}},
      {"other connection", {Ev::TableBrowsed{rows_result(1), "main", "t", s.connections[1].id, 0}}},
      {"other offset", {Ev::TableBrowsed{rows_result(1), "main", "t", id, 100}}},
      {"error for other table", {Ev::TableBrowsed{fail("x"), "main", "u", id, 0}}},
  };
  // No mismatched page is stored or counted, and even the error for another table stays out of the
  // status.
  for (auto& row : dropped) {
    s.apply_event(std::move(row.event));
    EXPECT_FALSE(s.data_page) << row.why;
    EXPECT_EQ(s.data_generation, 0u) << row.why;
    EXPECT_EQ(s.status, StatusLine::idle()) << row.why;
  }
  s.apply_event({Ev::TableBrowsed{rows_result(4), "main", "t", id, 0}});
  EXPECT_EQ(s.data_page->rows.size(), 4u);
  EXPECT_EQ(s.data_generation, 1u);
  EXPECT_EQ(s.status, StatusLine::idle()) << "a page leaves the status alone";
  // An error for the selected table reaches the status without bumping data_generation.
  s.apply_event({Ev::TableBrowsed{fail("no such table: main.t"), "main", "t", id, 0}});
  EXPECT_EQ(s.status, StatusLine::error("no such table: main.t"));
  EXPECT_EQ(s.data_generation, 1u);

  // With nothing selected, even an otherwise matching page is dropped.
  s.selected_table.reset();
  s.apply_event({Ev::TableBrowsed{rows_result(1), "main", "t", id, 0}});
  EXPECT_EQ(s.data_generation, 1u) << "nothing selected";
}

TEST(Session, HistoryKeepsTheLatestTwenty) {
  Session s = session_with_profiles(1);
  // Twenty-one answers into a twenty-entry history evict the first. Generation numbers keep
  // counting, so the front entry carries generation 2.
  for (uint64_t i = 1; i <= 21; ++i) {
    s.last_sql = "SELECT " + std::to_string(i);
    s.apply_event(finished(s, i, rows_result(1)));
  }
  ASSERT_EQ(s.history.size(), 20u);
  EXPECT_EQ(s.history.front().sql, "SELECT 2");
  EXPECT_EQ(s.history.front().generation, 2u);
  EXPECT_EQ(s.history.back().generation, 21u);
  EXPECT_EQ(s.query_generation, 21u);
}

TEST(Session, SetCatalogSelectsTheFirstBaseTableOfTheFirstSchemaOnly) {
  Session s;
  // Only the first schema is searched: the view v is skipped and a is chosen.
  s.set_catalog(catalog_of({{"public", {{"v", true}, {"a", false}, {"b", false}}}}));
  EXPECT_EQ(s.selected_table, (SelectedTable{"public", "a"}));
  // When the first schema holds only views or nothing at all, nothing is selected, even though a
  // later schema has base tables.
  s.set_catalog(catalog_of({{"views", {{"v", true}}}, {"public", {{"a", false}}}}));
  EXPECT_FALSE(s.selected_table);
  s.set_catalog(catalog_of({{"empty", {}}, {"public", {{"a", false}}}}));
  EXPECT_FALSE(s.selected_table);
  s.set_catalog({});
  EXPECT_FALSE(s.selected_table);
  EXPECT_EQ(s.worker.in_flight(), 0u) << "set_catalog sends nothing";
}

TEST(Session, DataTabRequestsThePageEachTime) {
  Session s;
  s.connections.push_back(sample_profile());
  s.connect_active();
  s.wait_and_apply();
  s.select_table("main", "tracks");
  s.wait_and_apply();
  EXPECT_EQ(s.data_generation, 1u);
  ASSERT_TRUE(s.data_page);
  EXPECT_EQ(s.data_page->rows.size(), 15u);
  // Each switch to Data queues a fresh page request and Structure queues none, so three switches
  // leave two jobs. Together with the select_table page, that makes data_generation 3.
  s.set_tab(WorkspaceTab::Data);
  s.set_tab(WorkspaceTab::Structure);
  s.set_tab(WorkspaceTab::Data);
  EXPECT_EQ(s.worker.in_flight(), 2u);
  s.wait_and_apply();
  EXPECT_EQ(s.data_generation, 3u);
  EXPECT_EQ(s.tab, WorkspaceTab::Data);
}

TEST(Session, DroppedTableStaysSelectedAndItsPageReportsTheError) {
  Session s;
  s.connections.push_back(sample_profile());
  s.connect_active();
  s.wait_and_apply();
  ASSERT_EQ(s.selected_table, (SelectedTable{"main", "albums"}));
  // Dropping a table refreshes the catalog from the query's answer but keeps the selection.
  // Browsing it then reports the engine's error in the status.
  s.run_sql("DROP TABLE albums");
  s.wait_and_apply();
  EXPECT_EQ(s.catalog[0].tables.size(), 6u) << "refreshed, the broken view still listed";
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "albums"}));
  s.set_tab(WorkspaceTab::Data);
  s.wait_and_apply();
  EXPECT_EQ(s.status, StatusLine::error("no such table: main.albums"));
}

TEST(Session, FailedConnectLeavesRunsWithoutConnection) {
  Session s;
  ConnectionProfile broken = new_profile("broken", EngineKind::SQLite);
  // The profile has no file path, so the connect job fails.
  s.add_and_connect(broken);
  s.wait_and_apply();
  EXPECT_EQ(s.status, StatusLine::error("SQLite connection has no file path"));
  EXPECT_FALSE(s.connected);
  s.run_sql("SELECT 1");  // run_sql leaves the connected check to its callers
  s.wait_and_apply();
  // The refusal appears after waiting, and running ends cleared.
  EXPECT_EQ(s.status, StatusLine::error("No live connection"));
  EXPECT_FALSE(s.running);
}

TEST(Session, AddAndConnectKeepsThePasswordOutOfTheList) {
  TempDir dir;
  Session s;
  s.connections.push_back(sample_profile());
  ConnectionProfile p = new_profile("Local file", EngineKind::SQLite);
  p.file_path = dir.file("local.db");
  p.password = "hunter2";
  // add_and_connect appends the profile, makes it active, connects it and returns the id the
  // profile already had.
  Uuid id = s.add_and_connect(p);
  s.wait_and_apply();
  EXPECT_EQ(id, p.id);
  EXPECT_EQ(s.active, 1u);
  // The stored profile carries no password; it is held only in the passwords map keyed by the
  // profile id.
  EXPECT_TRUE(s.connections[1].password.empty());
  EXPECT_EQ(s.passwords.at(id), "hunter2");
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.status, StatusLine::success("Connected to Local file"));
  // A new, empty SQLite file yields a catalog with a single empty main schema.
  EXPECT_EQ(s.catalog, (Catalog{CatalogSchema{"main", {}}}));

  // Setting an empty password removes the map entry instead of storing an empty string.
  s.set_password(id, "");
  EXPECT_FALSE(s.passwords.contains(id));
}

TEST(Session, ReplaceConnectionsKeepsOrResetsTheActiveProfile) {
  Session s = build_sample_session();
  const ConnectionProfile sample = s.connections[0];
  const ConnectionProfile shop = s.connections[2];
  s.set_password(shop.id, "secret");
  s.set_password(s.connections[1].id, "gone-soon");

  // The active profile moves to index 1; everything else stays.
  ConnectionProfile plain_sample = sample;
  plain_sample.connected = false;
  ConnectionProfile plain_shop = shop;
  // The active profile is found by id in the new list, so active follows it to index 1 and the
  // live state survives.
  s.replace_connections({plain_shop, plain_sample});
  EXPECT_EQ(s.active, 1u);
  EXPECT_TRUE(s.connected);
  EXPECT_TRUE(s.query_result);
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "albums"}));
  EXPECT_EQ(s.connections[0].password, "secret");
  // Passwords of profiles missing from the new list are discarded.
  EXPECT_EQ(s.passwords.size(), 1u) << "the analytics profile left, and its password with it";
  EXPECT_FALSE(s.connections[1].connected);

  // The active profile leaves: the first profile becomes active, nothing live is shown.
  s.replace_connections({plain_shop});
  EXPECT_EQ(s.active, 0u);
  EXPECT_FALSE(s.connected);
  EXPECT_FALSE(s.query_result || s.data_page || s.selected_table);
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_EQ(s.worker.in_flight(), 0u) << "nothing is sent";

  // An empty list leaves no active profile and no passwords.
  s.replace_connections({});
  EXPECT_TRUE(s.passwords.empty());
  EXPECT_EQ(s.active_profile(), nullptr);
}

TEST(Session, ConnectActiveWithoutProfileClearsTheCatalog) {
  Session s;
  // connect_active with no profile disconnects and clears the catalog without queueing anything.
  s.connected = true;
  s.set_catalog(catalog_of({{"main", {{"t", false}}}}));
  s.connect_active();
  EXPECT_FALSE(s.connected);
  EXPECT_TRUE(s.catalog.empty());
  EXPECT_EQ(s.worker.in_flight(), 0u);
}

TEST(Session, ReconnectDiscardsTheOldStatementsAnswer) {
  Session s;
  s.connections.push_back(sample_profile());
  s.connections.push_back(sample_profile());
  s.connect_active();
  s.wait_and_apply();
  s.run_sql("SELECT 1");
  // Switching the active profile and reconnecting clears running. The earlier SELECT 1 answer
  // names the previous profile, so it is dropped when applied.
  s.active = 1;
  s.connect_active();
  EXPECT_FALSE(s.running);
  s.wait_and_apply();
  EXPECT_FALSE(s.query_result) << "the answer names the previous profile";
  EXPECT_TRUE(s.connected);
  EXPECT_EQ(s.status, StatusLine::idle()) << "the sample connects silently";
}

}  // namespace
}  // namespace db_client
