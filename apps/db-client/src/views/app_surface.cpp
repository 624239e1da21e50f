// The root widget's command surface: accessibility tree, semantic actions, search providers,
// document actions from the palette and the per-frame search refresh.
#include <algorithm>

#include "document/doc.h"
#include "document/persisted_action.h"
#include "views/accessibility.h"
#include "views/app.h"
#include "views/search_provider.h"
#include "views/semantic_actions.h"

namespace db_client {

namespace {

// An aggregate that inherits from every lambda given to it and pulls in all their call operators,
// so the std::visit below runs the lambda whose parameter type matches the request's alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// Linear search by name that returns the first matching schema, or nullptr when the catalog is
// empty or holds no schema of that name. The pointer points into the catalog and stays usable only
// while the catalog is unchanged.
const CatalogSchema* find_schema(const Catalog& catalog, std::string_view name) {
  auto it = std::find_if(catalog.begin(), catalog.end(),
                         [&](const CatalogSchema& s) { return s.name == name; });
  return it == catalog.end() ? nullptr : &*it;
}

// False when the schema is missing, and also when the schema exists but has no table of that name.
bool holds_table(const Catalog& catalog, std::string_view schema, std::string_view table) {
  const CatalogSchema* s = find_schema(catalog, schema);
  return s && std::any_of(s->tables.begin(), s->tables.end(),
                          [&](const CatalogTable& t) { return t.name == table; });
}

}  // namespace

// The geometry comes from the last layout pass and the rectangles recorded at the last draw (tab
// hits, sidebar hits), so the tree describes what is on screen now.
std::optional<vorn_ui::AccessNode> DbClientApp::accessibility() const {
  AccessInputs in{m_state.session};
  const WorkspaceLayout& l = m_layout;
  AccessGeometry& g = in.geometry;
  g.window = m_window;
  g.sidebar = l.navigator;
  g.main = l.main;
  g.schema_tree = l.schema_tree;
  g.toolbar = l.query_toolbar;
  g.editor = l.editor;
  g.run_button = m_query.run_rect;
  g.snippets_button = m_query.snippets_rect;
  g.results = l.query_grid;
  g.toggle = l.toggle;
  g.tab_strip = l.tab_strip;
  // Each tab rectangle goes into the slot indexed by the tab's enum value.
  for (const TabHit& hit : m_tab_hits) g.tabs[static_cast<size_t>(hit.tab)] = hit.rect;
  navigator_geometry(g);
  in.status_text = status_text();
  in.editor_text = m_editor.text();
  in.editor_focused = m_editor.focused();
  in.editor_selection = {m_editor.selection().anchor, m_editor.selection().caret};
  in.toggle_shown = toggle_shown(narrow(), navigator.flap.reveal());
  in.navigator_open = navigator_is_open();
  if (password_prompt.open) in.form_tree = password_prompt.accessibility();
  // The form is assigned after the prompt, so when both are open the form's tree wins, matching
  // the form standing over the prompt.
  if (connection_form.open) in.form_tree = connection_form.accessibility();
  return build_accessibility(in);
}

// Rows as last drawn, cut to the navigator as it stands (nothing while it is closed).
void DbClientApp::navigator_geometry(AccessGeometry& g) const {
  // Both vectors are sized to the connection count so they can be indexed by connection. Hits
  // whose index is n or more come from a draw before a removal and are skipped.
  const size_t n = m_state.session.connections.size();
  g.connection_rows.assign(n, {});
  g.connection_removes.assign(n, {});
  // A closed navigator yields an empty rectangle, so every intersection below comes out empty.
  const Rect shown = navigator_is_open() ? m_layout.navigator : Rect{};
  for (const auto& [index, rect] : sidebar.row_hits)
    if (index < n) g.connection_rows[index] = rect.intersect(shown);
  for (const auto& [index, rect] : sidebar.remove_hits)
    if (index < n) g.connection_removes[index] = rect.intersect(shown);
  const Rect tree = m_layout.schema_tree.intersect(shown);
  for (const auto& [row, rect] : schema_tree.shown_rows()) {
    if (row.kind == TreeRow::Kind::Column) continue;
    // The key's second part is 0 for a schema row and the table index plus one for a table row, so
    // the two never collide. For example, schema 2's own row maps to {2,0} and its first table to
    // {2,1}. Column rows are skipped.
    const size_t table = row.kind == TreeRow::Kind::Table ? row.table + 1 : 0;
    Rect r = rect.intersect(tree);
    // Rows scrolled out of the tree, and every row while the navigator is closed, are left out
    // rather than stored as empty rectangles.
    if (!r.is_empty()) g.tree_rows[{row.schema, table}] = r;
  }
}

// The form is checked first, then the password prompt, then the routed requests. Each visitor
// lambda returns whether it acted, and a redraw is asked for only when one did.
bool DbClientApp::perform_semantic_action(std::string_view id,
                                          const vorn_ui::SemanticAction& action,
                                          vorn_ui::UiContext& ctx) {
  if (connection_form.open) {
    // While the form is open only its own elements are taken.
    if (!is_form_element(id)) return false;
    FormActionResult result = connection_form.semantic_action(id, action);
    if (result.outcome) m_state.add_connection(std::move(*result.outcome));
    if (result.handled) ctx.request_redraw();
    return result.handled;
  }
  // Likewise the password prompt.
  if (password_prompt.open) return prompt_semantic_action(id, action, ctx);
  auto request = route_semantic(id, action);
  if (!request) return false;
  Session& s = m_state.session;
  bool handled = std::visit(
      Overloaded{
          [&](const semantic::RemoveConnection& r) {
            // The request names a profile by id, but remove_connection takes a position, so the id
            // is turned into an index. An unknown id is left unhandled.
            auto it = std::find_if(s.connections.begin(), s.connections.end(),
                                   [&](const ConnectionProfile& p) { return p.id == r.id; });
            if (it == s.connections.end()) return false;
            m_state.remove_connection(static_cast<size_t>(it - s.connections.begin()));
            return true;
          },
          [&](const semantic::Connect& r) {
            // Counts as handled only when execute returns a value.
            return m_state.execute(DbClientOperation::Connect{r.id.to_string()}).has_value();
          },
          [&](const semantic::ToggleSchema& r) {
            // Unknown schema names are refused rather than toggled, so the tree holds no state for
            // schemas absent from the catalog.
            if (!find_schema(s.catalog, r.name)) return false;
            schema_tree.toggle_schema(r.name);
            return true;
          },
          [&](const semantic::SelectTable& r) {
            if (!holds_table(s.catalog, r.schema, r.table)) return false;
            s.select_table(r.schema, r.table);
            schema_tree.remember_selection({r.schema, r.table});
            // As with a pointer press in the tree, on a narrow window the navigator closes once a
            // table is picked.
            if (narrow()) navigator.choice = NavigatorChoice::Closed;
            return true;
          },
          [&](const semantic::NewConnection&) {
            open_connection_form();
            return true;
          },
          [&](const semantic::ToggleSidebar&) {
            navigator.toggle(narrow());
            return true;
          },
          [&](const semantic::RunQuery&) {
            // Run works as a toggle: while a statement runs, the same action cancels it.
            if (s.running) {  // the button's running state
              m_state.cancel_statement();
              return true;
            }
            run_editor_sql();
            return true;
          },
          [&](const semantic::ToggleSnippets&) {
            m_query.snippets_open = !m_query.snippets_open;
            return true;
          },
          [&](const semantic::FocusEditor&) {
            set_editor_focus(true);
            return true;
          },
          [&](const semantic::SetEditorText& r) {
            // The text is written into the document first and the editor then pulls it in. When
            // the write fails, the editor is left untouched and the action is reported as
            // unhandled.
            if (!set_editor_text(m_document.doc(), r.text)) return false;
            m_editor.pull();
            return true;
          },
          [&](const semantic::SelectEditorText& r) {
            m_editor.set_selection(r.selection.anchor, r.selection.caret);
            return true;
          },
          [&](const semantic::SetTab& r) {
            s.set_tab(r.tab);
            return true;
          },
      },
      *request);
  if (handled) ctx.request_redraw();
  return handled;
}

// One provider, built over the shared m_search index that refresh_search_catalog keeps current.
std::vector<std::unique_ptr<vorn_ui::SearchProvider>> DbClientApp::search_providers() {
  std::vector<std::unique_ptr<vorn_ui::SearchProvider>> providers;
  providers.push_back(std::make_unique<DatabaseSearchProvider>(m_search));
  return providers;
}

vorn_actions::ActionResult<void> DbClientApp::dispatch_document_action(
    const vorn_actions::EncodedAction& encoded) {
  // Only the database action type is accepted. Decode errors and the host's dispatch errors are
  // passed back to the caller unchanged, and a redraw is asked for only after a successful
  // dispatch.
  if (encoded.type_name != DB_ACTION_TYPE)
    return vorn_actions::action_error("unknown_action_type",
                                      "no document action of type \"" + encoded.type_name + "\"");
  auto action = decode_db_action(encoded.payload);
  if (!action) return vorn_actions::action_error("decode_failed", action.error());
  auto sent = m_state.host().dispatch_with_context(DB_ACTION_TYPE, PersistedDbAction(*action),
                                                   db_action_context(*action));
  if (!sent) return std::unexpected(sent.error());
  m_state.redraw_requested = true;
  return {};
}

std::vector<vorn_actions::Resource> DbClientApp::resources(
    const vorn_actions::ResourceRequest& request) {
  // Only a top-level request made for the window gets the workspace resource. A request with a
  // parent, or one without a window, gets an empty list.
  if (request.parent || !request.window) return {};
  return {workspace_resource(m_state.session, read_editor_text(m_document.doc()))};
}

// Rebuilds the search index from the session, the document's saved queries and its heads. A
// failure does not throw; it is shown on the status line and triggers a redraw.
void DbClientApp::refresh_search_catalog() {
  auto saved = load_saved_queries(m_document.doc());
  SurfaceInputs in{m_state.session, saved, !m_state.sample_workspace()};
  auto heads = vorn_ui::doc::heads_text(m_document.doc().heads());
  if (auto error = refresh_search(*m_search, in, heads)) {
    m_state.session.status = StatusLine::error(*error);
    m_state.redraw_requested = true;
  }
}

}  // namespace db_client
