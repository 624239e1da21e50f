/*
 * Builds the set of resources the client publishes, plus the workspace resource. build_published
 * sizes a Publisher from resource_counts, then feeds it, in order, connections, the active
 * connection's catalog, result, transaction and history, and the saved queries. Each add_* helper
 * makes a Resource with its ActionSpecs and, usually, an Entry that becomes a search document. The
 * Publisher keeps an identifier map whose keys are views into the stored identifiers, so it
 * reserves ahead and rebuilds the map whenever a list must grow. Columns are stored as
 * ColumnResource and are turned into full resources only by Published::find.
 */
#include "views/resources.h"

#include <algorithm>
#include <utility>

#include "document/actions.h"
#include "views/resource_ids.h"
#include "vorn_actions/action_address.h"

namespace db_client {

namespace {

using vorn_actions::ActionArgs;
using vorn_actions::ActionSpec;
using vorn_actions::EncodedAction;
using vorn_actions::Resource;
using vorn_actions::TextParameter;
using Op = DbClientOperation;

using vorn_actions::Execution;
using vorn_actions::ExecutionMode;
// Tracked: connect, browse, run, export, transaction statements.
constexpr Execution kStartsWork{.mode = ExecutionMode::Tracked};
// Immediate: show database, schema, query result.
constexpr Execution kMovesView{.mode = ExecutionMode::Immediate};
// Immediate and confirmed first, chosen deliberately for typed SQL.
constexpr Execution kTypedSql{
    .mode = ExecutionMode::Immediate, .confirm = true, .explicit_setting = true};

// Search data for one resource: title and detail become the search result, search_text is what is
// matched, and default_action names the action that the result's command runs.
struct Entry {
  std::string title;
  std::optional<std::string> detail;
  std::string search_text;
  std::string default_action;
};

// Wraps an encoded operation in an ActionSpec with the given execution; destructive is off unless
// asked for, so commit, rollback and the query-running actions pass true.
ActionSpec op_spec(std::string name, std::string label, const DbClientOperation& op, Execution kind,
                   bool destructive = false) {
  ActionSpec spec = ActionSpec::operation(std::move(name), std::move(label), encode(op));
  spec.execution(kind);
  if (destructive) spec.destructive();
  return spec;
}

// The typed value of a text action; a missing value yields an empty string rather than failing.
std::string text_arg(const ActionArgs& args) {
  return args.text(ActionArgs::kValueKey).value_or(std::string());
}

// Text pieces joined with one allocation: a large catalog builds several texts per column.
template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  // A fold over the parts' byte lengths lets one reserve cover the whole result; multi-byte
  // characters such as the middle dot count by their bytes.
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

inline constexpr std::string_view kColumnKind = "database.column";

// How many resources and columns the inputs publish at most, so the lists never grow while
// identifiers are looked up by views into them.
std::pair<size_t, size_t> resource_counts(const SurfaceInputs& in) {
  // An upper bound rather than an exact count: the result may be absent, other connections'
  // history entries are skipped, and duplicates drop out. Example: 2 connections, 1 saved query,
  // connected, 3 history entries, and one schema of 5 tables with 4 columns each gives 3 + 4 + 3 +
  // 6 = 16 resources and 20 columns.
  size_t n = in.session.connections.size() + in.saved_queries.size();
  size_t columns = 0;
  // Without a connection, only connections and saved queries are published, and there are no
  // columns.
  if (!in.session.connected) return {n, columns};
  n += 4 + in.session.history.size();  // database, result, transaction, history
  for (const CatalogSchema& s : in.session.catalog) {
    n += 1 + s.tables.size();
    for (const CatalogTable& t : s.tables) columns += t.columns.size();
  }
  return {n, columns};
}

// Accumulates a Published; add and add_column keep by_id in step with both lists, and take hands
// over the result, after which the publisher holds a moved-from value.
class Publisher {
 public:
  // Documents and the map get room for every resource and column, since either may carry an entry.
  explicit Publisher(std::pair<size_t, size_t> expected) {
    m_out.resources.reserve(expected.first);
    m_out.columns.reserve(expected.second);
    m_out.documents.reserve(expected.first + expected.second);
    m_out.by_id.reserve(expected.first + expected.second);
  }
  // False when the identifier was taken first (names with "/" can meet).
  bool add(Resource resource, std::optional<Entry> entry) {
    // Grows before pushing, never during, so a reallocation inside push_back cannot leave the
    // map's keys pointing into freed storage without a rebuild.
    if (m_out.resources.size() == m_out.resources.capacity()) grow(m_out.resources);
    m_out.resources.push_back(std::move(resource));
    return index(m_out.resources, false, std::move(entry));
  }
  // A column of the table added last.
  void add_column(std::string id, std::string title, Entry entry) {
    if (m_out.columns.size() == m_out.columns.capacity()) grow(m_out.columns);
    // The owning table is the resource pushed last, so this must follow a successful add of that
    // table; add_relations skips the columns when that add fails.
    m_out.columns.push_back({std::move(id), std::move(title), m_out.resources.size() - 1});
    index(m_out.columns, true, std::move(entry));
  }
  Published take() { return std::move(m_out); }

