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
  // Each pass draws one piece, cut at whichever comes first: the span end, the next tab or the gap
  // point. Tab bytes are never drawn, so their width comes only from the stops in `xs`. For "a\tb"
  // with begin 0 and end 3, the passes draw "a" at xs.at(0), then "b" at xs.at(2).
  while (begin < end) {
    std::size_t stop = end;
    std::size_t tab = line.find('\t', begin);
    if (tab != std::string_view::npos && tab < stop) stop = tab;
    if (gap_at > begin && gap_at < stop) stop = gap_at;
    if (stop > begin) {
      // A piece starting at or past `gap_at` moves right by the preedit width; with `gap_at` at
      // npos nothing ever shifts.
      double shift = begin >= gap_at ? gap : 0;
      ctx.text.draw_text(ctx.scene, {x0 + xs.at(begin) + shift, y},
                         line.substr(begin, stop - begin), style);
    }
    // Step over the tab byte itself; after a gap split, resume at the gap point.
    begin = stop == tab ? stop + 1 : stop;
  }
}

// Applies in each direction from the caret's line, so one search lexes at most 501 lines.
constexpr std::size_t kBracketReach = 500;  // lines searched for a partner

// Brackets inside strings or comments belong to longer spans of other kinds, so only a one-byte
// Punctuation span can match.
bool is_bracket_span(std::string_view line, const HighlightSpan& span) {
  return span.kind == TokenKind::Punctuation && span.end == span.begin + 1 &&
         std::string_view("()[]").find(line[span.begin]) != std::string_view::npos;
}

}  // namespace

// The bracket next to the caret (before it first) and its partner, both as text offsets;
// brackets inside strings and comments do not count.
std::optional<std::pair<std::size_t, std::size_t>> CodeEditor::Impl::bracket_pair() {
  // Matching works only for SQL text and only while nothing is selected.
  if (language != Language::Sql || !core.selection().empty()) return std::nullopt;
  std::size_t caret = core.caret();
  std::size_t line = core.line_of(caret);
  std::size_t ls = core.line_start(line);
  std::vector<HighlightSpan> spans;
  spans_of(line, spans);
  std::string_view lt = core.line_text(line);
  const HighlightSpan* here = nullptr;
  // A bracket ending at the caret, just before it, wins; one starting at the caret is taken only
  // when none was found yet. With "(a)" and the caret after ")", the search starts from ")" and
  // runs backward.
  for (const HighlightSpan& sp : spans)
    if (is_bracket_span(lt, sp) && (sp.end == caret - ls || (!here && sp.begin == caret - ls)))
      here = &sp;
  if (!here) return std::nullopt;
  char open = lt[here->begin];
  // Opening brackets search toward the end of the text, closing ones toward its start; `close` is
  // the partner character to look for.
  bool forward = open == '(' || open == '[';
  char close = open == '(' ? ')' : open == ')' ? '(' : open == '[' ? ']' : '[';
  std::size_t from = ls + here->begin;
  // Counts unmatched brackets of the caret bracket's own kind met on the way, so nested pairs are
  // skipped.
  int depth = 0;
  std::size_t last = std::min(core.line_count() - 1, line + kBracketReach);
  std::size_t first = line > kBracketReach ? line - kBracketReach : 0;
  for (std::size_t l = line;; l = forward ? l + 1 : l - 1) {
    if (l != line) spans_of(l, spans);
    std::string_view text = core.line_text(l);
    std::size_t base = core.line_start(l);
    auto visit = [&](const HighlightSpan& sp) -> std::optional<std::size_t> {
      std::size_t at = base + sp.begin;
      // Ignores non-brackets and everything on the caret's side of `from`, which on the starting
      // line also skips the bracket itself.
      if (!is_bracket_span(text, sp) || (forward ? at <= from : at >= from)) return std::nullopt;
      if (text[sp.begin] == open) ++depth;
      // A partner met at depth zero is the match; otherwise it closes one nested pair. For "((x))"
      // searching from offset 0: "(" at 1 raises depth to 1, ")" at 3 drops it to 0, and ")" at 4
      // matches, giving (0, 4).
      if (text[sp.begin] == close && depth-- == 0) return at;
      return std::nullopt;
    };
    if (forward) {
      for (const HighlightSpan& sp : spans)
        if (auto at = visit(sp)) return std::make_pair(from, *at);
    } else {
      // Backward search walks a line's spans from its end, so the nearest bracket is met first.
      for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (auto at = visit(*it)) return std::make_pair(from, *at);
    }
    if (forward ? l == last : l == first) return std::nullopt;
  }
}

