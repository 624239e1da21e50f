// The one call site of each pane module. The root decides when a pane draws and in which order
// input reaches it; what the pane does with it lives in the pane's own files. A pane not built
// yet keeps the neutral answer here (draws its ground, consumes nothing).
#include "views/app.h"

namespace db_client {

using vorn_ui::DrawContext;
using vorn_ui::EventContext;
using vorn_ui::Point;
using vorn_ui::Rect;

// ---- drawing ----

void DbClientApp::panes_before_draw(DrawContext& ctx) {
  const Session& s = m_state.session;
  m_query_grid.rect = m_layout.query_grid;
  m_data_grid.rect = m_layout.data_grid;
  m_query_grid.refresh_metrics(ctx.text);
  m_data_grid.refresh_metrics(ctx.text);
  m_query_grid.sync(s.query_result, s.query_generation, ctx.text);
  m_data_grid.sync(s.data_page, s.data_generation, ctx.text);
}

// ---- layout ----

void DbClientApp::place_query_panes() {
  m_query.place(m_layout.editor, m_layout.divider, m_layout.main);
}

std::optional<double> DbClientApp::manual_editor_height() const {
  return m_query.requested_height();
}

// Query tab: toolbar, editor, divider, results header, query grid, snippets menu.
void DbClientApp::draw_query_tab(DrawContext& ctx, const Palette&) {
  QueryTabFrame frame{m_layout.query_toolbar, m_layout.results_header, m_layout.main.x0,
                      m_state.pending_confirmation.has_value()};
  m_query.draw(ctx, frame, m_state.session, m_query_grid);
}

void DbClientApp::draw_data_grid(DrawContext& ctx, const Palette&) {
  if (m_state.session.data_page)
    m_data_grid.draw(ctx.scene, ctx.theme, ctx.text, *m_state.session.data_page);
}

void DbClientApp::draw_resize_menu(DrawContext& ctx) { m_query.resize_menu.draw(ctx); }

// ---- input ----

bool DbClientApp::resize_menu_open() const { return m_query.resize_menu.is_open(); }

bool DbClientApp::resize_menu_handle_event(EventContext& ctx, const vorn_ui::Event& event) {
  return m_query.route_to_resize_menu(ctx, event);
}

// Run-button hover, the hovered connection row, the visible grid's hovered row.
void DbClientApp::panes_pointer_moved(Point p) {
  if (m_query.hover(p)) m_state.redraw_requested = true;
  const Session& s = m_state.session;
  if (on_query_tab() && s.query_result && m_query_grid.hover(p, s.query_result->rows.size()))
    m_state.redraw_requested = true;
  if (s.tab == WorkspaceTab::Data && s.data_page && m_data_grid.hover(p, s.data_page->rows.size()))
    m_state.redraw_requested = true;
}

bool DbClientApp::divider_dragging() const { return m_query.drag.active; }

void DbClientApp::divider_drag_to(Point p) {
  if (m_query.drag_to(p)) m_relayout_requested = true;
}

void DbClientApp::divider_end_drag() { m_query.end_drag(); }

bool DbClientApp::divider_key(EventContext& ctx, const vorn_ui::KeyPress& key) {
  return m_query.divider_key(ctx, key);
}

bool DbClientApp::divider_press(EventContext& ctx, const vorn_ui::PointerPress& press) {
  return m_query.press_divider(press, ctx);
}

bool DbClientApp::snippets_menu_close() { return m_query.close_snippets(); }

void DbClientApp::leave_query_controls() { m_query.leave_tab(); }

// Over the visible grid the wheel is the grid's, whether or not it holds rows yet.
bool DbClientApp::wheel_grid(const vorn_ui::Wheel& wheel) {
  const Session& s = m_state.session;
  ResultGrid* grid = nullptr;
  const std::optional<QueryResult>* result = nullptr;
  if (on_query_tab() && m_query_grid.rect.contains(wheel.pos)) {
    grid = &m_query_grid;
    result = &s.query_result;
  } else if (s.tab == WorkspaceTab::Data && m_layout.data_grid.contains(wheel.pos)) {
    grid = &m_data_grid;
    result = &s.data_page;
  }
  if (!grid) return false;
  if (*result) grid->wheel(wheel, (*result)->rows.size());
  return true;
}

// Confirmation buttons come first (the root's); then Run, Snippets, the snippets menu, the grid.
bool DbClientApp::press_query_controls(EventContext& ctx, Point p) {
  vorn_ui::PointerPress press;
  press.pos = p;
  if (m_query.press_toolbar(press, m_state, ctx)) return true;
  return m_query_grid.press(p, m_state.session.query_result);
}

bool DbClientApp::press_data_grid(Point p) {
  return m_data_grid.press(p, m_state.session.data_page);
}

}  // namespace db_client