 private:
  template <class List>
  bool index(List& list, bool column, std::optional<Entry> entry) {
    // The key is a view of the identifier already stored inside the list, not a copy.
    const std::string& id = list.back().id;
    // On a duplicate, the new element is popped and the earlier holder keeps the identifier, so
    // the first resource published under a name wins.
    if (!m_out.by_id.try_emplace(id, Published::Slot{column, list.size() - 1}).second) {
      list.pop_back();
      return false;
    }
    // Resources without an entry, such as the history container, can still be reached through find
    // but do not appear in search.
    if (!entry) return true;
    // The result's command addresses this identifier with the entry's default action, so choosing
    // a connection in search runs its "connect".
    vorn_ui::SearchResult result{std::move(entry->title), std::string(SEARCH_SECTION),
                                 std::move(entry->detail),
                                 vorn_actions::action_command(id, entry->default_action)};
    m_out.documents.push_back({id, std::move(entry->search_text), std::move(result)});
    return true;
  }
  // Only when the count was short: the views into the old list are made again.
  template <class List>
  void grow(List& list) {
    // Doubles the capacity, to at least 16 slots; for example, a full list of 16 grows to 32.
    list.reserve(std::max<size_t>(16, list.size() * 2));
    // Clearing the map and rebuilding it from both lists drops the views of the moved elements,
    // which may no longer be valid, small strings in particular.
    m_out.by_id.clear();
    for (size_t i = 0; i < m_out.resources.size(); ++i)
      m_out.by_id.emplace(m_out.resources[i].id, Published::Slot{false, i});
    for (size_t i = 0; i < m_out.columns.size(); ++i)
      m_out.by_id.emplace(m_out.columns[i].id, Published::Slot{true, i});
  }

