/*
 * Connects a TextEditCore to the pointer, keyboard, input-method and focus events of one field,
 * and exposes the field to accessibility and semantic actions. handle_event snapshots the core's
 * revision, its selection and the preedit before dispatching, so any branch that edits, moves the
 * selection or changes the preedit is reported as edited without tracking it itself. A press
 * starts a drag in characters, words or lines, and later moves extend the selection from the unit
 * first clicked. Releasing a drag, or selecting from the keyboard, offers the selection as the
 * primary selection when the clipboard supports one.
 */
#include "text_field.h"

#include <algorithm>

#include "vorn_ui/code_editor.h"

namespace vorn_ui {

namespace {

// Extends a word or line selection that started on `origin` to the unit at `unit`.
TextSelection extend_units(const TextSelection& origin, const TextSelection& unit) {
  // From an origin word at 10..15, dragging onto a word at 2..5 gives anchor 15 and caret 2.
  // Dragging forward keeps the anchor at 10 and the caret at least at 15.
  if (unit.begin() < origin.begin()) return {origin.end(), unit.begin()};
  return {origin.begin(), std::max(origin.end(), unit.end())};
}

bool has_primary(const Clipboard* clipboard) {
  return clipboard && clipboard->supports_selection();
}

}  // namespace

void TextField::mark(UiContext& ctx) {
  dirty = true;
  // Restarting the blink keeps the caret visible right after the change.
  blink.restart(ctx.now);
  ctx.request_redraw();
}

void TextField::set_focused(bool gained) {
  if (gained == focused) return;
  focused = gained;
  // Closing the undo group makes typing after a focus change start a new step.
  core.break_undo_group();
  drag = DragUnit::None;
  blink.restart_later();
  if (!gained) {
    // Losing focus throws away uncommitted input-method text.
    preedit.clear();
    on_focus_lost();
  }
  dirty = true;
}

void TextField::drag_to(const LineGeometry& g, Point pos) {
  drag_pos = pos;
  std::size_t at = offset_at(g, pos);
  if (drag == DragUnit::Chars) {
    // A character drag keeps the anchor from the press and moves only the caret.
    core.set_selection(core.selection().anchor, at);
  } else {
    TextSelection unit =
        drag == DragUnit::Words ? core.word_range(at) : core.line_range(core.line_of(at));
    TextSelection sel = extend_units(drag_origin, unit);
    core.set_selection(sel.anchor, sel.caret);
  }
}

void TextField::offer_primary(Clipboard* clipboard) const {
  // Only when copying is not blocked, the selection is non-empty and the clipboard has a primary
  // selection.
  if (!copy_blocked && !core.selection().empty() && has_primary(clipboard))
    clipboard->set_text(core.selected_text(), ClipboardMode::Selection);
}

// True when the press changed the view (a primary click moves caret and focus).
bool TextField::press(EventContext& ctx, const PointerPress& p, const LineGeometry& g) {
  std::size_t at = offset_at(g, p.pos);
  if (p.button == PointerButton::Primary) {
    if (!focused) set_focused(true);
    core.break_undo_group();
    if (p.click_count >= 3) {
      TextSelection line = core.line_range(core.line_of(at));
      core.set_selection(line.anchor, line.caret);
      // A single line is all there is: nothing left to drag over.
      drag = core.single_line() ? DragUnit::None : DragUnit::Lines;
      drag_origin = line;
    } else if (p.click_count == 2) {
      TextSelection word = core.word_range(at);
      core.set_selection(word.anchor, word.caret);
      drag = DragUnit::Words;
      drag_origin = word;
    } else {
      // A single click places the caret; with Shift held it extends the selection from the anchor.
      core.set_caret(at, p.modifiers.shift);
      drag = DragUnit::Chars;
    }
    drag_pos = p.pos;
    ctx.consume();
    return true;
  }
  if (p.button == PointerButton::Middle && has_primary(ctx.clipboard)) {
    // X11 habit: the middle button pastes the primary selection where it is pressed.
    std::string primary = ctx.clipboard->text(ClipboardMode::Selection);
    core.set_caret(at, false);
    if (!primary.empty()) core.insert_text(primary, false);
    ctx.consume();
  }
  // Middle clicks return false here, yet handle_event still reports them as changed through its
  // revision check.
  return false;
}

FieldEventOutcome TextField::handle_event(EventContext& ctx, const Event& event,
                                          const LineGeometry& g, const EditEnv& env) {
  // These snapshots let the end of the method detect any edit, selection move or preedit change.
  const std::uint64_t revision = core.revision();
  const TextSelection selection = core.selection();
  const std::string preedit_before = preedit;
  FieldEventOutcome out;

  if (auto* p = std::get_if<PointerPress>(&event)) {
    // A press outside the field is ignored and not consumed.
    if (!rect.contains(p->pos)) return out;
    out.changed_view = press(ctx, *p, g);
  } else if (auto* move = std::get_if<PointerMove>(&event)) {
    if (drag == DragUnit::None) return out;
    drag_to(g, move->pos);
    out.reveal = true;
    ctx.consume();
  } else if (auto* release = std::get_if<PointerRelease>(&event)) {
    if (release->button != PointerButton::Primary || drag == DragUnit::None) return out;
    drag = DragUnit::None;
    // Releasing a drag offers the final selection.
    offer_primary(ctx.clipboard);
    ctx.consume();
  } else if (auto* key = std::get_if<KeyPress>(&event)) {
    // Unfocused fields and unhandled keys leave the event unconsumed.
    if (!focused || !core.handle_key(*key, env)) return out;
    out.reveal = true;
    ctx.consume();
  } else if (auto* commit = std::get_if<ImeCommit>(&event)) {
    if (!focused) return out;
    preedit.clear();
    core.insert_text(commit->text, true);
    out.reveal = true;
    ctx.consume();
  } else if (auto* pre = std::get_if<ImePreedit>(&event)) {
    if (!focused) return out;
    preedit = sanitize_utf8(pre->text);
    // The cursor is clamped to the preedit's byte length after sanitizing.
    preedit_cursor = std::min(pre->cursor, preedit.size());
    out.reveal = true;
    ctx.consume();
  } else if (auto* focus = std::get_if<WindowFocus>(&event)) {
    window_active = focus->gained;
    if (!focus->gained) drag = DragUnit::None;
    // Window focus changes the view but is not consumed.
    out.changed_view = true;
  }

  bool selection_changed = !(core.selection() == selection);
  out.edited = core.revision() != revision || selection_changed || preedit != preedit_before;
  if (out.edited) {
    out.changed_view = true;
    // Selecting from the keyboard also offers the selection to other programs (X11).
    if (selection_changed && std::holds_alternative<KeyPress>(event)) offer_primary(ctx.clipboard);
  }
  return out;
}

AccessNode TextField::access_node(AccessRole role, std::string value) const {
  AccessNode node(role, label);
  node.identifier = id;
  node.value = std::move(value);
  node.bounds = rect;
  node.focusable = true;
  node.focused = focused;
  // A masked value is bullets, so offsets into it would not match; a password keeps its caret.
  if (role != AccessRole::PasswordInput)
    node.text_selection = AccessTextSelection{core.selection().anchor, core.selection().caret};
  return node;
}

bool TextField::perform_action(const SemanticAction& action, UiContext& ctx) {
  switch (action.kind) {
    case ActionKind::Activate:
    case ActionKind::Focus:
      set_focused(true);
      mark(ctx);
      return true;
    case ActionKind::SetValue:
      set_value(action.text);
      mark(ctx);
      return true;
    case ActionKind::SetSelection:
      core.set_selection(action.selection.anchor, action.selection.caret);
      mark(ctx);
      return true;
    default:
      return false;
  }
}

bool TextField::perform_semantic_action(std::string_view target, const SemanticAction& action,
                                        UiContext& ctx, KeyActionGate gate) {
  // Key actions go through when the gate is Always or the field is focused; the prefix is stripped
  // before perform_key.
  bool keys_open = gate == KeyActionGate::Always || focused;
  if (keys_open && target.starts_with(kKeyActionPrefix))
    return perform_key(target.substr(kKeyActionPrefix.size()), ctx);
  // An empty id never matches a target.
  if (!id.empty() && target == id) return perform_action(action, ctx);
  return false;
}

std::optional<CursorShape> TextField::cursor_shape(Point pos) const {
  if (rect.contains(pos)) return CursorShape::Text;
  return std::nullopt;
}

std::optional<Rect> TextField::ime_cursor_rect() const {
  if (!focused) return std::nullopt;
  return caret_rect;
}

std::optional<Instant> TextField::wake_at() const {
  // Passes whether the caret should blink, which requires both field focus and an active window.
  return blink.next_change(focused && window_active);
}

}  // namespace vorn_ui
