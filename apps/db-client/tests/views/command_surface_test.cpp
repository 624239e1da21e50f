// The command surface without a window: published resources and their search entries, the
// fingerprinted refresh, the "Database" provider, semantic-action routing and the accessibility
// tree, against a real sample session.
#include <gtest/gtest.h>

#include <set>

#include "document/actions.h"
#include "views/accessibility.h"
#include "views/element_ids.h"
#include "views/resources.h"
#include "views/search_provider.h"
#include "views/search_refresh.h"
#include "views/semantic_actions.h"

namespace db_client {
namespace {

using vorn_actions::ActionAddress;
using vorn_actions::ActionArgs;
using vorn_actions::Resource;

// Looks up a published resource by its exact identifier string.
std::optional<Resource> find(const Published& p, std::string_view id) { return p.find(id); }

// Names in published order; the tests compare the order as well as the set.
std::vector<std::string> action_names(const Resource& r) {
  std::vector<std::string> names;
  for (const auto& a : r.actions) names.push_back(a.name());
  return names;
}

// Runs the action's own encoding with the given arguments, checks that the payload type is the
// operation type, and decodes the result. This covers the full path from action to operation.
DbClientOperation decode_op(const vorn_actions::ActionSpec& spec, const ActionArgs& args = {}) {
  auto payload = spec.encode(args);
  EXPECT_TRUE(payload) << (payload ? "" : payload.error().message);
  EXPECT_EQ(payload->type_name, "db_client.operation");
  auto op = decode_db_client_operation(payload->payload);
  EXPECT_TRUE(op);
  return *op;
}

// A catalog table with only a name and no columns, enough to publish a relation resource.
CatalogTable named_table(std::string name) {
  CatalogTable t;
  t.name = std::move(name);
  return t;
}

// Each test gets a freshly built sample session and no saved queries.
class SampleSurface : public ::testing::Test {
 protected:
  Session session = build_sample_session();
  std::vector<SavedQuery> saved;
  // The active profile's id string, which appears in most resource identifiers.
  std::string conn = session.active_profile()->id.to_string();
  // Connection changes default to disallowed, which is how connection resources offer only
  // connect.
  SurfaceInputs inputs(bool changes_allowed = false) { return {session, saved, changes_allowed}; }
};

TEST_F(SampleSurface, ResourcesActionsAndEntriesAsTabled) {
  SavedQuery q{"Top customers", "SELECT 1", Uuid::new_v4()};
  saved.push_back(q);
  Published p = build_published(inputs());

  struct Row {
    std::string id, kind, title;
    std::vector<std::string> actions;
  };
  // The query generation appears in identifiers as decimal text, for both the result and its
  // history entry.
  const std::string gen = std::to_string(session.query_generation);
  const std::string title = database_title(*session.active_profile());
  const std::string summary = result_summary(*session.query_result);
  // Identifiers join the kind, the connection id and the catalog path with slashes; for example,
  // the column total of invoices in schema main is "column/<conn>/main/invoices/total". Saved
  // queries instead use "saved-query:" plus their uuid, with no connection part.
  const Row rows[] = {
      {"database/" + conn + "/" + title, "database.database", title, {"focus"}},
      {"schema/" + conn + "/main", "database.schema", "main", {"focus"}},
      {"relation/" + conn + "/main/invoices", "database.table", "invoices", {"browse"}},
      {"column/" + conn + "/main/invoices/total", "database.column", "total", {"browse"}},
      {"query-result/" + conn + "/" + gen,
       "database.query-result",
       summary,
       {"show", "export_csv"}},
      {"transaction/" + conn,
       "database.transaction",
       "Transaction",
       {"begin", "commit", "rollback"}},
      {"query-history/" + conn, "database.query-history", "Local query history", {}},
      {"query-history-entry/" + conn + "/" + gen,
       "database.query-history-entry",
       "Query " + gen + " \u00b7 " + summary,
       {"run"}},
      {"saved-query:" + q.id.to_string(),
       "database.saved-query",
       "Top customers",
       {"run", "remove"}},
  };
  // Each row is checked for presence, kind, title and ordered action names, with the identifier in
  // every failure message.
  for (const Row& row : rows) {
    auto r = find(p, row.id);
    ASSERT_TRUE(r) << row.id;
    EXPECT_EQ(r->kind, row.kind) << row.id;
    EXPECT_EQ(r->title, row.title) << row.id;
    EXPECT_EQ(action_names(*r), row.actions) << row.id;
  }
  // Kinds and destructive marks.
  auto tx = find(p, "transaction/" + conn);
  // Begin runs as a tracked operation and is not destructive, while commit and rollback are both
  // marked destructive.
  EXPECT_EQ(tx->actions[0].execution_setting()->mode, vorn_actions::ExecutionMode::Tracked);
  EXPECT_FALSE(tx->actions[0].is_destructive());
  EXPECT_TRUE(tx->actions[1].is_destructive() && tx->actions[2].is_destructive());
  EXPECT_EQ(tx->actions[2].label(), "Roll back transaction");
  EXPECT_EQ(decode_op(tx->actions[1]),
            DbClientOperation(DbClientOperation::RunQuery{conn, "COMMIT"}));
  auto schema = find(p, "schema/" + conn + "/main");
  EXPECT_EQ(schema->actions[0].execution_setting()->mode, vorn_actions::ExecutionMode::Immediate);
  EXPECT_EQ(decode_op(schema->actions[0]),
            DbClientOperation(DbClientOperation::FocusCatalog{conn, "main"}));
  auto saved_r = find(p, "saved-query:" + q.id.to_string());
  // Running a saved query is marked destructive, like the workspace's Run SQL.
  EXPECT_TRUE(saved_r->actions[0].is_destructive());
  EXPECT_FALSE(saved_r->actions[1].execution_setting().has_value());  // a document action

  // Search entries: connections first, the history resource has none, saved queries last.
  ASSERT_FALSE(p.documents.empty());
  // Saved queries come last among the search entries.
  EXPECT_EQ(p.documents.back().id, "saved-query:" + q.id.to_string());
  std::set<std::string> with_entry;
  for (const auto& d : p.documents) {
    with_entry.insert(d.id);
    EXPECT_EQ(d.result.section, "Database");
    // Every search entry sits in the Database section and its action address points back to its
    // own resource.
    EXPECT_EQ(d.result.action_address()->resource_id, d.id);
  }
  EXPECT_FALSE(with_entry.count("query-history/" + conn));
  // Assumes the identifier has an entry; each use below names one published above.
  auto doc_of = [&](std::string_view id) {
    return *std::find_if(p.documents.begin(), p.documents.end(),
                         [&](const auto& d) { return d.id == id; });
  };
  auto column = doc_of("column/" + conn + "/main/invoices/total");
  EXPECT_EQ(column.result.title, "total");
  std::string total_type;
  for (const auto& t : session.catalog[0].tables)
    for (const auto& c : t.columns)
      if (t.name == "invoices" && c.name == "total") total_type = c.data_type;
  // A column's detail is "schema.table · type" and its search text is the same parts separated by
  // spaces, so the type is searchable.
  EXPECT_EQ(*column.result.detail, "main.invoices \u00b7 " + total_type);
  EXPECT_EQ(column.search_text, "main invoices total " + total_type);
  auto table = doc_of("relation/" + conn + "/main/invoices");
  EXPECT_EQ(*table.result.detail, "main.invoices");
  EXPECT_EQ(table.search_text, "main invoices Table");
  // A table entry's command is a fixed prefix followed by the encoded address of the table's
  // browse action.
  EXPECT_EQ(table.result.command, ("\x01"
                                   "action\x1f" +
                                   ActionAddress{table.id, "browse"}.encode()));
  auto tx_doc = doc_of("transaction/" + conn);
  EXPECT_EQ(tx_doc.search_text, "transaction begin commit rollback");
  EXPECT_EQ(*tx_doc.result.detail, "Active database");
  auto history = doc_of("query-history-entry/" + conn + "/" + gen);
  EXPECT_EQ(*history.result.detail, "Local only \u2014 never shared with collaborators");
  // History entries are searchable by the word query, the generation and the result summary.
  EXPECT_EQ(history.search_text, "query " + gen + " " + summary);
}

TEST_F(SampleSurface, ConnectionsOfferChangesOnlyOutsideTheSample) {
  // Runs the same checks with connection changes disallowed and then allowed.
  for (bool allowed : {false, true}) {
    Published p = build_published(inputs(allowed));
    for (const ConnectionProfile& c : session.connections) {
      auto r = find(p, "connection:" + c.id.to_string());
      ASSERT_TRUE(r);
      auto expected = allowed ? std::vector<std::string>{"connect", "remove", "rename"}
                              : std::vector<std::string>{"connect"};
      EXPECT_EQ(action_names(*r), expected);
      // The remaining checks concern remove and rename, which exist only when changes are allowed.
      if (!allowed) continue;
      EXPECT_TRUE(r->actions[1].is_destructive());
      const auto& rename = r->actions[2];
      EXPECT_EQ(rename.parameter()->label, "Connection name");
      EXPECT_EQ(rename.parameter()->initial_value, c.name);
      // Rename encodes to a document action (DbAction) carrying the connection id and the new
      // name, not to an operation.
      auto payload = rename.encode(ActionArgs::with_value("Renamed"));
      ASSERT_TRUE(payload);
      EXPECT_EQ(*decode_db_action(payload->payload),
                DbAction(DbAction::RenameConnection{c.id.to_string(), "Renamed"}));
    }
  }
}

TEST_F(SampleSurface, NamesWithSlashesDotsSpacesAndQuotes) {
  // Both tables map to the same relation identifier: "sales/eu" plus "a.b…" and "sales" plus
  // "eu/a.b…" both give "sales/eu/a.b \"c\" 'd'".
  session.catalog.push_back(CatalogSchema{"sales/eu", {named_table("a.b \"c\" 'd'")}});
  session.catalog.push_back(CatalogSchema{"sales", {named_table("eu/a.b \"c\" 'd'")}});
  Published p = build_published(inputs());
  EXPECT_TRUE(find(p, "schema/" + conn + "/sales/eu"));  // the slash is kept as it is
  EXPECT_TRUE(find(p, "relation/" + conn + "/sales/eu/a.b \"c\" 'd'"));
  // Both tables meet in one resource identifier; the first keeps it and publishing still works.
  std::set<std::string> ids;
  // No two search entries share an identifier, so the collision above does not produce a
  // duplicate.
  for (const auto& d : p.documents) EXPECT_TRUE(ids.insert(d.id).second) << d.id;
  SearchState state;
  // A refresh that publishes returns nullopt, even with the colliding identifiers.
  EXPECT_EQ(refresh_search(state, inputs(), "h"), std::nullopt);

  // Element identifiers keep the two tables apart.
  EXPECT_NE(element_id::table("sales/eu", "a.b \"c\" 'd'"),
            element_id::table("sales", "eu/a.b \"c\" 'd'"));
  // Schema and table are joined by a NUL byte: "db.table:" (9) + "main" (4) + NUL (1) + "albums"
  // (6) = 20 characters. The length is passed explicitly because a plain C string would stop at
  // the NUL.
  EXPECT_EQ(element_id::table("main", "albums"), std::string("db.table:main\0albums", 20));
  // Routing splits at the NUL, so the slash stays inside the table name rather than ending the
  // schema.
  auto routed = route_semantic(element_id::table("sales", "eu/a.b \"c\" 'd'"), {});
  ASSERT_TRUE(routed);
  auto* select = std::get_if<semantic::SelectTable>(&*routed);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->schema, "sales");
  EXPECT_EQ(select->table, "eu/a.b \"c\" 'd'");
}

TEST_F(SampleSurface, WorkspaceResource) {
  // The second argument is the editor text; the save_query action stores it as the query's SQL.
  Resource w = workspace_resource(session, "SELECT 2");
  EXPECT_EQ(w.kind, "database.workspace");
  EXPECT_EQ(w.id, "database");
  EXPECT_EQ(w.title, "Database");
  ASSERT_EQ(action_names(w), (std::vector<std::string>{"query", "save_query"}));
  const auto& query = w.actions[0];
  EXPECT_EQ(query.label(), "Run SQL");
  EXPECT_TRUE(query.is_destructive());
  // The execution setting is compared field by field against the expected mode and both flags.
  EXPECT_EQ(*query.execution_setting(),
            (vorn_actions::Execution{vorn_actions::ExecutionMode::Immediate, true, true}));
  EXPECT_EQ(query.parameter()->label, "SQL query");
  EXPECT_EQ(decode_op(query, ActionArgs::with_value("SELECT 9")),
            DbClientOperation(DbClientOperation::RunQuery{conn, "SELECT 9"}));
  // With no argument, the query encodes with empty SQL and is not rejected.
  EXPECT_EQ(decode_op(query), DbClientOperation(DbClientOperation::RunQuery{conn, ""}));
  const auto& save = w.actions[1];
  EXPECT_EQ(save.parameter()->label, "Query name");
  EXPECT_EQ(save.parameter()->placeholder, "Saved query");
  // The "Mine" argument becomes the name, while the SQL comes from the text passed to
  // workspace_resource, with a fresh uuid as id.
  auto payload = save.encode(ActionArgs::with_value("Mine"));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->type_name, "db_client.action");
  auto action = decode_db_action(payload->payload);
  auto* sq = std::get_if<DbAction::SaveQuery>(&action->value);
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->name, "Mine");
  EXPECT_EQ(sq->sql, "SELECT 2");
  EXPECT_TRUE(Uuid::parse(sq->id));

  // Empty editor text leaves nothing to save, so save_query is not offered.
  EXPECT_EQ(action_names(workspace_resource(session, "")), std::vector<std::string>{"query"});
  session.connected = false;
  // While disconnected, the query action is still published but its encoding fails with a
  // not_connected error.
  auto refused = workspace_resource(session, "x").actions[0].encode(ActionArgs::with_value("S"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "not_connected");
  EXPECT_EQ(refused.error().message, "Open a saved connection before running SQL");
}

