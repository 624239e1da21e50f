/*
 * Lays out, sorts and scrolls a grid of query results. sync rebuilds only when the result
 * generation changes. rebuild measures row metrics, fits column widths from the headers and the
 * first FIT_ROWS rows, resets scrolling and recomputes the sort. Sorting never moves result rows;
 * it permutes display_order indices, and header clicks pick the column and direction. Hit tests,
 * hover and scrolling all derive from rect, header_height, row_height and row_offset.
 */
#include "views/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace db_client {

using namespace grid_style;

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; skipping them makes the count one per code
// point.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the first `n` code points, or nullopt when the text has no more than `n`.
std::optional<size_t> prefix_bytes(std::string_view text, size_t n) {
  // For "héllo" with n = 2: i = 0 counts h, i = 1 counts é's lead byte, i = 2 is skipped, and i =
  // 3 finds points == 2 and returns 3. A text of exactly n points returns nullopt.
  size_t points = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (points == n) return i;
    ++points;
  }
  return std::nullopt;
}

// What one row contributes to the comparison on the sort column, computed once per row so the
// sort never renders a cell twice.
struct SortKey {
  enum class Kind : uint8_t { Missing, Null, Number, Text } kind = Kind::Missing;
  double number = 0;
  std::string lowered;  // the lower-cased display text (numbers too, for mixed columns)
};

