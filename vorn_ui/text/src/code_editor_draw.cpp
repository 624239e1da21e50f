// Painting of CodeEditor: background, line numbers, current line, selection, highlighted text,
// input-method preedit, caret and scroll indicator.
#include <algorithm>
#include <cmath>
#include <string>

#include "code_editor_impl.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

namespace {

// Draws [begin, end) of a line, split at tabs (the renderer would not honour our stops) and at
// `gap_at`, after which everything shifts right by `gap` (room for a preedit).
void draw_piece(DrawContext& ctx, std::string_view line, const LineXs& xs, std::size_t begin,
                std::size_t end, double x0, double y, const TextStyle& style, std::size_t gap_at,
                double gap) {
  while (begin < end) {
    std::size_t stop = end;
    std::size_t tab = line.find('\t', begin);
    if (tab != std::string_view::npos && tab < stop) stop = tab;
    if (gap_at > begin && gap_at < stop) stop = gap_at;
    if (stop > begin) {
      double shift = begin >= gap_at ? gap : 0;
      ctx.text.draw_text(ctx.scene, {x0 + xs.at(begin) + shift, y},
                         line.substr(begin, stop - begin), style);
    }
    begin = stop == tab ? stop + 1 : stop;
  }
}

constexpr std::size_t kBracketReach = 500;  // lines searched for a partner

bool is_bracket_span(std::string_view line, const HighlightSpan& span) {
  return span.kind == TokenKind::Punctuation && span.end == span.begin + 1 &&
         std::string_view("()[]").find(line[span.begin]) != std::string_view::npos;
}

}  // namespace

// The bracket next to the caret (before it first) and its partner, both as text offsets;
// brackets inside strings and comments do not count.
std::optional<std::pair<std::size_t, std::size_t>> CodeEditor::Impl::bracket_pair() {
  if (language != Language::Sql || !core.selection().empty()) return std::nullopt;
  std::size_t caret = core.caret();
  std::size_t line = core.line_of(caret);
  std::size_t ls = core.line_start(line);
  std::vector<HighlightSpan> spans;
  spans_of(line, spans);
  std::string_view lt = core.line_text(line);
  const HighlightSpan* here = nullptr;
  for (const HighlightSpan& sp : spans)
    if (is_bracket_span(lt, sp) && (sp.end == caret - ls || (!here && sp.begin == caret - ls)))
      here = &sp;
  if (!here) return std::nullopt;
  char open = lt[here->begin];
  bool forward = open == '(' || open == '[';
  char close = open == '(' ? ')' : open == ')' ? '(' : open == '[' ? ']' : '[';
  std::size_t from = ls + here->begin;
  int depth = 0;
  std::size_t last = std::min(core.line_count() - 1, line + kBracketReach);
  std::size_t first = line > kBracketReach ? line - kBracketReach : 0;
  for (std::size_t l = line;; l = forward ? l + 1 : l - 1) {
    if (l != line) spans_of(l, spans);
    std::string_view text = core.line_text(l);
    std::size_t base = core.line_start(l);
    auto visit = [&](const HighlightSpan& sp) -> std::optional<std::size_t> {
      std::size_t at = base + sp.begin;
      if (!is_bracket_span(text, sp) || (forward ? at <= from : at >= from)) return std::nullopt;
      if (text[sp.begin] == open) ++depth;
      if (text[sp.begin] == close && depth-- == 0) return at;
      return std::nullopt;
    };
    if (forward) {
      for (const HighlightSpan& sp : spans)
        if (auto at = visit(sp)) return std::make_pair(from, *at);
    } else {
      for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (auto at = visit(*it)) return std::make_pair(from, *at);
    }
    if (forward ? l == last : l == first) return std::nullopt;
  }
}