TEST_F(SampleSurface, SavedQueryRunWithoutActiveConnectionCarriesEmptyId) {
  saved.push_back({"q", "SELECT 1", Uuid::new_v4()});
  // One past the last index, so no profile is active and saved-query runs carry an empty
  // connection id.
  session.active = session.connections.size();
  session.connected = false;
  Published p = build_published(inputs());
  auto r = find(p, "saved-query:" + saved[0].id.to_string());
  ASSERT_TRUE(r);
  EXPECT_EQ(decode_op(r->actions[0]),
            DbClientOperation(DbClientOperation::RunQuery{"", "SELECT 1"}));
  // Only connections and saved queries while disconnected.
  EXPECT_EQ(p.size(), session.connections.size() + 1);
}

TEST_F(SampleSurface, RefreshPublishesOnlyWhenSomethingChanged) {
  SearchState state;
  // A no-op deleter lets the provider share the stack-owned state, so it reads exactly what
  // refresh_search writes.
  DatabaseSearchProvider provider(std::shared_ptr<SearchState>(&state, [](SearchState*) {}));
  EXPECT_EQ(provider.stats(), std::nullopt);  // before the first refresh
  EXPECT_TRUE(provider.query("inv").empty());
  EXPECT_TRUE(provider.query_page("inv", "", 10)->results.empty());
  EXPECT_FALSE(provider.cursor_is_current("x"));

  // The first refresh publishes generation 1 and names the provider "Database".
  EXPECT_EQ(refresh_search(state, inputs(), "h1"), std::nullopt);
  EXPECT_EQ(provider.stats()->generation, 1u);
  EXPECT_EQ(provider.stats()->name, "Database");
  EXPECT_EQ(refresh_search(state, inputs(), "h1"), std::nullopt);
  EXPECT_EQ(provider.stats()->generation, 1u);  // unchanged: published once

  // Each change must advance the published generation by exactly one; heads defaults to "h1"
  // unless a case overrides it.
  struct Change {
    const char* what;
    std::function<void()> apply;
    std::string heads = "h1";
  } changes[] = {
      {"heads", [] {}, "h2"},
      {"connected", [&] { session.connected = false; }},
      {"column type", [&] { session.catalog[0].tables[0].columns[0].data_type += "X"; }},
      {"saved query",
       [&] {
         saved.push_back({"n", "s", Uuid::new_v4()});
       }},
      {"history", [&] { session.history.clear(); }},
  };
  // Starts at the generation published by the first refresh above.
  uint64_t generation = 1;
  for (auto& c : changes) {
    // Changes accumulate: each case is applied on top of the previous ones before the refresh.
    c.apply();
    EXPECT_EQ(refresh_search(state, inputs(), c.heads), std::nullopt);
    EXPECT_EQ(provider.stats()->generation, ++generation) << c.what;
  }
  // Allowing connection changes alters the connection actions, which counts as a change of its
  // own.
  EXPECT_EQ(refresh_search(state, inputs(true), "h1"), std::nullopt);
  EXPECT_EQ(provider.stats()->generation, ++generation) << "connection changes allowed";
}

