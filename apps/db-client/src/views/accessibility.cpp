/*
 * Builds the accessibility tree from the session and the frame's geometry. It holds a window with
 * a navigator group (connection list, new-connection button, schema tree), a workspace group (tab
 * strip and the tab panel), and the navigator toggle when shown. Every node gets its element id
 * and its on-screen rectangle, or an empty one where the part was not laid out. at and tree_row
 * turn missing geometry into empty rectangles instead of out-of-range reads. The tree is rebuilt
 * on each call.
 */
#include "views/accessibility.h"

#include <algorithm>

#include "core/model.h"
#include "views/element_ids.h"

namespace db_client {

namespace {

using vorn_ui::AccessNode;
using vorn_ui::AccessRole;
namespace eid = element_id;

// Both arrays are indexed by WorkspaceTab's value (Query 0, Data 1, Structure 2), so their order
// must follow the enum.
constexpr const char* kTabCaptions[] = {"Query", "Data", "Structure"};
constexpr std::string_view kTabIds[] = {eid::TAB_QUERY, eid::TAB_DATA, eid::TAB_STRUCTURE};

AccessNode node(AccessRole role, std::string label, std::string_view id,
                vorn_ui::Rect bounds = {}) {
  return AccessNode(role, std::move(label)).with_id(std::string(id)).with_bounds(bounds);
}

// Past the end it gives an empty rectangle, so a geometry vector shorter than the connection list
// is tolerated.
vorn_ui::Rect at(const std::vector<vorn_ui::Rect>& rects, size_t index) {
  return index < rects.size() ? rects[index] : vorn_ui::Rect{};
}

// Each connection is a list item holding its main button and, except for the sample profile, a
// remove button. The main button reads selected only while its row is active and connected, and
// busy while a query runs on it.
AccessNode connection_item(const Session& s, const AccessGeometry& g, size_t index) {
  const ConnectionProfile& p = s.connections[index];
  bool active = index == s.active;
  const vorn_ui::Rect row = at(g.connection_rows, index);
  AccessNode main =
      node(AccessRole::Button, p.name, eid::connection(p.id), row).with_description(target_text(p));
  main.selected = active && s.connected;
  main.busy = active && s.running.has_value();
  main.focusable = true;
  AccessNode item = AccessNode(AccessRole::ListItem, "").with_id(p.id.to_string()).with_bounds(row);
  item.push_child(std::move(main));
  if (!p.is_sample) {
    AccessNode remove = node(AccessRole::Button, "Remove " + p.name, eid::connection_remove(p.id),
                             at(g.connection_removes, index));
    remove.focusable = true;
    item.push_child(std::move(remove));
  }
  return item;
}

// Every schema is reported expanded; each table's description tells a view from a table.
AccessNode schema_tree(const Session& s, const AccessGeometry& g) {
  AccessNode tree = node(AccessRole::Tree, "Schema", eid::SCHEMA_TREE, g.schema_tree);
  for (size_t si = 0; si < s.catalog.size(); ++si) {
    const CatalogSchema& schema = s.catalog[si];
    AccessNode sn = node(AccessRole::TreeItem, schema.name, eid::schema(schema.name),
                         g.tree_row(si, std::nullopt));
    sn.expanded = true;
    for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
      const CatalogTable& t = schema.tables[ti];
      sn.push_child(
          node(AccessRole::TreeItem, t.name, eid::table(schema.name, t.name), g.tree_row(si, ti))
              .with_description(t.is_view ? "View" : "Table"));
    }
    tree.push_child(std::move(sn));
  }
  return tree;
}

// The list's bounds are the union of the visible rows; empty rectangles are skipped so a hidden
// row cannot drag the union to the origin. Rows (0,40)-(200,70) and (0,70)-(200,100) give
// (0,40)-(200,100).
AccessNode navigator(const AccessInputs& in) {
  const Session& s = in.session;
  vorn_ui::Rect rows;
  for (const vorn_ui::Rect& r : in.geometry.connection_rows)
    if (!r.is_empty())
      rows = rows.is_empty() ? r
                             : vorn_ui::Rect{std::min(rows.x0, r.x0), std::min(rows.y0, r.y0),
                                             std::max(rows.x1, r.x1), std::max(rows.y1, r.y1)};
  AccessNode list = node(AccessRole::List, "Connections", eid::CONNECTIONS, rows);
  for (size_t i = 0; i < s.connections.size(); ++i)
    list.push_child(connection_item(s, in.geometry, i));
  AccessNode add =
      node(AccessRole::Button, "New connection", eid::NEW_CONNECTION, in.geometry.new_connection)
          .with_description("Shortcut: Control N");
  add.focusable = true;
  return node(AccessRole::Group, "Database navigator", eid::SIDEBAR, in.geometry.sidebar)
      .with_children({std::move(list), std::move(add), schema_tree(s, in.geometry)});
}

// The run button is disabled while not connected. The results node appears only once a query
// result exists, with the same summary as its value. The panel's label follows the selected tab.
AccessNode tab_panel(const AccessInputs& in) {
  const Session& s = in.session;
  const AccessGeometry& g = in.geometry;
  // While a statement runs the same button cancels it.
  const bool running = s.running.has_value();
  AccessNode run = node(AccessRole::Button, running ? "Cancel query" : "Run query", eid::QUERY_RUN,
                        g.run_button)
                       .with_description(running ? "Cancels the running statement"
                                                 : "Shortcut: Control Enter");
  run.disabled = !s.connected;
  run.busy = running;
  run.focusable = true;
  AccessNode snippets =
      node(AccessRole::Button, "SQL snippets", eid::QUERY_SNIPPETS, g.snippets_button);
  snippets.focusable = true;
  AccessNode toolbar = node(AccessRole::Toolbar, "Query tools", eid::QUERY_TOOLBAR, g.toolbar)
                           .with_children({std::move(run), std::move(snippets)});
  AccessNode editor = node(AccessRole::TextEditor, "SQL query", eid::EDITOR_SQL, g.editor)
                          .with_value(in.editor_text);
  editor.focused = in.editor_focused;
  editor.text_selection = in.editor_selection;
  editor.focusable = true;
  AccessNode panel =
      node(AccessRole::TabPanel, kTabCaptions[static_cast<size_t>(s.tab)], eid::TAB_PANEL)
          .with_children({std::move(toolbar), std::move(editor)});
  if (s.query_result)
    panel.push_child(node(AccessRole::Table, "Query results", eid::QUERY_RESULTS, g.results)
                         .with_value(result_summary(*s.query_result)));
  panel.push_child(node(AccessRole::Status, in.status_text, eid::STATUS, g.status));
  return panel;
}

// Exactly one tab is marked selected: the one whose index equals session.tab.
AccessNode workspace(const AccessInputs& in) {
  AccessNode tabs = node(AccessRole::TabList, "Workspace views", eid::TABS, in.geometry.tab_strip);
  for (size_t i = 0; i < 3; ++i) {
    AccessNode tab = node(AccessRole::Tab, kTabCaptions[i], kTabIds[i], in.geometry.tabs[i]);
    tab.selected = static_cast<size_t>(in.session.tab) == i;
    tab.focusable = true;
    tabs.push_child(std::move(tab));
  }
  return node(AccessRole::Group, "Database workspace", eid::WORKSPACE, in.geometry.main)
      .with_children({std::move(tabs), tab_panel(in)});
}

}  // namespace

