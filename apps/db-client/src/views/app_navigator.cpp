// The call sites of the navigator's panes (connections list and schema tree), the structure view
// and the new-connection form. The root decides when they draw and in which order input reaches
// them; the panes decide what a draw or a press means.
#include "views/app.h"
#include "views/structure_view.h"

namespace db_client {

using vorn_ui::DrawContext;
using vorn_ui::EventContext;
using vorn_ui::Point;

// Connections list, then the schema tree, both kept inside the navigator while it slides.
void DbClientApp::draw_navigator(DrawContext& ctx, const Palette&) {
  const Session& s = m_state.session;
  ctx.scene.push_clip(m_layout.navigator);
  sidebar.draw(ctx.scene, ctx.theme, ctx.text, m_layout.navigator, s.connections, s.active,
               s.connected);
  // A table chosen elsewhere (start-up, an action) shows as chosen in the tree too.
  if (s.selected_table && s.selected_table != m_seen_selection)
    schema_tree.remember_selection(*s.selected_table);
  m_seen_selection = s.selected_table;
  schema_tree.rect = m_layout.schema_tree;
  schema_tree.draw(ctx.scene, ctx.theme, ctx.text, s.catalog);
  ctx.scene.pop_clip();
}

void DbClientApp::draw_structure(DrawContext& ctx, const Palette&, const vorn_ui::Rect& area) {
  const Session& s = m_state.session;
  db_client::draw_structure_tab(ctx.scene, ctx.theme, ctx.text, area, s.catalog, s.selected_table);
}

void DbClientApp::draw_connection_form(DrawContext& ctx, const Palette&) {
  connection_form.draw(ctx, m_window);
}

bool DbClientApp::form_handle_event(EventContext& ctx, const vorn_ui::Event& event) {
  if (auto profile = connection_form.handle_event(ctx, event))
    m_state.add_connection(std::move(*profile));
  return ctx.consumed;
}

void DbClientApp::navigator_pointer_moved(Point p) {
  auto hovered = sidebar.hovered_row;
  sidebar.pointer_moved(p);
  schema_tree.pointer = p;
  // Hover fills live in the navigator; elsewhere a move changes nothing there.
  if (hovered != sidebar.hovered_row || m_layout.navigator.contains(p))
    m_state.redraw_requested = true;
}

bool DbClientApp::wheel_schema_tree(const vorn_ui::Wheel& wheel) {
  schema_tree.scroll_rows(SchemaTreeState::wheel_rows(wheel));
  return true;
}

// "+  New connection", the remove buttons, then the rows.
bool DbClientApp::press_sidebar(Point p) {
  auto hit = sidebar.hit_test(p);
  if (!hit) return false;
  switch (hit->kind) {
    case SidebarHit::Kind::NewConnection:
      open_connection_form();
      break;
    case SidebarHit::Kind::Remove:
      m_state.remove_connection(hit->index);
      break;
    case SidebarHit::Kind::Row: {
      const auto& list = m_state.session.connections;
      if (hit->index >= list.size()) break;
      DbClientOperation connect{DbClientOperation::Connect{list[hit->index].id.to_string()}};
      // A profile that vanished in between has nothing to report to anyone.
      (void)m_state.execute(connect);
      break;
    }
  }
  return true;
}

bool DbClientApp::press_schema_tree(EventContext& ctx, Point p) {
  auto hit = schema_tree.hit_test(p, m_state.session.catalog);
  if (!hit) return false;
  switch (hit->kind) {
    case TreeHit::Kind::ToggleSchema:
      schema_tree.toggle_schema(hit->schema);
      break;
    case TreeHit::Kind::ToggleTable:
      schema_tree.toggle_table(hit->schema, hit->table);
      break;
    case TreeHit::Kind::SelectTable:
      m_state.session.select_table(hit->schema, hit->table);
      schema_tree.remember_selection({hit->schema, hit->table});
      if (narrow()) navigator.choice = NavigatorChoice::Closed;
      break;
  }
  run_layout_pass(ctx.text);
  return true;
}

}  // namespace db_client