TEST_F(SampleSurface, ProviderQueriesCapsAndResolves) {
  // 300 extra tables push the matches for "wide" past the provider's cap.
  for (int i = 0; i < 300; ++i)
    session.catalog[0].tables.push_back(named_table("wide_" + std::to_string(i)));
  SearchState state;
  auto shared = std::shared_ptr<SearchState>(&state, [](SearchState*) {});
  DatabaseSearchProvider provider(shared);
  ASSERT_EQ(refresh_search(state, inputs(), "h"), std::nullopt);
  EXPECT_EQ(provider.name(), "Database");
  // Results are capped at 256 whether the limit is 1000 or the default; a smaller limit such as 3
  // is honoured.
  EXPECT_EQ(provider.query("wide", 1000).size(), 256u);
  EXPECT_EQ(provider.query("wide").size(), 256u);
  EXPECT_EQ(provider.query("wide", 3).size(), 3u);
  // A page is capped the same way and carries a next cursor that stays current until the next
  // publish.
  auto page = provider.query_page("wide", "", 1000);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->results.size(), 256u);
  ASSERT_TRUE(page->next_cursor);
  EXPECT_TRUE(provider.cursor_is_current(*page->next_cursor));

  auto inv = provider.query("inv");
  // The table and its columns, by prefix.
  auto invoices = std::find_if(inv.begin(), inv.end(), [](const auto& r) {
    return r.title == "invoices" && r.detail == "main.invoices";
  });
  EXPECT_NE(invoices, inv.end());
  EXPECT_GE(
      std::count_if(inv.begin(), inv.end(),
                    [](const auto& r) { return r.detail->starts_with("main.invoices \u00b7 "); }),
      4);

  std::string column = "column/" + conn + "/main/invoices/total";
  // Resolving a resource id together with an action name returns the resource, whose browse action
  // decodes to BrowseTable on the column's table.
  auto resolved = provider.resolve({column, "browse"});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->id, column);
  EXPECT_EQ(decode_op(*resolved->find_action("browse")),
            DbClientOperation(DbClientOperation::BrowseTable{conn, "main", "invoices"}));
  // Resolution fails when the resource lacks the named action.
  EXPECT_FALSE(provider.resolve({column, "rename"}));
  EXPECT_FALSE(provider.resolve({"connection:" + conn, "rename"}));  // the sample offers connect
  EXPECT_TRUE(provider.resolve({"connection:" + conn, "connect"}));
  // An identifier that matches no published resource does not resolve.
  EXPECT_FALSE(provider.resolve({"relation/nowhere", "browse"}));
}

