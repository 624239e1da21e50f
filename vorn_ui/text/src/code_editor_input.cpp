// Pointer, wheel, key and input-method handling of CodeEditor.
#include <cmath>

#include "code_editor_impl.h"
#include "vorn_ui/code_editor.h"

namespace vorn_ui {

Point CodeEditor::Impl::drag_overshoot(const LineGeometry& g) const {
  // Without a drag, the pointer never pushes scrolling.
  if (drag == DragUnit::None) return {};
  double top = rect.y0 + CodeEditor::kPadY, bottom = rect.y1 - CodeEditor::kPadY;
  double left = rect.x0 + gutter_width(g), right = rect.x1;
  Point p = drag_pos;
  // Per axis, the distance past the nearest edge: a pointer 30 px above the padded top and inside
  // horizontally gives (0, -30).
  return {p.x < left    ? p.x - left
          : p.x > right ? p.x - right
                        : 0,
          p.y < top      ? p.y - top
          : p.y > bottom ? p.y - bottom
                         : 0};
}

void CodeEditor::handle_event(EventContext& ctx, const Event& event) {
  Impl& s = *m;
  // An edit must apply to what the bound text holds now, not to an older copy.
  pull();
  LineGeometry g(ctx.text, s.px, FontFamily::Mono);
  // Saved to tell whether this event scrolled.
  const Point scroll = s.scroll;
  FieldEventOutcome out;
  if (auto* wheel = std::get_if<Wheel>(&event)) {
    if (!s.rect.contains(wheel->pos)) return;
    double unit = wheel->kind == WheelKind::Lines ? s.line_height() : 1.0;
    double dx = wheel->dx, dy = wheel->dy;
    // Shift turns a vertical wheel into horizontal scrolling when no horizontal motion came with
    // it.
    if (wheel->modifiers.shift && dx == 0) std::swap(dx, dy);
    s.scroll.x -= dx * unit;
    s.scroll.y -= dy * unit;
    s.clamp_scroll(g);
    ctx.consume();
  } else {
    out = s.handle_event(ctx, event, g, s.edit_env(ctx.clipboard, &g, s.page_lines()));
  }
  if (out.edited && out.reveal) s.reveal_caret(g);
  // The caret rect is recomputed and a repaint asked for only when the view changed or scrolled.
  if (out.changed_view || !(s.scroll == scroll)) {
    s.caret_rect = s.caret_rect_at(g, s.core.caret());
    s.mark(ctx);
  }
}

}  // namespace vorn_ui
