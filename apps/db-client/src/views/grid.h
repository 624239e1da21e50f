#pragma once
// The results grid: one statement result (or one table page) as a sortable, virtualised table.
// The grid keeps only view state; the result stays in the session and is handed to every call,
// so a grid never holds a stale copy of rows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/results.h"
#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {

// Text sizes and spacing of the grid.
namespace grid_style {
inline constexpr double TEXT_PX = 13;
inline constexpr double EMPTY_TEXT_PX = 14;
inline constexpr double CELL_INSET = 10;   // text from a cell's edge
inline constexpr double MIN_COLUMN = 70;   // no column is narrower
inline constexpr double MAX_FITTED = 360;  // cell contents widen a column at most to this
inline constexpr double SORT_ARROW_ROOM = 16;
inline constexpr size_t FIT_ROWS = 60;    // rows looked at when fitting widths
inline constexpr size_t FIT_CHARS = 40;   // characters of a cell looked at when fitting
inline constexpr size_t CELL_CHARS = 60;  // longer cell texts are cut
inline constexpr size_t CUT_CHARS = 57;   // ... to this many characters and "…"
inline constexpr int WHEEL_ROWS_PER_LINE = 3;
inline constexpr double WHEEL_PIXELS_PER_LINE = 24;
inline constexpr double WHEEL_COLUMN_PIXELS = 40;  // horizontal pixels per wheel line
inline constexpr double SCROLL_BAR_SLACK = 0.5;    // overflow below this is not scrollable
}  // namespace grid_style

inline constexpr std::string_view NO_COLUMNS_TEXT = "Query returned no columns.";
inline constexpr std::string_view EXECUTED_TEXT = "Statement executed.";

// The text a cell shows: its rendering, cut after 57 characters with "…" when longer than 60.
std::string grid_cell_text(const CellValue& cell);

class ResultGrid {
 public:
  // ---- view state ----
  bool sort_active = false;
  size_t sort_column = 0;
  bool ascending = true;
  std::optional<size_t> hovered_row;  // position in the display order
  std::vector<double> column_widths;  // one per result column after a rebuild
  std::vector<size_t> display_order;  // permutation of result row indices
  size_t row_offset = 0;              // first visible position in the display order
  double horizontal_scroll = 0;
  vorn_ui::Rect rect;  // set by the layout pass
  double header_height = 30;
  double row_height = 26;

  // Header and row heights from the measured height of "Ag".
  void refresh_metrics(const vorn_ui::TextRenderer& text);
  // New result: metrics, widths, scroll positions back to 0, display order with the current sort.
  void rebuild(const QueryResult& result, const vorn_ui::TextRenderer& text);
  // Rebuilds when `generation` differs from the one last seen and the result exists; remembers
  // the generation either way. True when it rebuilt.
  bool sync(const std::optional<QueryResult>& result, uint64_t generation,
            const vorn_ui::TextRenderer& text);

  void draw(vorn_ui::Scene& scene, const vorn_ui::Theme& theme, const vorn_ui::TextRenderer& text,
            const QueryResult& result) const;

  std::optional<size_t> row_hit(vorn_ui::Point p, size_t row_count) const;
  std::optional<size_t> header_hit(vorn_ui::Point p) const;
  // Sorts on `column` ascending, or flips the direction when it already sorts on it.
  void header_click(size_t column, const QueryResult& result);
  // A primary press: on a header cell while the result exists it sorts. True when consumed.
  bool press(vorn_ui::Point p, const std::optional<QueryResult>& result);
  // The row under the pointer becomes the hovered one. True when that changed.
  bool hover(vorn_ui::Point p, size_t row_count);
  void scroll_rows(int64_t delta, size_t row_count);
  void scroll_horizontally(double delta);
  // A wheel event over the grid; always consumed by the caller.
  void wheel(const vorn_ui::Wheel& wheel, size_t row_count);

  // ---- geometry ----
  size_t visible_rows() const;
  double total_width() const;
  // The most the content can scroll right; 0 when it overflows by no more than half a pixel.
  double max_horizontal_scroll() const;
  double content_left() const { return rect.x0 - horizontal_scroll; }
  double header_bottom() const { return rect.y0 + header_height; }

 private:
  void fit_widths(const QueryResult& result, const vorn_ui::TextRenderer& text);
  void sort_rows(const QueryResult& result);

  std::optional<uint64_t> m_seen_generation;
};

}  // namespace db_client