TEST(SemanticRouting, IdentifiersAndKinds) {
  using vorn_ui::ActionKind;
  // A random uuid is enough, since routing only parses the identifier and needs no session.
  const Uuid id = Uuid::new_v4();
  const std::string u = id.to_string();
  struct Case {
    std::string element;
    ActionKind kind;
    bool handled;
  } cases[] = {
      {"db.sidebar.toggle", ActionKind::Activate, true},
      {"db.sidebar.toggle", ActionKind::Focus, false},
      {"db.sidebar.toggle", ActionKind::Toggle, true},
      {"db.connection:" + u, ActionKind::Focus, true},
      {"db.connection:" + u, ActionKind::Toggle, false},
      {"db.connection:not-a-uuid", ActionKind::Activate, false},
      {"db.connection.remove:" + u, ActionKind::Activate, true},
      {"db.connection.remove:" + u, ActionKind::Focus, false},
      {"db.schema:main", ActionKind::Activate, true},
      {"db.schema:main", ActionKind::Focus, false},
      {"db.table:mainalbums", ActionKind::Activate, false},  // no separator
      {std::string("db.table:main\0albums", 20), ActionKind::Focus, true},
      {"db.new-connection", ActionKind::Focus, true},
      {"db.query.run", ActionKind::Activate, true},
      {"db.query.run", ActionKind::Focus, false},
      {"db.query.snippets", ActionKind::Activate, true},
      {"db.editor.sql", ActionKind::Focus, true},
      {"db.editor.sql", ActionKind::SetValue, true},
      {"db.editor.sql", ActionKind::SetSelection, true},
      {"db.query.run", ActionKind::SetSelection, false},
      {"db.editor.sql", ActionKind::Toggle, false},
      {"db.tab:data", ActionKind::Activate, true},
      {"db.tab:data", ActionKind::Toggle, false},
      {"db.status", ActionKind::Activate, false},
      {"db.connections", ActionKind::Activate, false},
  };
  // Each element accepts only certain action kinds; the element and kind name are streamed into
  // any failure.
  for (const Case& c : cases)
    EXPECT_EQ(route_semantic(c.element, {c.kind, {}}).has_value(), c.handled)
        << c.element << " " << vorn_ui::action_kind_name(c.kind);
  // SetValue on the SQL editor carries its text into the routed SetEditorText.
  auto text = route_semantic("db.editor.sql", {ActionKind::SetValue, "SELECT 3"});
  EXPECT_EQ(std::get<semantic::SetEditorText>(*text).text, "SELECT 3");
  // The connection suffix is parsed back into the same Uuid; a suffix that is not a uuid does not
  // route.
  EXPECT_EQ(std::get<semantic::Connect>(*route_semantic("db.connection:" + u, {})).id, id);
  EXPECT_EQ(std::get<semantic::SetTab>(*route_semantic("db.tab:structure", {})).tab,
            WorkspaceTab::Structure);
  // Modal elements belong to the connection form, while the new-connection button does not.
  EXPECT_TRUE(is_form_element("db.modal.save"));
  EXPECT_FALSE(is_form_element("db.new-connection"));
}

