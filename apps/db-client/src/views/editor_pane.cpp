// The Query tab's three child widgets and the texts the pane shows.
#include "views/editor_pane.h"

#include <cmath>
#include <cstdio>

#include "views/colors.h"

namespace db_client {

using vorn_ui::AccessNode;
using vorn_ui::AccessRole;
using vorn_ui::ActionKind;
using vorn_ui::Key;

namespace {

// Half-way values go to the even neighbour, whatever the floating-point environment says.
double round_half_even(double x) {
  // The floor and fractional part decide the direction; an exact .5 goes to the even integer.
  double lower = std::floor(x);
  double diff = x - lower;
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  // Ties resolve as follows: 2.5 → 2, 3.5 → 4, and −2.5 → −2, since floor is −3 and fmod(−3, 2) is
  // −1, which is not zero.
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace

ResultsHeaderText results_header_text(const Session& session) {
  const StatusLine& status = session.status;
  switch (status.kind) {
    // Idle shows "Ready" and ignores status.text.
    case StatusKind::Idle:
      return {"Ready", HeaderTone::Muted};
    case StatusKind::Busy:
      return {status.text, HeaderTone::Busy};
    case StatusKind::Success:
      return {status.text, HeaderTone::Success};
    // Error leaves the switch and takes the tails below.
    case StatusKind::Error:
      break;
  }
  // When an earlier result exists, the message says it is still shown; otherwise only the cross
  // prefixes the error text.
  if (session.query_result)
    return {std::string(QUERY_FAILED_PREFIX) + status.text, HeaderTone::Error};
  return {"✕ " + status.text, HeaderTone::Error};
}

std::string divider_value_text(bool automatic, double height) {
  char number[32];
  // Rounding first means "%.0f" prints an integer and never applies its own tie rule. For example,
  // 180.5 → "Automatic, 180 pixels" and 181.5 → "…182 pixels".
  std::snprintf(number, sizeof number, "%.0f", round_half_even(height));
  return std::string(automatic ? "Automatic, " : "Manual, ") + number + " pixels";
}

double query_grid_top(double editor_bottom, double grid_bottom, float scale) {
  // The gap below the editor scales with `scale`, and the result is clamped to grid_bottom. For
  // example, editor_bottom 300 and scale 2 give 348, or 340 if grid_bottom is 340.
  return std::min(editor_bottom + 8 + 20 * static_cast<double>(scale), grid_bottom);
}

// ---- QueryEditorChild ----

QueryEditorChild::QueryEditorChild()
    : editor(vorn_ui::CodeEditor::local()
                 .with_language(vorn_ui::Language::Sql)
                 .with_font_size(pane_style::EDITOR_FONT_PX)
                 .with_id("sql-editor")) {
  // The editor starts focused, matching the `focused = true` default of the mirror flag.
  editor.set_focused(true);
}

void QueryEditorChild::set_focus(bool focus) {
  // The mirror flag and the code editor are kept in step.
  focused = focus;
  editor.set_focused(focus);
}

vorn_ui::NodeId QueryEditorChild::build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) {
  return editor.build_layout(tree, ctx);
}
vorn_ui::Size QueryEditorChild::measure(vorn_ui::UiContext& ctx, vorn_ui::Size available) {
  return editor.measure(ctx, available);
}
void QueryEditorChild::handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
  editor.handle_event(ctx, event);
  // The editor can gain or lose focus while handling an event, such as a press, so the mirror flag
  // is re-read afterwards.
  focused = editor.focused();
}
std::optional<AccessNode> QueryEditorChild::accessibility() const { return editor.accessibility(); }
bool QueryEditorChild::perform_action(const vorn_ui::SemanticAction& action,
                                      vorn_ui::UiContext& ctx) {
  bool handled = editor.perform_action(action, ctx);
  // An action can move focus as well, so the flag is refreshed here too.
  focused = editor.focused();
  return handled;
}
bool QueryEditorChild::perform_semantic_action(std::string_view id,
                                               const vorn_ui::SemanticAction& action,
                                               vorn_ui::UiContext& ctx) {
  return editor.perform_semantic_action(id, action, ctx);
}
std::optional<vorn_ui::CursorShape> QueryEditorChild::cursor_shape(vorn_ui::Point pos) const {
  return editor.cursor_shape(pos);
}
std::optional<vorn_ui::Rect> QueryEditorChild::ime_cursor_rect() const {
  return editor.ime_cursor_rect();
}
bool QueryEditorChild::needs_commit() const { return editor.needs_commit(); }
std::optional<vorn_ui::TextReview> QueryEditorChild::text_review() const {
  return editor.text_review();
}
std::optional<std::string> QueryEditorChild::get_state() const { return editor.get_state(); }
void QueryEditorChild::set_state(std::string_view state) { editor.set_state(state); }
bool QueryEditorChild::needs_frame(vorn_ui::Instant now) const { return editor.needs_frame(now); }
std::optional<vorn_ui::Instant> QueryEditorChild::wake_at() const { return editor.wake_at(); }
bool QueryEditorChild::has_keyboard_focus() const { return editor.has_keyboard_focus(); }
bool QueryEditorChild::has_pointer_capture() const { return editor.has_pointer_capture(); }

// ---- QueryDivider ----

vorn_ui::NodeId QueryDivider::build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext&) {
  vorn_ui::LayoutStyle style;
  style.absolute = true;  // the root places it; it takes no room in any stack
  return tree.leaf(style);
}