namespace {

using Editor = CodeEditor::Impl;

// What one paint of the editor works from: the visible lines and where they go.
struct EditorView {
  Rect text_area;
  double lh = 0;       // line height
  double text_dy = 0;  // from a line's top to its text
  double gutter = 0;
  double top = 0;  // y of line 0
  double tx = 0;   // x of column 0
  std::size_t first = 0, last = 0;
  TextSelection sel;
  std::size_t caret_line = 0;
  bool show_caret = false;
};

// Build this only after scrolling is clamped, since the visible range is read from `scroll`.
EditorView view_of(Editor& s, const LineGeometry& g, Instant now) {
  const Rect& r = s.rect;
  EditorView v;
  v.lh = s.line_height();
  // Centres the font's glyph row in the taller editor line.
  v.text_dy = (v.lh - g.line_height()) * 0.5;
  v.gutter = s.gutter_width(g);
  v.text_area = {r.x0 + v.gutter, r.y0, r.x1, r.y1};
  v.top = s.lines_top();
  v.tx = s.text_x0(g) - s.scroll.x;
  const std::size_t n = s.core.line_count();
  v.first = std::min(
      n - 1, static_cast<std::size_t>(std::max(0.0, s.scroll.y - CodeEditor::kPadY) / v.lh));
  v.last = std::min(n - 1, static_cast<std::size_t>(std::max(0.0, s.scroll.y + r.height()) / v.lh));
  v.sel = s.core.selection();
  v.caret_line = s.core.line_of(v.sel.caret);
  v.show_caret = s.focused && s.window_active && s.blink.visible(now);
  return v;
}

// A selection dragged past an edge keeps scrolling, faster the farther the pointer is.
void scroll_with_drag(Editor& s, const LineGeometry& g, Instant previous, Instant now) {
  Point over = s.drag_overshoot(g);
  if (over.x == 0 && over.y == 0) return;
  // The frame interval is capped at 0.1 s, so a long pause between frames cannot make the view
  // jump far.
  double dt = std::clamp(seconds_between(previous, now), 0.0, 0.1);
  // Speed is 120 px/s plus 12 for each pixel of overshoot, in that direction: 10 px below the
  // bottom gives 240 px/s, about 3.8 px in a 16 ms frame.
  auto speed = [](double d) { return d == 0 ? 0.0 : std::copysign(120 + 12 * std::abs(d), d); };
  s.scroll.x += speed(over.x) * dt;
  s.scroll.y += speed(over.y) * dt;
  s.clamp_scroll(g);
  // Re-extends the selection to the unmoved pointer, which now sits over different text; `dirty`
  // asks for another frame, so scrolling goes on while the pointer stays outside.
  s.drag_to(g, s.drag_pos);
  s.dirty = true;
}

// Line numbers, right-aligned in the gutter.
void draw_line_numbers(DrawContext& ctx, const Editor& s, const LineGeometry& g,
                       const EditorView& v) {
  const Colors& c = ctx.theme.colors;
  for (std::size_t line = v.first; line <= v.last; ++line) {
    std::string number = std::to_string(line + 1);
    // The right edge sits 10 px inside the gutter's. With a fixed-width face the width is digits
    // times the advance: "12" at an 8 px advance starts 26 px left of the gutter edge.
    double x = s.rect.x0 + v.gutter - 10 - static_cast<double>(number.size()) * g.advance();
    Color color = line == v.caret_line && s.focused ? c.text : c.text_secondary;
    ctx.text.draw_text(ctx.scene, {x, v.top + static_cast<double>(line) * v.lh + v.text_dy}, number,
                       TextStyle{s.px, color, FontFamily::Mono, false});
  }
}

// The current line's shade, the selection (a selected line feed shows as half a column past the
// line's end) and the bracket pair's marks behind one line's text.
void draw_line_ground(DrawContext& ctx, const Editor& s, const LineGeometry& g, const EditorView& v,
                      std::size_t line, const LineXs& xs,
                      std::optional<std::pair<std::size_t, std::size_t>> brackets) {
  const Colors& c = ctx.theme.colors;
  const double y = v.top + static_cast<double>(line) * v.lh;
  const std::size_t ls = s.core.line_start(line);
  const std::size_t le = ls + s.core.line_text(line).size();
  const TextSelection& sel = v.sel;
  if (line == v.caret_line && s.focused && sel.empty())
    ctx.scene.fill_rect({v.text_area.x0, y, s.rect.x1, y + v.lh}, c.foreground.with_alpha(10));
  // True when the selection overlaps this line, including a selection that starts right at its
  // line feed.
  if (!sel.empty() && sel.begin() <= le && sel.end() > ls) {
    const Color fill = s.focused ? c.accent5.with_alpha(60) : c.foreground.with_alpha(28);
    double x0 = v.tx + xs.at(std::max(sel.begin(), ls) - ls);
    double x1 = sel.end() > le ? v.tx + xs.width + g.advance() * 0.5 : v.tx + xs.at(sel.end() - ls);
    // Skips an empty band, such as a selection that ends at the very start of this line.
    if (x1 > x0) ctx.scene.fill_rect({x0, y, x1, y + v.lh}, fill);
  }
  if (brackets)
    for (std::size_t at : {brackets->first, brackets->second})
      if (at >= ls && at < le)
        ctx.scene.fill_rect({v.tx + xs.at(at - ls), y + 1, v.tx + xs.at(at - ls + 1), y + v.lh - 1},
                            c.accent5.with_alpha(40));
}

// One line's highlighted text, with the input method's composition at the caret, and the caret.
void draw_line_text(DrawContext& ctx, Editor& s, const LineGeometry& g, const EditorView& v,
                    std::size_t line, const LineXs& xs, std::vector<HighlightSpan>& spans) {
  const Colors& c = ctx.theme.colors;
  const double y = v.top + static_cast<double>(line) * v.lh;
  const std::string_view lt = s.core.line_text(line);
  const std::size_t ls = s.core.line_start(line);
  const double preedit_width = s.preedit.empty() ? 0 : g.x_of(s.preedit, s.preedit.size());
  const bool gap_here = line == v.caret_line && !s.preedit.empty();
  // Off the caret line, or with no preedit, `gap_at` is npos, so `draw_piece` neither splits nor
  // shifts.
  const std::size_t gap_at = gap_here ? v.sel.caret - ls : std::string_view::npos;
  s.spans_of(line, spans);
  for (const HighlightSpan& span : spans) {
    // Whitespace has nothing to paint; tabs take their width from `xs`.
    if (span.kind == TokenKind::Whitespace) continue;
    TextStyle style{s.px, token_color(ctx.theme, span.kind), FontFamily::Mono, false};
    if (s.language == Language::Plain) style.color = c.text;
    draw_piece(ctx, lt, xs, span.begin, span.end, v.tx, y + v.text_dy, style, gap_at,
               preedit_width);
  }
  if (gap_here) {
    double px0 = v.tx + xs.at(gap_at);
    ctx.text.draw_text(ctx.scene, {px0, y + v.text_dy}, s.preedit,
                       TextStyle{s.px, c.text, FontFamily::Mono, false});
    ctx.scene.line({px0, y + v.lh - 1.5}, {px0 + preedit_width, y + v.lh - 1.5}, 1, c.text);
  }
  if (line == v.caret_line) {
    double cx = v.tx + xs.at(v.sel.caret - ls);
    // During composition the caret sits inside the preedit at its cursor, not at the preedit's
    // start.
    if (!s.preedit.empty()) cx += g.x_of(s.preedit, s.preedit_cursor);
    // The caret rect is stored on every draw, whether or not the blink shows the caret.
    s.caret_rect = {cx - 1, y, cx + 1, y + v.lh};
    if (v.show_caret) ctx.scene.fill_rect({cx - 0.75, y + 1, cx + 0.75, y + v.lh - 1}, c.text);
  }
}

// Where the view is in a long text.
void draw_scroll_indicator(DrawContext& ctx, const Editor& s) {
  const Rect& r = s.rect;
  double total = static_cast<double>(s.core.line_count()) * s.line_height();
  double view = s.viewport_height();
  if (total <= view || view <= 0) return;
  double track = r.height() - 4;
  double thumb = std::max(24.0, track * view / total);
  // With 2000 px of lines, a 500 px viewport and a 496 px track, the thumb is 124 px; at scroll.y
  // 750 it sits halfway along the remaining 372 px, 186 px down the track.
  double y0 = r.y0 + 2 + (track - thumb) * (s.scroll.y / std::max(1.0, total - view));
  ctx.scene.fill_rounded_rect({r.x1 - 6, y0, r.x1 - 2, y0 + thumb}, 2,
                              ctx.theme.colors.text_secondary.with_alpha(110));
}

}  // namespace