void CodeEditor::draw_embedded(DrawContext& ctx) {
  Impl& s = *m;
  const TextEditCore& core = s.core;
  const Rect& r = s.rect;
  const Instant previous = s.blink.last_draw;
  s.blink.drawn(ctx.now);
  if (r.is_empty()) return;
  const Colors& c = ctx.theme.colors;
  LineGeometry g(ctx.text, s.px, FontFamily::Mono);
  // A selection dragged past an edge keeps scrolling, faster the farther the pointer is.
  if (Point over = s.drag_overshoot(g); over.x != 0 || over.y != 0) {
    double dt = std::clamp(seconds_between(previous, ctx.now), 0.0, 0.1);
    auto speed = [](double d) { return d == 0 ? 0.0 : std::copysign(120 + 12 * std::abs(d), d); };
    s.scroll.x += speed(over.x) * dt;
    s.scroll.y += speed(over.y) * dt;
    s.clamp_scroll(g);
    s.drag_to(g, s.drag_pos);
    s.dirty = true;
  }
  s.clamp_scroll(g);
  const double lh = s.line_height();
  const double text_dy = (lh - g.line_height()) * 0.5;
  const double gutter = s.gutter_width(g);
  s.gutter = gutter;
  const double top = s.lines_top();
  const double tx = s.text_x0(g) - s.scroll.x;
  const std::size_t n = core.line_count();
  const std::size_t first =
      std::min(n - 1, static_cast<std::size_t>(std::max(0.0, s.scroll.y - kPadY) / lh));
  const std::size_t last =
      std::min(n - 1, static_cast<std::size_t>(std::max(0.0, s.scroll.y + r.height()) / lh));
  const TextSelection sel = core.selection();
  const std::size_t caret_line = core.line_of(sel.caret);
  const bool show_caret = s.focused && s.window_active && s.blink.visible(ctx.now);

  surface::card(ctx.scene, ctx.theme, r, 6, c.code_background);
  ctx.scene.push_clip(r);

  // Line numbers, right-aligned in the gutter.
  for (std::size_t line = first; line <= last; ++line) {
    std::string number = std::to_string(line + 1);
    double x = r.x0 + gutter - 10 - static_cast<double>(number.size()) * g.advance();
    Color color = line == caret_line && s.focused ? c.text : c.text_secondary;
    ctx.text.draw_text(ctx.scene, {x, top + static_cast<double>(line) * lh + text_dy}, number,
                       TextStyle{s.px, color, FontFamily::Mono, false});
  }

  Rect text_area{r.x0 + gutter, r.y0, r.x1, r.y1};
  ctx.scene.push_clip(text_area);
  const Color selection_fill = s.focused ? c.accent5.with_alpha(60) : c.foreground.with_alpha(28);
  const double preedit_width = s.preedit.empty() ? 0 : g.x_of(s.preedit, s.preedit.size());
  const auto brackets = s.focused ? s.bracket_pair() : std::nullopt;
  LineXs xs;
  std::vector<HighlightSpan> spans;
  for (std::size_t line = first; line <= last; ++line) {
    const double y = top + static_cast<double>(line) * lh;
    const std::string_view lt = core.line_text(line);
    const std::size_t ls = core.line_start(line);
    g.layout(lt, xs);
    if (line == caret_line && s.focused && sel.empty())
      ctx.scene.fill_rect({text_area.x0, y, r.x1, y + lh}, c.foreground.with_alpha(10));
    // Selection; a selected line feed shows as half a column past the line's end.
    std::size_t le = ls + lt.size();
    if (!sel.empty() && sel.begin() <= le && sel.end() > ls) {
      double x0 = tx + xs.at(std::max(sel.begin(), ls) - ls);
      double x1 = sel.end() > le ? tx + xs.width + g.advance() * 0.5 : tx + xs.at(sel.end() - ls);
      if (x1 > x0) ctx.scene.fill_rect({x0, y, x1, y + lh}, selection_fill);
    }
    if (brackets)
      for (std::size_t at : {brackets->first, brackets->second})
        if (at >= ls && at < le)
          ctx.scene.fill_rect({tx + xs.at(at - ls), y + 1, tx + xs.at(at - ls + 1), y + lh - 1},
                              c.accent5.with_alpha(40));
    const bool gap_here = line == caret_line && !s.preedit.empty();
    const std::size_t gap_at = gap_here ? sel.caret - ls : std::string_view::npos;
    s.spans_of(line, spans);
    for (const HighlightSpan& span : spans) {
      if (span.kind == TokenKind::Whitespace) continue;
      TextStyle style{s.px, token_color(ctx.theme, span.kind), FontFamily::Mono, false};
      if (s.language == Language::Plain) style.color = c.text;
      draw_piece(ctx, lt, xs, span.begin, span.end, tx, y + text_dy, style, gap_at, preedit_width);
    }
    if (gap_here) {
      double px0 = tx + xs.at(gap_at);
      ctx.text.draw_text(ctx.scene, {px0, y + text_dy}, s.preedit,
                         TextStyle{s.px, c.text, FontFamily::Mono, false});
      ctx.scene.line({px0, y + lh - 1.5}, {px0 + preedit_width, y + lh - 1.5}, 1, c.text);
    }
    if (line == caret_line) {
      double cx = tx + xs.at(sel.caret - ls);
      if (!s.preedit.empty()) cx += g.x_of(s.preedit, s.preedit_cursor);
      s.caret_rect = {cx - 1, y, cx + 1, y + lh};
      if (show_caret) ctx.scene.fill_rect({cx - 0.75, y + 1, cx + 0.75, y + lh - 1}, c.text);
    }
  }
  ctx.scene.pop_clip();

  // Where the view is in a long text.
  double total = static_cast<double>(n) * lh;
  double view = s.viewport_height();
  if (total > view && view > 0) {
    double track = r.height() - 4;
    double thumb = std::max(24.0, track * view / total);
    double y0 = r.y0 + 2 + (track - thumb) * (s.scroll.y / std::max(1.0, total - view));
    ctx.scene.fill_rounded_rect({r.x1 - 6, y0, r.x1 - 2, y0 + thumb}, 2,
                                c.text_secondary.with_alpha(110));
  }
  ctx.scene.pop_clip();
}

}  // namespace vorn_ui