void QueryDivider::draw(vorn_ui::DrawContext& ctx) {
  const Palette palette = Palette::from(ctx.theme);
  vorn_ui::Point c = rect.center();
  // Draws a 1-px hairline inset 8 px from each end, with a 48 × 3 grip centred on it. The grip is
  // accent-coloured while the divider is focused.
  ctx.scene.fill_rect({rect.x0 + 8, c.y - 0.5, rect.x1 - 8, c.y + 0.5}, palette.border);
  ctx.scene.fill_rounded_rect({c.x - 24, c.y - 1.5, c.x + 24, c.y + 1.5}, 1.5,
                              focused ? palette.accent_e : palette.muted);
}

// The divider never resizes itself. It records a command in `pending`, and the owner applies it.
void QueryDivider::handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
  auto* key = std::get_if<vorn_ui::KeyPress>(&event);
  if (!focused || !key) return;
  using Kind = DividerCommand::Kind;
  // Space is recognised both as the Space key and as a typed " " character.
  const bool space =
      key->key == Key::Space || (key->key == Key::Character && key->character == " ");
  // Down grows the editor by 24 px and Up shrinks it by 24 px.
  if (key->key == Key::Down)
    pending = {Kind::Resize, pane_style::RESIZE_STEP};
  else if (key->key == Key::Up)
    pending = {Kind::Resize, -pane_style::RESIZE_STEP};
  else if (key->key == Key::Home)
    pending = {Kind::Reset, 0};
  else if (key->key == Key::Enter || key->key == Key::Menu || space)
    pending = {Kind::OpenMenu, 0};
  else
    return;
  ctx.consume();
  ctx.request_redraw();
}

std::optional<AccessNode> QueryDivider::accessibility() const {
  AccessNode node =
      AccessNode(AccessRole::Splitter, "Query editor height")
          .with_description(
              "Arrow keys resize. Home resets automatic height. Enter opens resize actions.")
          .with_value(divider_value_text(automatic, editor_height))
          .with_id(std::string(ID))
          .with_bounds(rect);
  node.focusable = true;
  node.focused = focused;
  return node;
}

bool QueryDivider::perform_action(const vorn_ui::SemanticAction& action, vorn_ui::UiContext& ctx) {
  using Kind = DividerCommand::Kind;
  // No action maps to Reset here; it is reached through Home or the resize menu's identifier.
  switch (action.kind) {
    case ActionKind::Activate:
    case ActionKind::ShowContextMenu:
      pending = {Kind::OpenMenu, 0};
      break;
    case ActionKind::Increment:
      pending = {Kind::Resize, pane_style::RESIZE_STEP};
      break;
    case ActionKind::Decrement:
      pending = {Kind::Resize, -pane_style::RESIZE_STEP};
      break;
    default:
      return false;
  }
  // Unlike key handling, an action also asks for a relayout.
  ctx.request_redraw();
  ctx.request_relayout();
  return true;
}

std::optional<vorn_ui::CursorShape> QueryDivider::cursor_shape(vorn_ui::Point pos) const {
  // The row-resize cursor shows anywhere inside the divider's rectangle.
  if (rect.contains(pos)) return vorn_ui::CursorShape::RowResize;
  return std::nullopt;
}

// ---- QueryResizeMenu ----

QueryResizeMenu::QueryResizeMenu() {
  menu.with_id(std::string(ID));
  // Items are pushed in ITEM_IDS order (increase, decrease, reset), so each label must stay paired
  // with its identifier.
  menu.push("Increase query height", std::string(ITEM_IDS[0]));
  menu.push("Decrease query height", std::string(ITEM_IDS[1]));
  menu.push("Reset automatic query height", std::string(ITEM_IDS[2]));
}

vorn_ui::NodeId QueryResizeMenu::build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) {
  return menu.build_layout(tree, ctx);
}

}  // namespace db_client