TEST_F(SampleSurface, AccessibilityTree) {
  using vorn_ui::AccessRole;
  // The tree is built from the session plus view-side inputs: status, editor text, focus, geometry
  // and navigator state.
  AccessInputs in{session};
  in.status_text = "3 rows";
  in.editor_text = "SELECT 1";
  in.editor_focused = true;
  in.geometry.window = {0, 0, 1280, 800};
  auto tree = build_accessibility(in);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->role, AccessRole::Window);
  EXPECT_EQ(tree->description, "Collaborative database connections and SQL workspace");
  EXPECT_EQ(tree->bounds, (vorn_ui::Rect{0, 0, 1280, 800}));
  ASSERT_EQ(tree->children.size(), 2u);  // no toggle on a wide, open window
  EXPECT_EQ(tree->children[0].identifier, "db.sidebar");
  EXPECT_EQ(tree->children[1].identifier, "db.workspace");

  const auto* list = tree->find("db.connections");
  ASSERT_EQ(list->children.size(), session.connections.size());
  // session.active indexes connections, so this is the active profile the tree marks as selected.
  const ConnectionProfile& sample = session.connections[session.active];
  const auto* main = tree->find("db.connection:" + sample.id.to_string());
  EXPECT_EQ(main->label, sample.name);
  EXPECT_EQ(main->description, target_text(sample));
  EXPECT_TRUE(main->selected);
  EXPECT_FALSE(main->busy);
  // The sample connection gets no remove node; each other connection gets one labelled "Remove
  // <name>".
  EXPECT_EQ(tree->find("db.connection.remove:" + sample.id.to_string()), nullptr);
  for (const auto& c : session.connections) {
    if (c.is_sample) continue;
    EXPECT_EQ(tree->find("db.connection.remove:" + c.id.to_string())->label, "Remove " + c.name);
  }
  const auto* table = tree->find(element_id::table("main", "invoices"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role, AccessRole::TreeItem);
  EXPECT_EQ(table->description, "Table");
  // Schema main is expanded and the query tab is selected, whose panel is labelled "Query".
  EXPECT_TRUE(tree->find("db.schema:main")->expanded);
  EXPECT_TRUE(tree->find("db.tab:query")->selected);
  EXPECT_EQ(tree->find("db.tab-panel")->label, "Query");
  const auto* run = tree->find("db.query.run");
  EXPECT_EQ(run->label, "Run query");
  EXPECT_EQ(run->description, "Shortcut: Control Enter");
  EXPECT_FALSE(run->disabled);
  const auto* editor = tree->find("db.editor.sql");
  EXPECT_EQ(editor->role, AccessRole::TextEditor);
  EXPECT_EQ(editor->value, "SELECT 1");
  EXPECT_TRUE(editor->focused);
  // The results node's value is the summary of the current result.
  EXPECT_EQ(tree->find("db.query-results")->value, result_summary(*session.query_result));
  EXPECT_EQ(tree->find("db.status")->label, "3 rows");

  // Disconnected: Run disabled though the editor still takes text; no result, no results node.
  session.connected = false;
  session.query_result.reset();
  // With the toggle shown and the navigator closed, the toggle node appears and is not pressed.
  in.toggle_shown = true;
  in.navigator_open = false;
  tree = build_accessibility(in);
  EXPECT_TRUE(tree->find("db.query.run")->disabled);
  EXPECT_FALSE(tree->find("db.connection:" + sample.id.to_string())->selected);
  EXPECT_EQ(tree->find("db.query-results"), nullptr);
  EXPECT_NE(tree->find("db.status"), nullptr);
  const auto* toggle = tree->find("db.sidebar.toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->role, AccessRole::ToggleButton);
  EXPECT_FALSE(toggle->pressed);

  // Running: the Run button turns into the statement's cancel; the active connection busy.
  session.connected = true;
  // A running query on the sample connection turns Run into an enabled, busy cancel button and
  // marks that connection busy.
  session.running = QueryKey{sample.id, 9};
  tree = build_accessibility(in);
  EXPECT_FALSE(tree->find("db.query.run")->disabled);
  EXPECT_TRUE(tree->find("db.query.run")->busy);
  EXPECT_EQ(tree->find("db.query.run")->label, "Cancel query");
  EXPECT_TRUE(tree->find("db.connection:" + sample.id.to_string())->busy);

  // The form's tree replaces the workspace's; no saved connection: no node of the root's own.
  in.form_tree = vorn_ui::AccessNode(AccessRole::Dialog, "New database connection");
  EXPECT_EQ(build_accessibility(in)->label, "New database connection");
  EXPECT_EQ(build_accessibility(in)->find("db.workspace"), nullptr);
  in.form_tree.reset();
  session.connections.clear();
  // With no connections the tree is nullopt and the root gives no accessibility node of its own.
  EXPECT_EQ(build_accessibility(in), std::nullopt);
}

}  // namespace
}  // namespace db_client