// Table indexes are stored plus one so that 0 can stand for the schema row: table 0 of schema 2
// looks up (2, 1), the schema row (2, 0). A row not shown gives an empty rectangle.
vorn_ui::Rect AccessGeometry::tree_row(size_t schema, std::optional<size_t> table) const {
  auto it = tree_rows.find({schema, table ? *table + 1 : 0});
  return it == tree_rows.end() ? vorn_ui::Rect{} : it->second;
}

// An open form replaces the whole tree. With no connections nothing is returned, so the empty
// state speaks alone. The toggle is appended after navigator and workspace.
std::optional<AccessNode> build_accessibility(const AccessInputs& in) {
  if (in.form_tree) return in.form_tree;
  if (in.session.connections.empty()) return std::nullopt;
  AccessNode root = AccessNode(AccessRole::Window, "Database Client")
                        .with_description("Collaborative database connections and SQL workspace")
                        .with_bounds(in.geometry.window)
                        .with_children({navigator(in), workspace(in)});
  if (in.toggle_shown) {
    AccessNode toggle = node(AccessRole::ToggleButton, "Toggle database navigator",
                             eid::SIDEBAR_TOGGLE, in.geometry.toggle);
    toggle.pressed = in.navigator_open;
    toggle.focusable = true;
    root.push_child(std::move(toggle));
  }
  return root;
}

}  // namespace db_client
