// Input routing. Each step either consumes the event or passes it to the next, in a fixed order:
// the form, the empty state, the resize menu, pointer moves, keys, the wheel, buttons and focus,
// and last the SQL editor.
#include <variant>

#include "views/app.h"

namespace db_client {

using vorn_ui::Event;
using vorn_ui::EventContext;
using vorn_ui::Point;

// While the form or the prompt is open, no other step runs; the event is consumed only if that
// overlay took it.
void DbClientApp::handle_event(EventContext& ctx, const Event& event) {
  if (connection_form.open) {
    if (route_form(ctx, event)) ctx.consume();
    return;
  }
  if (password_prompt.open) {
    if (prompt_handle_event(ctx, event)) ctx.consume();
    return;
  }
  if (route_empty_state(ctx, event)) return ctx.consume();
  if (route_resize_menu(ctx, event)) return ctx.consume();
  // Anything that is not a move, key or wheel goes to route_buttons, including focus, press and
  // release events.
  bool consumed = false;
  if (auto* move = std::get_if<vorn_ui::PointerMove>(&event))
    consumed = route_pointer_move(*move);
  else if (auto* key = std::get_if<vorn_ui::KeyPress>(&event))
    consumed = route_key(ctx, *key);
  else if (auto* wheel = std::get_if<vorn_ui::Wheel>(&event))
    consumed = route_wheel(*wheel);
  else
    consumed = route_buttons(ctx, event);
  if (consumed) {
    m_state.redraw_requested = true;
    return ctx.consume();
  }
  // The SQL editor sees only what every earlier step left, and only on the Query tab with
  // connections present.
  if (on_query_tab() && has_connections()) {
    m_editor.handle_event(ctx, event);
    if (m_editor.take_dirty()) m_state.redraw_requested = true;
  }
}

bool DbClientApp::route_form(EventContext& ctx, const Event& event) {
  bool consumed = form_handle_event(ctx, event);
  // A redraw is asked for even when the form did not consume the event.
  m_state.redraw_requested = true;
  return consumed;
}

// With nothing saved the empty state sees the event first; only its button ends the routing, so
// the navigator, the tabs and the shortcuts keep working around it.
bool DbClientApp::route_empty_state(EventContext& ctx, const Event& event) {
  // This step is skipped until a layout pass has built the empty state's node.
  if (has_connections() || !m_empty_node) return false;
  // A copy with consumed cleared stops the empty state's own consumption from ending the routing;
  // only its redraw request is passed on.
  EventContext inner{ctx};
  inner.consumed = false;
  m_empty_state.handle_event(inner, event);
  if (inner.redraw_requested) ctx.request_redraw();
  if (!m_empty_state.take_activated()) return false;
  open_connection_form();
  return true;
}

bool DbClientApp::route_resize_menu(EventContext& ctx, const Event& event) {
  if (!resize_menu_open()) return false;
  // While the menu is open, Command shortcuts still run before the menu sees the key.
  if (auto* key = std::get_if<vorn_ui::KeyPress>(&event); key && global_shortcut(*key)) return true;
  return resize_menu_handle_event(ctx, event);
}

bool DbClientApp::route_pointer_move(const vorn_ui::PointerMove& move) {
  // The pointer and hover state are updated on every move. The move is consumed only while the
  // divider is being dragged on the Query tab.
  m_pointer = move.pos;
  bool toggle_hover = m_layout.toggle.contains(move.pos);
  if (toggle_hover != m_toggle_hovered) m_state.redraw_requested = true;
  m_toggle_hovered = toggle_hover;
  panes_pointer_moved(move.pos);
  navigator_pointer_moved(move.pos);
  if (on_query_tab() && divider_dragging()) {
    divider_drag_to(move.pos);
    return true;
  }
  return false;
}

bool DbClientApp::route_key(EventContext& ctx, const vorn_ui::KeyPress& key) {
  // Escape is tried in priority order: the confirmation, the snippets menu, a second cancel, then
  // a narrow open navigator.
  if (global_shortcut(key)) return true;
  if (on_query_tab() && divider_key(ctx, key)) return true;
  if (key.key != vorn_ui::Key::Escape) return false;
  if (m_state.pending_confirmation) {
    m_state.dismiss();
    return true;
  }
  if (snippets_menu_close()) return true;
  // A person pressing Escape while a cancelled statement still waits on its server.
  if (m_state.cancel_again()) return true;
  if (narrow() && navigator_open()) {
    navigator.choice = NavigatorChoice::Closed;
    return true;
  }
  return false;
}

bool DbClientApp::route_wheel(const vorn_ui::Wheel& wheel) {
  if (wheel_grid(wheel)) return true;
  // The schema tree scrolls only if the grid declined the wheel, the pointer is inside the tree
  // and the navigator is open.
  return m_layout.schema_tree.contains(wheel.pos) && navigator_open() && wheel_schema_tree(wheel);
}

bool DbClientApp::route_buttons(EventContext& ctx, const Event& event) {
  if (auto* focus = std::get_if<vorn_ui::WindowFocus>(&event)) {
    // Losing window focus ends a divider drag, but the event still travels on.
    if (!focus->gained) divider_end_drag();
    return false;
  }
  if (auto* release = std::get_if<vorn_ui::PointerRelease>(&event)) {
    if (release->button != vorn_ui::PointerButton::Primary || !divider_dragging()) return false;
    divider_end_drag();
    return true;
  }
  auto* press = std::get_if<vorn_ui::PointerPress>(&event);
  if (!press) return false;
  // The divider sees presses of any button, before the check that lets only primary presses
  // through.
  if (on_query_tab() && has_connections() && divider_press(ctx, *press)) return true;
  if (press->button != vorn_ui::PointerButton::Primary) return false;
  return route_primary_press(ctx, *press);
}

bool DbClientApp::route_primary_press(EventContext& ctx, const vorn_ui::PointerPress& press) {
  Point p = press.pos;
  if (press_toggle(p) || press_scrim(p)) return true;
  if (navigator_open() && press_sidebar(p)) return true;
  if (press_tab(p, ctx.text)) return true;
  if (on_query_tab()) {
    if (press_confirmation(p) || press_query_controls(ctx, p)) return true;
  } else if (m_state.session.tab == WorkspaceTab::Data && press_data_grid(p)) {
    return true;
  }
  if (navigator_open() && press_schema_tree(ctx, p)) return true;
  // An unclaimed primary press sets the editor's focus and returns false, so the editor also
  // receives the press.
  press_focus(p);
  return false;
}

bool DbClientApp::press_toggle(Point p) {
  if (!m_layout.toggle.contains(p)) return false;
  navigator.toggle(narrow());
  return true;
}

bool DbClientApp::press_scrim(Point p) {
  // Only a press on the scrim outside the navigator's own rectangle closes the navigator.
  if (m_layout.scrim.is_empty() || !m_layout.scrim.contains(p) || m_layout.navigator.contains(p))
    return false;
  navigator.choice = NavigatorChoice::Closed;
  return true;
}

bool DbClientApp::press_tab(Point p, const vorn_ui::TextRenderer& text) {
  for (const auto& hit : m_tab_hits) {
    if (!hit.rect.contains(p)) continue;
    m_state.session.set_tab(hit.tab);
    // Leaving the Query tab drops the divider's focus and closes the height menu.
    leave_query_controls();
    // The layout depends on the tab, so it is redone at once rather than on the next frame.
    run_layout_pass(text);
    return true;
  }
  return false;
}

bool DbClientApp::press_confirmation(Point p) {
  if (!m_state.pending_confirmation) return false;
  if (m_confirm_cancel.contains(p)) {
    m_state.dismiss();
    return true;
  }
  if (m_confirm_run.contains(p)) {
    m_state.confirm();
    return true;
  }
  return false;
}

void DbClientApp::press_focus(Point p) {
  // The editor is focused only for a press inside it on the Query tab with connections; a press
  // anywhere else removes its focus.
  set_editor_focus(on_query_tab() && has_connections() && m_layout.editor.contains(p));
}

bool DbClientApp::global_shortcut(const vorn_ui::KeyPress& key) {
  if (!key.modifiers.command()) return false;
  // Command+Enter confirms a pending statement if there is one, otherwise it runs the editor;
  // Command+N opens the form for either letter case.
  if (key.key == vorn_ui::Key::Enter) {
    if (m_state.pending_confirmation)
      m_state.confirm();
    else
      run_editor_sql();
    return true;
  }
  if (key.key == vorn_ui::Key::Character && (key.character == "n" || key.character == "N")) {
    open_connection_form();
    return true;
  }
  return false;
}

// The editor's whole text is sent as the request.
void DbClientApp::run_editor_sql() { m_state.request_run(m_editor.text()); }

void DbClientApp::open_connection_form() {
  connection_form.open_form();
  m_state.redraw_requested = true;
}

}  // namespace db_client
