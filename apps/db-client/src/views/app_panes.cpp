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

void DbClientApp::panes_before_draw(DrawContext&) {}

// ---- layout ----

void DbClientApp::place_query_panes() {}

std::optional<double> DbClientApp::manual_editor_height() const { return std::nullopt; }

// Query tab: toolbar, editor, divider, results header, query grid, snippets menu.
void DbClientApp::draw_query_tab(DrawContext& ctx, const Palette& pal) {
  ctx.scene.fill_rect(m_layout.query_toolbar, pal.surface);
  m_editor.draw_embedded(ctx);
  const Rect& d = m_layout.divider;
  double cy = d.center().y;
  ctx.scene.fill_rect({d.x0 + 8, cy - 0.5, d.x1 - 8, cy + 0.5}, pal.border);
  ctx.scene.fill_rect(m_layout.query_grid, pal.surface);
  ctx.scene.stroke_rect(m_layout.query_grid, 1, pal.border);
}

void DbClientApp::draw_data_grid(DrawContext& ctx, const Palette& pal) {
  ctx.scene.fill_rect(m_layout.data_grid, pal.surface);
  ctx.scene.stroke_rect(m_layout.data_grid, 1, pal.border);
}

void DbClientApp::draw_resize_menu(DrawContext&) {}

// ---- input ----

bool DbClientApp::resize_menu_open() const { return false; }

bool DbClientApp::resize_menu_handle_event(EventContext&, const vorn_ui::Event&) { return false; }

// Run-button hover, the hovered connection row, the visible grid's hovered row.
void DbClientApp::panes_pointer_moved(Point) {}

bool DbClientApp::divider_dragging() const { return false; }

void DbClientApp::divider_drag_to(Point) {}

void DbClientApp::divider_end_drag() {}

bool DbClientApp::divider_key(EventContext&, const vorn_ui::KeyPress&) { return false; }

bool DbClientApp::divider_press(EventContext&, const vorn_ui::PointerPress&) { return false; }

bool DbClientApp::snippets_menu_close() { return false; }

void DbClientApp::leave_query_controls() {}

bool DbClientApp::wheel_grid(const vorn_ui::Wheel&) { return false; }

// Confirmation buttons come first (the root's); then Run, Snippets, the snippets menu, the grid.
bool DbClientApp::press_query_controls(EventContext&, Point) { return false; }

bool DbClientApp::press_data_grid(Point) { return false; }

}  // namespace db_client