SortKey sort_key(const std::vector<CellValue>& row, size_t column) {
  SortKey key;
  if (column >= row.size()) return key;
  const CellValue& cell = row[column];
  if (std::holds_alternative<NullCell>(cell)) {
    key.kind = SortKey::Kind::Null;
    return key;
  }
  if (auto* i = std::get_if<int64_t>(&cell)) {
    key.kind = SortKey::Kind::Number;
    key.number = static_cast<double>(*i);
  } else if (auto* f = std::get_if<double>(&cell)) {
    key.kind = SortKey::Kind::Number;
    key.number = *f;
  } else {
    key.kind = SortKey::Kind::Text;
  }
  // Only ASCII A–Z are lowered; all other bytes, including multibyte UTF-8, are left unchanged.
  key.lowered = render_cell(cell);
  for (char& c : key.lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Three-way comparison in the ascending sense: missing cells, then NULLs, then values.
int compare_keys(const SortKey& a, const SortKey& b) {
  using Kind = SortKey::Kind;
  // Rank 0 is missing, 1 is NULL and 2 is any value; within ranks 0 and 1 every key ties.
  auto rank = [](Kind k) { return k == Kind::Missing ? 0 : k == Kind::Null ? 1 : 2; };
  if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind) ? -1 : 1;
  if (rank(a.kind) < 2) return 0;
  // A number against text falls through to the rendered-text comparison, so 10 sorts before the
  // text "9" because "1" < "9".
  if (a.kind == Kind::Number && b.kind == Kind::Number) {
    if (a.number < b.number) return -1;
    if (a.number > b.number) return 1;
    return 0;  // equal, or NaN on either side
  }
  int c = a.lowered.compare(b.lowered);  // bytewise: char_traits<char> compares as unsigned
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// Text over CELL_CHARS code points is cut to CUT_CHARS and given an ellipsis; text of exactly
// CELL_CHARS stays whole. The unchecked second lookup depends on CUT_CHARS not exceeding
// CELL_CHARS.
std::string grid_cell_text(const CellValue& cell) {
  std::string text = render_cell(cell);
  if (!prefix_bytes(text, CELL_CHARS)) return text;
  text.resize(*prefix_bytes(text, CUT_CHARS));
  text += "\u2026";
  return text;
}

void ResultGrid::refresh_metrics(const vorn_ui::TextRenderer& text) {
  // With "Ag" measuring 14, the header is max(26, 30) = 30 and a row max(22, 26) = 26; at 20 they
  // become 32 and 28.
  double h = text.measure("Ag", TEXT_PX).height;
  header_height = std::max(h + 12, 30.0);
  row_height = std::max(h + 8, 26.0);
}

void ResultGrid::rebuild(const QueryResult& result, const vorn_ui::TextRenderer& text) {
  refresh_metrics(text);
  fit_widths(result, text);
  row_offset = 0;
  horizontal_scroll = 0;
  sort_rows(result);
}

bool ResultGrid::sync(const std::optional<QueryResult>& result, uint64_t generation,
                      const vorn_ui::TextRenderer& text) {
  // The generation is recorded even when there is no result, so a later result under that same
  // generation will not rebuild.
  if (m_seen_generation == generation) return false;
  m_seen_generation = generation;
  if (!result) return false;
  rebuild(*result, text);
  return true;
}

void ResultGrid::fit_widths(const QueryResult& result, const vorn_ui::TextRenderer& text) {
  const size_t columns = result.columns.size();
  column_widths.assign(columns, MIN_COLUMN);
  for (size_t c = 0; c < columns; ++c) {
    // Header widths reserve room for the sort arrow and are not capped. Cell-driven growth is
    // capped at MAX_FITTED.
    double w = text.measure(result.columns[c], TEXT_PX).width + 2 * CELL_INSET + SORT_ARROW_ROOM;
    column_widths[c] = std::max(w, MIN_COLUMN);
  }
  const size_t rows = std::min(result.rows.size(), FIT_ROWS);
  for (size_t r = 0; r < rows; ++r) {
    const auto& row = result.rows[r];
    // Cells beyond the column count are ignored; short rows add only the cells they have.
    for (size_t c = 0; c < std::min(row.size(), columns); ++c) {
      std::string shown = render_cell(row[c]);
      if (auto cut = prefix_bytes(shown, FIT_CHARS)) shown.resize(*cut);
      double w = std::max(text.measure(shown, TEXT_PX).width + 2 * CELL_INSET, MIN_COLUMN);
      if (w > column_widths[c]) column_widths[c] = std::min(w, MAX_FITTED);
    }
  }
}

void ResultGrid::sort_rows(const QueryResult& result) {
  const size_t n = result.rows.size();
  display_order.resize(n);
  for (size_t i = 0; i < n; ++i) display_order[i] = i;
  // display_order is reset to result order first, so an unsorted grid shows rows as returned.
  if (!sort_active || n < 2) return;
  std::vector<SortKey> keys;
  keys.reserve(n);
  for (const auto& row : result.rows) keys.push_back(sort_key(row, sort_column));
  const int sense = ascending ? 1 : -1;
  // The sense flips the comparison; stable_sort keeps tied keys in result order either way.
  // Descending puts NULL and missing cells last.
  std::stable_sort(display_order.begin(), display_order.end(),
                   [&](size_t a, size_t b) { return sense * compare_keys(keys[a], keys[b]) < 0; });
}

void ResultGrid::header_click(size_t column, const QueryResult& result) {
  // A new column starts ascending; clicking the same column again flips the direction.
  if (sort_active && sort_column == column) {
    ascending = !ascending;
  } else {
    sort_active = true;
    sort_column = column;
    ascending = true;
  }
  sort_rows(result);
}

bool ResultGrid::press(vorn_ui::Point p, const std::optional<QueryResult>& result) {
  if (!result) return false;
  auto column = header_hit(p);
  if (!column) return false;
  header_click(*column, *result);
  return true;
}

bool ResultGrid::hover(vorn_ui::Point p, size_t row_count) {
  auto row = row_hit(p, row_count);
  if (row == hovered_row) return false;
  hovered_row = row;
  return true;
}

size_t ResultGrid::visible_rows() const {
  if (row_height <= 0) return 0;
  // With a height of 300, header 30 and rows of 26: floor(270 / 26) = 10.
  double rows = std::floor((rect.height() - header_height) / row_height);
  return rows > 0 ? static_cast<size_t>(rows) : 0;
}

double ResultGrid::total_width() const {
  double total = 0;
  for (double w : column_widths) total += w;
  return total;
}

double ResultGrid::max_horizontal_scroll() const {
  double overflow = std::max(total_width() - rect.width(), 0.0);
  // An overflow within SCROLL_BAR_SLACK counts as none, so there is no horizontal scrolling for a
  // few units.
  return overflow > SCROLL_BAR_SLACK ? overflow : 0.0;
}

std::optional<size_t> ResultGrid::row_hit(vorn_ui::Point p, size_t row_count) const {
  if (p.y < header_bottom() || p.x < rect.x0 || p.x > rect.x1 || row_height <= 0)
    return std::nullopt;
  double k = std::floor((p.y - header_bottom()) / row_height);
  if (k >= static_cast<double>(visible_rows())) return std::nullopt;
  // The position counts from the top of the whole list, not the window, and is bounded by
  // row_count.
  size_t position = row_offset + static_cast<size_t>(k);
  if (position >= row_count) return std::nullopt;
  return position;
}

std::optional<size_t> ResultGrid::header_hit(vorn_ui::Point p) const {
  if (p.y < rect.y0 || p.y >= header_bottom() || p.x < rect.x0 || p.x > rect.x1)
    return std::nullopt;
  double left = content_left();
  for (size_t c = 0; c < column_widths.size(); ++c) {
    if (p.x >= left && p.x < left + column_widths[c]) return c;
    left += column_widths[c];
  }
  return std::nullopt;
}

void ResultGrid::scroll_rows(int64_t delta, size_t row_count) {
  const size_t visible = visible_rows();
  // With 100 rows and 10 visible, the offset is clamped to 0..90.
  const int64_t last = row_count > visible ? static_cast<int64_t>(row_count - visible) : 0;
  int64_t offset = static_cast<int64_t>(row_offset);
  // Saturate instead of overflowing on absurd deltas.
  if (delta > 0 && offset > std::numeric_limits<int64_t>::max() - delta)
    offset = std::numeric_limits<int64_t>::max();
  else
    offset += delta;
  row_offset = static_cast<size_t>(std::clamp<int64_t>(offset, 0, last));
}

void ResultGrid::scroll_horizontally(double delta) {
  if (delta == 0 || std::isnan(delta)) return;
  horizontal_scroll = std::clamp(horizontal_scroll + delta, 0.0, max_horizontal_scroll());
}

void ResultGrid::wheel(const vorn_ui::Wheel& wheel, size_t row_count) {
  const bool pixels = wheel.kind == vorn_ui::WheelKind::Pixels;
  // Pixel deltas are turned into lines first.
  const double lines = pixels ? wheel.dy / WHEEL_PIXELS_PER_LINE : wheel.dy;
  // A positive horizontal delta asks for content further left, as everywhere in the window.
  const double across = pixels ? wheel.dx : wheel.dx * WHEEL_COLUMN_PIXELS;
  if (wheel.modifiers.shift) {
    // With shift held, vertical lines scroll horizontally and dx is ignored.
    scroll_horizontally(-lines * WHEEL_COLUMN_PIXELS);
    return;
  }
  // trunc rounds toward zero, so under one row of movement scrolls nothing; NaN becomes 0 below.
  double rows = std::trunc(-WHEEL_ROWS_PER_LINE * lines);
  // 9e18 lies below int64's maximum of about 9.22e18, so the cast cannot overflow.
  constexpr double big = 9.0e18;  // saturate before the conversion
  scroll_rows(static_cast<int64_t>(std::clamp(std::isnan(rows) ? 0.0 : rows, -big, big)),
              row_count);
  if (across != 0) scroll_horizontally(-across);
}

}  // namespace db_client
