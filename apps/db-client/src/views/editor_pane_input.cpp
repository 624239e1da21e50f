// Input and commands of the Query tab's controls: toolbar presses, the snippets menu, the divider's
// drag and keys, and the height commands they end in.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/sample.h"
#include "document/doc.h"
#include "views/editor_pane.h"

namespace db_client {

using vorn_ui::PointerButton;
using vorn_ui::Rect;

// Stores the layout rects and syncs the divider's height and automatic flag from manual. Returns
// true only when the editor's width moved by more than half a unit: last 400.0 and new 400.4 gives
// false; 401 gives true and records 401. The width is floored at 1.
bool QueryEditorPane::place(const Rect& editor_rect, const Rect& divider_rect,
                            const Rect& main_area) {
  editor.editor.set_rect(editor_rect);
  divider.rect = divider_rect;
  divider.editor_height = editor_rect.height();
  divider.automatic = !manual;
  m_main = main_area;
  // An open resize menu is re-anchored so it follows the divider after each layout.
  if (resize_menu.is_open()) resize_menu.menu.reanchor(divider_rect, main_area);
  float width = static_cast<float>(std::max(editor_rect.width(), 1.0));
  if (std::fabs(width - editor.last_width) <= 0.5f) return false;
  editor.last_width = width;
  return true;
}

// Recomputes all three hover states together and returns true if any changed, so the caller can
// redraw. A snippet row is tracked only while the menu is open.
bool QueryEditorPane::hover(vorn_ui::Point p) {
  bool run = run_rect.contains(p);
  bool snippets = snippets_rect.contains(p);
  std::optional<size_t> row = snippets_open ? snippet_at(p) : std::nullopt;
  bool changed = run != run_hover || snippets != snippets_hover || row != snippet_hover;
  run_hover = run;
  snippets_hover = snippets;
  snippet_hover = row;
  return changed;
}

// The height is the height at press plus the pointer's travel. Starting at 300 with y = 500,
// moving to y = 460 gives 260; travel past zero clamps at 0. Dragging switches to manual sizing.
bool QueryEditorPane::drag_to(vorn_ui::Point p) {
  if (!drag.active) return false;
  manual = true;
  divider.automatic = false;
  manual_height = std::max(drag.start_height + (p.y - drag.start_y), 0.0);
  return true;
}

// The divider records a DividerCommand in pending; apply_pending turns it into a height change,
// but only when the divider consumed the event.
bool QueryEditorPane::divider_key(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
  divider.handle_event(ctx, event);
  if (!ctx.consumed) return false;
  apply_pending(ctx);
  return true;
}

// A secondary press opens the resize menu. A primary press starts a drag from the press's y and
// the editor's current height. Both move focus from the editor to the divider; other buttons are
// ignored.
bool QueryEditorPane::press_divider(const vorn_ui::PointerPress& press, vorn_ui::UiContext& ctx) {
  if (!divider.rect.contains(press.pos)) return false;
  if (press.button == PointerButton::Secondary) {
    divider.focused = true;
    editor.set_focus(false);
    open_resize_menu(ctx);
    return true;
  }
  if (press.button != PointerButton::Primary) return false;
  divider.focused = true;
  editor.set_focus(false);
  drag = {true, press.pos.y, editor.editor.rect().height()};
  ctx.request_redraw();
  return true;
}

// Returns whether a drag was active, so the caller knows the release belonged to it.
bool QueryEditorPane::end_drag() {
  bool was = drag.active;
  drag.active = false;
  return was;
}

// Run starts or cancels depending on session.running. Snippets toggles its menu, and a press on a
// menu row chooses that snippet. A press anywhere else closes an open menu but returns false, so
// the press still reaches whatever lies beneath.
bool QueryEditorPane::press_toolbar(const vorn_ui::PointerPress& press, DbClientState& state,
                                    vorn_ui::UiContext& ctx) {
  if (press.button != PointerButton::Primary) return false;
  if (run_rect.contains(press.pos)) {
    if (state.session.running)
      state.cancel_statement();
    else
      state.request_run(editor.editor.text());
    ctx.request_redraw();
    return true;
  }
  if (snippets_rect.contains(press.pos)) {
    snippets_open = !snippets_open;
    snippet_hover.reset();
    ctx.request_redraw();
    return true;
  }
  if (!snippets_open) return false;
  if (auto k = snippet_at(press.pos)) {
    choose_snippet(*k, state, ctx);
    return true;
  }
  close_snippets();
  ctx.request_redraw();
  return false;
}

void QueryEditorPane::focus_press(vorn_ui::Point p) {
  if (editor.editor.rect().contains(p)) {
    editor.set_focus(true);
    divider.focused = false;
  } else {
    editor.set_focus(false);
  }
}

bool QueryEditorPane::close_snippets() {
  if (!snippets_open) return false;
  snippets_open = false;
  snippet_hover.reset();
  return true;
}

// The result is ctx.consumed, even after pending commands have been applied.
bool QueryEditorPane::route_to_resize_menu(vorn_ui::EventContext& ctx,
                                           const vorn_ui::Event& event) {
  if (!resize_menu.is_open()) return false;
  resize_menu.handle_event(ctx, event);
  apply_pending(ctx);
  return ctx.consumed;
}

// Clears divider focus, the resize menu and any drag, so none of them carries into another tab.
void QueryEditorPane::leave_tab() {
  divider.focused = false;
  resize_menu.menu.close();
  drag.active = false;
}

void QueryEditorPane::resize_by(double delta, vorn_ui::UiContext& ctx) {
  // The first step starts from the height on screen, and later steps from manual_height. From an
  // automatic 300 with a delta of -40, the height becomes 260, then 220.
  double base = manual ? manual_height : editor.editor.rect().height();
  manual_height = std::max(base + delta, 0.0);
  manual = true;
  divider.automatic = false;
  ctx.request_relayout();
  ctx.request_redraw();
}

void QueryEditorPane::reset_automatic(vorn_ui::UiContext& ctx) {
  // manual_height is kept, but resize_by ignores it until manual is set again.
  manual = false;
  divider.automatic = true;
  ctx.request_relayout();
  ctx.request_redraw();
}

void QueryEditorPane::open_resize_menu(vorn_ui::UiContext& ctx) {
  resize_menu.menu.open_anchored(divider.rect, m_main);
  resize_menu.menu.focus_first_action();
  ctx.request_relayout();  // the menu joins the children
  ctx.request_redraw();
}

void QueryEditorPane::choose_snippet(size_t index, DbClientState& state, vorn_ui::UiContext& ctx) {
  auto snippets = sample_snippets();
  if (index >= snippets.size()) return;
  // Snippets are our own valid UTF-8, so the document takes them.
  (void)set_editor_text(state.doc(), snippets[index].sql);
  // Reloads the editor widget from the document that set_editor_text just changed.
  editor.editor.pull();
  close_snippets();
  ctx.request_redraw();
}

void QueryEditorPane::apply_pending(vorn_ui::UiContext& ctx) {
  // exchange clears pending, so the same command is never applied twice.
  DividerCommand command = std::exchange(divider.pending, {});
  switch (command.kind) {
    case DividerCommand::Kind::Resize:
      resize_by(command.delta, ctx);
      break;
    case DividerCommand::Kind::Reset:
      reset_automatic(ctx);
      break;
    case DividerCommand::Kind::OpenMenu:
      open_resize_menu(ctx);
      break;
    case DividerCommand::Kind::None:
      break;
  }
  // Menu indexes map to actions: 0 increases, 1 decreases, 2 resets. Any other chosen index only
  // triggers the relayout.
  if (auto item = resize_menu.menu.take_chosen()) {
    if (*item == 0) resize_by(pane_style::RESIZE_STEP, ctx);
    if (*item == 1) resize_by(-pane_style::RESIZE_STEP, ctx);
    if (*item == 2) reset_automatic(ctx);
    ctx.request_relayout();  // the menu closed
  }
}

bool QueryEditorPane::perform_semantic_action(std::string_view id,
                                              const vorn_ui::SemanticAction& action,
                                              vorn_ui::UiContext& ctx) {
  if (id == QueryDivider::ID) {
    if (!divider.perform_action(action, ctx)) return false;
    apply_pending(ctx);
    return true;
  }
  // An id's position in ITEM_IDS is the menu index. Activate clicks that item and apply_pending
  // runs it; other action kinds go to the resize menu.
  const auto& ids = QueryResizeMenu::ITEM_IDS;
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return false;
  if (action.kind != vorn_ui::ActionKind::Activate)
    return resize_menu.perform_semantic_action(id, action, ctx);
  resize_menu.menu.click_item(static_cast<size_t>(it - ids.begin()));
  apply_pending(ctx);
  return true;
}

std::optional<vorn_ui::CursorShape> QueryEditorPane::cursor_shape(vorn_ui::Point p) const {
  // The divider takes precedence over the editor's own cursor.
  if (divider.rect.contains(p)) return vorn_ui::CursorShape::RowResize;
  return editor.cursor_shape(p);
}

}  // namespace db_client
