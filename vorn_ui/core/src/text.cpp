/*
 * Provides text helpers built on the renderer's virtual measure and caret_stops: centring text
 * vertically, eliding it to a width, and mapping an x position to a byte offset. FixedTextRenderer
 * supplies a monospace model in which each code point advances by m_advance × px. In that model,
 * UTF-8 continuation bytes belong to the character they follow.
 */
#include "vorn_ui/text.h"

#include <cmath>
#include <cstdlib>

namespace vorn_ui {

namespace {
constexpr std::string_view kEllipsis = "\u2026";

// Matches bytes of the form 10xxxxxx, which continue a multi-byte UTF-8 sequence.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

void TextRenderer::draw_text_centered_v(Scene& scene, const Rect& box, double inset_x,
                                        std::string_view text, const TextStyle& style) const {
  double h = measure(text, style.px, style.family, style.bold).height;
  // The top of the text sits half the spare height below box.y0: in a box 30 high, text 14 high
  // starts 8 below the top.
  draw_text(scene, {box.x0 + inset_x, box.y0 + (box.height() - h) * 0.5}, text, style);
}

std::string TextRenderer::elide_to_width(std::string_view text, double px, double max_width,
                                         FontFamily family) const {
  if (measure(text, px, family).width <= max_width) return std::string(text);
  // If the ellipsis alone is too wide, no prefix can fit, so the result is empty.
  if (measure(kEllipsis, px, family).width > max_width) return {};
  std::vector<CaretStop> stops = caret_stops(text, px, family);
  // Longest prefix whose elided form fits; widths grow with the prefix, so search.
  size_t lo = 0, hi = stops.size() - 1;  // stops[lo] fits (the empty prefix always does)
  // Trailing spaces are dropped before the ellipsis, so a cut between words leaves no gap before
  // it.
  auto candidate = [&](size_t i) {
    std::string_view prefix = text.substr(0, stops[i].byte);
    while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
    return std::string(prefix) + std::string(kEllipsis);
  };
  while (lo < hi) {
    // Rounding mid up keeps the loop moving when lo = hi − 1; with lo = mid the range would
    // otherwise never shrink. stops[hi] starts as the full text, which is already known not to
    // fit.
    size_t mid = (lo + hi + 1) / 2;
    if (measure(candidate(mid), px, family).width <= max_width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return candidate(lo);
}

size_t TextRenderer::index_at_x(std::string_view text, double px, double x,
                                FontFamily family) const {
  std::vector<CaretStop> stops = caret_stops(text, px, family);
  size_t best = 0;
  double best_d = INFINITY;
  // Keeps the caret stop nearest to x. The strict comparison sends ties to the earlier stop, and
  // an x beyond the end maps to the last stop.
  for (const auto& s : stops) {
    double d = std::abs(s.x - x);
    if (d < best_d) {
      best_d = d;
      best = s.byte;
    }
  }
  return best;
}

Size FixedTextRenderer::measure(std::string_view text, double px, FontFamily, bool) const {
  size_t points = 0;
  for (unsigned char c : text)
    if (!is_continuation(c) && c != '\n') ++points;
  return {static_cast<double>(points) * m_advance * px, m_line * px};
}

double FixedTextRenderer::ascent(double px, FontFamily) const { return 0.8 * px; }

std::vector<CaretStop> FixedTextRenderer::caret_stops(std::string_view text, double px,
                                                      FontFamily) const {
  std::vector<CaretStop> out;
  double x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    out.push_back({i, x});
    x += m_advance * px;
  }
  // The closing stop at text.size() lets the caret sit after the last character.
  out.push_back({text.size(), x});
  return out;
}

std::string font_directory() {
  // An empty variable is treated as unset.
  if (const char* d = std::getenv("VORN_UI_FONT_DIR"); d && *d) return d;
  return "/usr/share/fonts/truetype/dejavu";
}

}  // namespace vorn_ui
