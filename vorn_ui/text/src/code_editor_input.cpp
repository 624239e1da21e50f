// Pointer, wheel, key and input-method handling of CodeEditor.
#include <cmath>

#include "code_editor_impl.h"
#include "vorn_ui/code_editor.h"

namespace vorn_ui {

namespace {

// Extends a word or line selection that started on `origin` to the unit at `unit`.
TextSelection extend_units(const TextSelection& origin, const TextSelection& unit) {
  if (unit.begin() < origin.begin()) return {origin.end(), unit.begin()};
  return {origin.begin(), std::max(origin.end(), unit.end())};
}

}  // namespace

void CodeEditor::Impl::drag_to(const LineGeometry& g, Point pos) {
  drag_pos = pos;
  std::size_t at = offset_at(g, pos);
  if (drag == Drag::Chars) {
    core.set_selection(core.selection().anchor, at);
  } else {
    TextSelection unit =
        drag == Drag::Words ? core.word_range(at) : core.line_range(core.line_of(at));
    TextSelection sel = extend_units(drag_origin, unit);
    core.set_selection(sel.anchor, sel.caret);
  }
}

Point CodeEditor::Impl::drag_overshoot(const LineGeometry& g) const {
  if (drag == Drag::None) return {};
  double top = rect.y0 + CodeEditor::kPadY, bottom = rect.y1 - CodeEditor::kPadY;
  double left = rect.x0 + gutter_width(g), right = rect.x1;
  Point p = drag_pos;
  return {p.x < left    ? p.x - left
          : p.x > right ? p.x - right
                        : 0,
          p.y < top      ? p.y - top
          : p.y > bottom ? p.y - bottom
                         : 0};
}

void CodeEditor::handle_event(EventContext& ctx, const Event& event) {
  Impl& s = *m;
  TextEditCore& core = s.core;
  // An edit must apply to what the bound text holds now, not to an older copy.
  pull();
  LineGeometry g(ctx.text, s.px, FontFamily::Mono);
  const std::uint64_t revision = core.revision();
  const TextSelection selection = core.selection();
  const Point scroll = s.scroll;
  const std::string preedit = s.preedit;
  bool reveal = false;
  bool changed_view = false;

  if (auto* press = std::get_if<PointerPress>(&event)) {
    if (!s.rect.contains(press->pos)) return;
    std::size_t at = s.offset_at(g, press->pos);
    if (press->button == PointerButton::Primary) {
      if (!s.focused) set_focused(true);
      changed_view = true;
      core.break_undo_group();
      if (press->click_count >= 3) {
        TextSelection line = core.line_range(core.line_of(at));
        core.set_selection(line.anchor, line.caret);
        s.drag = Impl::Drag::Lines;
        s.drag_origin = line;
      } else if (press->click_count == 2) {
        TextSelection word = core.word_range(at);
        core.set_selection(word.anchor, word.caret);
        s.drag = Impl::Drag::Words;
        s.drag_origin = word;
      } else {
        core.set_caret(at, press->modifiers.shift);
        s.drag = Impl::Drag::Chars;
      }
      s.drag_pos = press->pos;
      ctx.consume();
    } else if (press->button == PointerButton::Middle && ctx.clipboard &&
               ctx.clipboard->supports_selection()) {
      // X11 habit: the middle button pastes the primary selection where it is pressed.
      std::string primary = ctx.clipboard->text(ClipboardMode::Selection);
      core.set_caret(at, false);
      if (!primary.empty()) core.insert_text(primary, false);
      ctx.consume();
    }
  } else if (auto* move = std::get_if<PointerMove>(&event)) {
    if (s.drag == Impl::Drag::None) return;
    s.drag_to(g, move->pos);
    reveal = true;
    ctx.consume();
  } else if (auto* release = std::get_if<PointerRelease>(&event)) {
    if (release->button != PointerButton::Primary || s.drag == Impl::Drag::None) return;
    s.drag = Impl::Drag::None;
    if (!core.selection().empty() && ctx.clipboard && ctx.clipboard->supports_selection())
      ctx.clipboard->set_text(core.selected_text(), ClipboardMode::Selection);
    ctx.consume();
  } else if (auto* wheel = std::get_if<Wheel>(&event)) {
    if (!s.rect.contains(wheel->pos)) return;
    double unit = wheel->kind == WheelKind::Lines ? s.line_height() : 1.0;
    double dx = wheel->dx, dy = wheel->dy;
    if (wheel->modifiers.shift && dx == 0) std::swap(dx, dy);
    s.scroll.x -= dx * unit;
    s.scroll.y -= dy * unit;
    s.clamp_scroll(g);
    ctx.consume();
  } else if (auto* key = std::get_if<KeyPress>(&event)) {
    if (!s.focused) return;
    EditEnv env{ctx.clipboard, &g, s.page_lines(), true};
    if (core.handle_key(*key, env)) {
      reveal = true;
      ctx.consume();
    }
  } else if (auto* commit = std::get_if<ImeCommit>(&event)) {
    if (!s.focused) return;
    s.preedit.clear();
    core.insert_text(commit->text, true);
    reveal = true;
    ctx.consume();
  } else if (auto* pre = std::get_if<ImePreedit>(&event)) {
    if (!s.focused) return;
    s.preedit = sanitize_utf8(pre->text);
    s.preedit_cursor = std::min(pre->cursor, s.preedit.size());
    reveal = true;
    ctx.consume();
  } else if (auto* focus = std::get_if<WindowFocus>(&event)) {
    s.window_active = focus->gained;
    if (!focus->gained) s.drag = Impl::Drag::None;
    changed_view = true;
  }

  bool text_changed = core.revision() != revision;
  bool selection_changed = !(core.selection() == selection);
  if (text_changed || selection_changed || s.preedit != preedit) {
    if (reveal) s.reveal_caret(g);
    changed_view = true;
    // Selecting from the keyboard also offers the selection to other programs (X11).
    if (selection_changed && !core.selection().empty() && std::holds_alternative<KeyPress>(event) &&
        ctx.clipboard && ctx.clipboard->supports_selection())
      ctx.clipboard->set_text(core.selected_text(), ClipboardMode::Selection);
  }
  if (changed_view || !(s.scroll == scroll)) {
    s.caret_rect = s.caret_rect_at(g, core.caret());
    s.mark(ctx);
  }
}

}  // namespace vorn_ui