  Published m_out;
};

void add_connections(Publisher& out, const SurfaceInputs& in) {
  for (const ConnectionProfile& p : in.session.connections) {
    std::string id = p.id.to_string();
    std::string target = target_text(p);
    Resource r{"database.connection", resource_id::connection(p.id), p.name, {}};
    r.actions.push_back(op_spec("connect", "Connect", Op::Connect{id}, kStartsWork));
    // Remove and rename are offered only when the inputs allow connection changes; connect is
    // always offered.
    if (in.connection_changes_allowed) {
      r.actions.push_back(
          ActionSpec::document_action("remove", "Remove saved connection",
                                      encode(DbAction(DbAction::RemoveConnection{id})))
              .destructive());
      r.actions.push_back(ActionSpec::text_document_action(
          "rename", "Rename", std::string(DB_ACTION_TYPE),
          TextParameter{"Connection name", p.name, p.name},
          [id](const ActionArgs& args) -> vorn_actions::ActionResult<EncodedAction> {
            return encode(DbAction(DbAction::RenameConnection{id, text_arg(args)}));
          }));
    }
    // Search matches the name and the target together; the default action is connect.
    out.add(std::move(r), Entry{p.name, target, p.name + " " + target, "connect"});
  }
}

void add_relations(Publisher& out, const std::string& conn, const CatalogSchema& schema) {
  for (const CatalogTable& t : schema.tables) {
    std::string id = resource_id::relation(conn, schema.name, t.name);
    // Views and tables differ only in their kind and in the word added to the search text; both
    // browse rows.
    std::string word = t.is_view ? "View" : "Table";
    ActionSpec browse =
        op_spec("browse", "Browse rows", Op::BrowseTable{conn, schema.name, t.name}, kStartsWork);
    Resource r{t.is_view ? "database.view" : "database.table", id, t.name, {std::move(browse)}};
    // A table whose identifier was taken keeps no columns: they would browse the other one.
    if (!out.add(std::move(r), Entry{t.name, concat(schema.name, ".", t.name),
                                     concat(schema.name, " ", t.name, " ", word), "browse"}))
      continue;
    for (const ColumnInfo& c : t.columns) {
      // Columns carry no actions of their own; find lends them the table's browse when asked.
      out.add_column(
          resource_id::column(conn, schema.name, t.name, c.name), c.name,
          Entry{c.name, concat(schema.name, ".", t.name, " \u00b7 ", c.data_type),
                concat(schema.name, " ", t.name, " ", c.name, " ", c.data_type), "browse"});
    }
  }
}

void add_catalog(Publisher& out, const std::string& conn, const std::string& title,
                 const Catalog& catalog) {
  // The database resource comes first and focuses the catalog with no schema; each schema then
  // follows with its tables right after it, so the list keeps catalog order.
  Resource db{"database.database", resource_id::database(conn, title), title, {}};
  db.actions.push_back(
      op_spec("focus", "Show database", Op::FocusCatalog{conn, std::nullopt}, kMovesView));
  out.add(std::move(db), Entry{title, "Active database", title, "focus"});
  for (const CatalogSchema& s : catalog) {
    Resource r{"database.schema", resource_id::schema(conn, s.name), s.name, {}};
    r.actions.push_back(
        op_spec("focus", "Show schema", Op::FocusCatalog{conn, s.name}, kMovesView));
    out.add(std::move(r), Entry{s.name, "Schema in " + title, s.name, "focus"});
    add_relations(out, conn, s);
  }
}

void add_result(Publisher& out, const std::string& conn, const Session& session) {
  if (!session.query_result) return;
  // The generation is part of the identifier and of the show and export operations, so each new
  // result is a new resource, and an action aimed at an older one still names that older
  // generation.
  uint64_t gen = session.query_generation;
  std::string summary = result_summary(*session.query_result);
  Resource r{"database.query-result", resource_id::query_result(conn, gen), summary, {}};
  r.actions.push_back(op_spec("show", "Show query result", Op::ShowResult{conn, gen}, kMovesView));
  // Export is offered only when the statement returned rows.
  if (session.query_result->returns_rows)
    r.actions.push_back(op_spec("export_csv", "Export CSV", Op::ExportCsv{conn, gen}, kStartsWork));
  out.add(std::move(r), Entry{"Current query result", summary, "query result " + summary, "show"});
}

void add_transaction(Publisher& out, const std::string& conn) {
  Resource r{"database.transaction", resource_id::transaction(conn), "Transaction", {}};
  // Begin, commit and rollback run as plain queries on this connection; only commit and rollback
  // are marked destructive.
  r.actions.push_back(
      op_spec("begin", "Begin transaction", Op::RunQuery{conn, "BEGIN"}, kStartsWork));
  r.actions.push_back(
      op_spec("commit", "Commit transaction", Op::RunQuery{conn, "COMMIT"}, kStartsWork, true));
  r.actions.push_back(op_spec("rollback", "Roll back transaction", Op::RunQuery{conn, "ROLLBACK"},
                              kStartsWork, true));
  out.add(std::move(r),
          Entry{"Transaction", "Active database", "transaction begin commit rollback", "begin"});
}

void add_history(Publisher& out, const std::string& conn, const Session& session,
                 const Uuid& active) {
  // The history container is published without a search entry, ahead of its entries.
  out.add(
      Resource{
          "database.query-history", resource_id::query_history(conn), "Local query history", {}},
      std::nullopt);
  for (const HistoryEntry& h : session.history) {
    // History holds entries for every connection, but only the active one's are published, which
    // is one reason resource_counts is an upper bound.
    if (h.connection_id != active) continue;
    std::string gen = std::to_string(h.generation);
    std::string title = "Query " + gen + " \u00b7 " + h.summary;
    Resource r{"database.query-history-entry",
               resource_id::query_history_entry(conn, h.generation),
               title,
               {}};
    // Re-running a past statement is marked destructive, since its SQL may change data.
    r.actions.push_back(op_spec("run", "Run historical query", Op::RunHistory{conn, h.generation},
                                kStartsWork, true));
    out.add(std::move(r), Entry{title, "Local only \u2014 never shared with collaborators",
                                "query " + gen + " " + h.summary, "run"});
  }
}

void add_saved_queries(Publisher& out, const SurfaceInputs& in) {
  const ConnectionProfile* active = in.session.active_profile();
  // With no active profile, the run action is still built with an empty connection identifier;
  // saved queries are published whether or not a connection is open.
  std::string conn = active ? active->id.to_string() : std::string();
  for (const SavedQuery& q : in.saved_queries) {
    std::string id = q.id.to_string();
    Resource r{"database.saved-query", resource_id::saved_query(q.id), q.name, {}};
    r.actions.push_back(
        op_spec("run", "Run saved query", Op::RunQuery{conn, q.sql}, kStartsWork, true));
    r.actions.push_back(ActionSpec::document_action("remove", "Remove saved query",
                                                    encode(DbAction(DbAction::RemoveQuery{id})))
                            .destructive());
    out.add(std::move(r), Entry{q.name, "Collaborative saved query", q.name, "run"});
  }
}

}  // namespace

std::string database_title(const ConnectionProfile& profile) {
  return profile.database.empty() ? std::string("Connected database") : profile.database;
}

std::optional<vorn_actions::Resource> Published::find(std::string_view id) const {
  auto it = by_id.find(id);
  if (it == by_id.end()) return std::nullopt;
  // A plain resource is copied out as it was stored.
  if (!it->second.column) return resources[it->second.index];
  const ColumnResource& c = columns[it->second.index];
  // A column is rebuilt on request from its own kind, identifier and title, plus a copy of its
  // table's first action, which add_relations always makes browse.
  return Resource{std::string(kColumnKind), c.id, c.title, {resources[c.table].actions.front()}};
}

Published build_published(const SurfaceInputs& in) {
  // The counts come from the same inputs before any add, so the lists normally never grow.
  Publisher out(resource_counts(in));
  add_connections(out, in);
  const ConnectionProfile* active = in.session.active_profile();
  // The catalog, result, transaction and history need both an active profile and an open session.
  if (active && in.session.connected) {
    std::string conn = active->id.to_string();
    add_catalog(out, conn, database_title(*active), in.session.catalog);
    add_result(out, conn, in.session);
    add_transaction(out, conn);
    add_history(out, conn, in.session, active->id);
  }
  add_saved_queries(out, in);
  return out.take();
}

vorn_actions::Resource workspace_resource(const Session& session, const std::string& editor_text) {
  const ConnectionProfile* active = session.active_profile();
  // The connection is captured when the resource is built; a resource built with no active profile
  // carries an empty identifier.
  std::string conn = active ? active->id.to_string() : std::string();
  Resource r{"database.workspace", "database", "Database", {}};
  ActionSpec query = ActionSpec::text_operation(
      "query", "Run SQL", std::string(DB_OPERATION_TYPE),
      TextParameter{"SQL query", "SELECT \u2026", std::nullopt},
      [conn](const ActionArgs& args) -> vorn_actions::ActionResult<EncodedAction> {
        // The encoded query is passed through enforce_operation_type with DB_OPERATION_TYPE before
        // it is returned.
        return vorn_actions::enforce_operation_type(encode(Op(Op::RunQuery{conn, text_arg(args)})),
                                                    DB_OPERATION_TYPE);
      });
  // Typed SQL is destructive and uses the confirmed immediate execution.
  query.destructive().execution(kTypedSql);
  // While disconnected, the action stays listed but is unavailable, with the not-connected code
  // and message.
  if (!session.connected)
    query.unavailable(std::string(NOT_CONNECTED_CODE), std::string(NOT_CONNECTED_MESSAGE));
  r.actions.push_back(std::move(query));
  // Save is offered only when the editor has text; that text is copied into the lambda as it is
  // now, and each save gets a fresh random identifier.
  if (!editor_text.empty()) {
    r.actions.push_back(ActionSpec::text_document_action(
        "save_query", "Save current query", std::string(DB_ACTION_TYPE),
        TextParameter{"Query name", "Saved query", std::nullopt},
        [sql = editor_text](const ActionArgs& args) -> vorn_actions::ActionResult<EncodedAction> {
          return encode(
              DbAction(DbAction::SaveQuery{Uuid::new_v4().to_string(), text_arg(args), sql}));
        }));
  }
  return r;
}

}  // namespace db_client
