/*
 * LineXs answers two questions about one line: the x of a byte offset, and the boundary nearest to
 * an x. It uses either arithmetic (linear) or the stops that LineGeometry::layout records. x_of
 * and byte_at lay the line out again on every call. CaretBlink derives visibility and its next
 * change from the time elapsed since its epoch.
 */
#include "text_line_geometry.h"

#include <algorithm>
#include <cmath>

namespace vorn_ui {

double LineXs::at(size_t byte) const {
  if (linear) return static_cast<double>(byte) * advance;
  // Last stop at or before `byte` (a byte inside a character sits at its start).
  auto it = std::upper_bound(stops.begin(), stops.end(), byte,
                             [](size_t b, const CaretStop& s) { return b < s.byte; });
  if (it == stops.begin()) return 0;
  return std::prev(it)->x;
}

size_t LineXs::nearest(double x, size_t line_size) const {
  if (linear) {
    if (x <= 0 || advance <= 0) return 0;
    // Example: with advance 8, x 19 rounds 2.375 to 2; the result never passes the line end.
    return std::min(line_size, static_cast<size_t>(std::lround(x / advance)));
  }
  size_t best = 0;
  double best_d = INFINITY;
  for (const CaretStop& s : stops) {
    double d = std::abs(s.x - x);
    // The strict < keeps the earlier stop on a tie; with no stops the result is 0.
    if (d < best_d) {
      best_d = d;
      best = s.byte;
    }
  }
  return best;
}

LineGeometry::LineGeometry(const TextRenderer& renderer, double px, FontFamily family)
    : m_renderer(renderer), m_px(px), m_family(family) {
  // Ten columns measured at once: the advance without the rounding of a single glyph.
  m_advance = renderer.measure("0000000000", px, family).width / 10.0;
  m_line_height = renderer.measure("Ag", px, family).height;
}

void LineGeometry::layout(std::string_view line, LineXs& out) const {
  out.advance = m_advance;
  out.stops.clear();
  // Only monospace lines can be linear; every other face goes through stops.
  bool ascii = m_family == FontFamily::Mono;
  bool tabs = false;
  for (unsigned char c : line) {
    if (c >= 0x80) ascii = false;
    if (c == '\t') tabs = true;
  }
  if (ascii && !tabs) {
    out.linear = true;
    out.width = static_cast<double>(line.size()) * m_advance;
    return;
  }
  out.linear = false;
  double tab =
      kTabColumns *
      (m_family == FontFamily::Mono ? m_advance : m_renderer.measure(" ", m_px, m_family).width);
  double x0 = 0;
  size_t seg = 0;
  while (true) {
    size_t t = line.find('\t', seg);
    std::string_view part =
        line.substr(seg, t == std::string_view::npos ? line.size() - seg : t - seg);
    if (!part.empty()) {
      if (ascii) {
        for (size_t i = 0; i < part.size(); ++i)
          out.stops.push_back({seg + i, x0 + static_cast<double>(i) * m_advance});
        x0 += static_cast<double>(part.size()) * m_advance;
      } else {
        std::vector<CaretStop> stops = m_renderer.caret_stops(part, m_px, m_family);
        // The renderer's last stop is the part's end; it is skipped because a tab stop or the
        // final line-end stop takes its place, and its x advances x0.
        for (size_t i = 0; i + 1 < stops.size(); ++i)
          out.stops.push_back({seg + stops[i].byte, x0 + stops[i].x});
        x0 += stops.empty() ? 0 : stops.back().x;
      }
    }
    if (t == std::string_view::npos) break;
    out.stops.push_back({t, x0});
    // Moves to the next multiple of tab. With tab 32, x0 40 goes to 64, and x0 32 also goes to 64;
    // the 1e-9 keeps a value like 31.9999999999 from flooring to the previous stop.
    x0 = tab > 0 ? (std::floor(x0 / tab + 1e-9) + 1) * tab : x0;
    seg = t + 1;
  }
  out.stops.push_back({line.size(), x0});
  out.width = x0;
}

double LineGeometry::x_of(std::string_view line, size_t byte) const {
  LineXs xs;
  layout(line, xs);
  return xs.at(byte);
}

size_t LineGeometry::byte_at(std::string_view line, double x) const {
  LineXs xs;
  layout(line, xs);
  return xs.nearest(x, line.size());
}

bool CaretBlink::visible(Instant now) const {
  double t = seconds_between(epoch, now);
  if (t < 0) return true;
  auto half = static_cast<long>(t / kHalfPeriod);
  // With 0.5 s halves, t 3.2 is half 6 (visible) and t 3.7 is half 7 (hidden). From half 20 onward
  // the caret stays on.
  return half >= kIdleHalves || half % 2 == 0;
}

std::optional<Instant> CaretBlink::next_change(bool active) const {
  if (!active) return std::nullopt;
  // Measured at the last draw; no change is scheduled once the caret has turned steady.
  double t = std::max(0.0, seconds_between(epoch, last_draw));
  auto half = static_cast<long>(t / kHalfPeriod);
  if (half >= kIdleHalves) return std::nullopt;
  return epoch + std::chrono::duration_cast<Clock::duration>(Seconds((half + 1) * kHalfPeriod));
}

}  // namespace vorn_ui