void CodeEditor::draw_embedded(DrawContext& ctx) {
  Impl& s = *m;
  // Reads the last draw time before `drawn` replaces it, so drag scrolling gets this frame's
  // interval.
  const Instant previous = s.blink.last_draw;
  s.blink.drawn(ctx.now);
  if (s.rect.is_empty()) return;
  LineGeometry g(ctx.text, s.px, FontFamily::Mono);
  // Drag scrolling runs before the view is built, so this frame paints the new position.
  scroll_with_drag(s, g, previous, ctx.now);
  s.clamp_scroll(g);
  const EditorView v = view_of(s, g, ctx.now);
  s.gutter = v.gutter;

  surface::card(ctx.scene, ctx.theme, s.rect, 6, ctx.theme.colors.code_background);
  ctx.scene.push_clip(s.rect);
  draw_line_numbers(ctx, s, g, v);
  // The inner clip keeps horizontally scrolled text out of the gutter.
  ctx.scene.push_clip(v.text_area);
  const auto brackets = s.focused ? s.bracket_pair() : std::nullopt;
  LineXs xs;
  std::vector<HighlightSpan> spans;
  for (std::size_t line = v.first; line <= v.last; ++line) {
    // Each line's x stops are laid out once and shared by the ground pass and the text pass.
    g.layout(s.core.line_text(line), xs);
    // The ground is drawn first, so shading, selection and bracket marks sit behind the text.
    draw_line_ground(ctx, s, g, v, line, xs, brackets);
    draw_line_text(ctx, s, g, v, line, xs, spans);
  }
  // The scroll indicator lies along the right edge: outside the text clip but inside the editor's
  // clip.
  ctx.scene.pop_clip();
  draw_scroll_indicator(ctx, s);
  ctx.scene.pop_clip();
}

}  // namespace vorn_ui
