// Painting the results grid: header, the visible rows only, the scroll bar and the outline.
#include <algorithm>
#include <variant>

#include "views/colors.h"
#include "views/grid.h"

namespace db_client {

using namespace grid_style;
using vorn_ui::Rect;
using vorn_ui::TextStyle;

namespace {

// Holds references to everything a single draw call needs, so the helpers below share them without
// passing arguments. It lives only for the duration of ResultGrid::draw and owns nothing.
struct GridPainter {
  const ResultGrid& grid;
  vorn_ui::Scene& scene;
  const vorn_ui::TextRenderer& text;
  const Palette& palette;
  const QueryResult& result;

  // Calls `visit(column, left, width)` for the columns that reach into the view, left to right.
  template <class Visit>
  void for_visible_columns(Visit&& visit) const {
    // Visits every column whose span touches the view, including columns only partly inside it;
    // the clip set by draw trims the overhang. Example: rect.x0 = 0, horizontal_scroll = 100,
    // widths 70 and 70. The first column spans -100..-30 and is skipped. The second spans -30..40
    // and is visited with left = -30.
    const Rect& r = grid.rect;
    double left = grid.content_left();
    // A result whose columns outgrew the widths (not rebuilt yet) shows only the fitted ones.
    const size_t columns = std::min(grid.column_widths.size(), result.columns.size());
    for (size_t c = 0; c < columns; ++c) {
      double w = grid.column_widths[c];
      // Columns lie left to right, so once a left edge passes the view's right edge, no later
      // column can be visible.
      if (left > r.x1) break;
      if (left + w >= r.x0) visit(c, left, w);
      left += w;
    }
  }

  // Centres text vertically using the measured height of "Ag". Example: a 26px band with a
  // 16px-high "Ag" puts the text top 5px below the band top.
  double text_top(double band_top, double band_height, double px) const {
    return band_top + (band_height - text.measure("Ag", px).height) * 0.5;
  }

  // When the columns together are narrower than the view, stripes, hover fill and the header rule
  // stop at the last column instead of running to the view's edge.
  double content_right() const {
    return std::min(grid.content_left() + grid.total_width(), grid.rect.x1);
  }

  void header() const {
    const Rect& r = grid.rect;
    const double bottom = grid.header_bottom();
    scene.fill_rect({r.x0, r.y0, r.x1, bottom}, palette.header_fill);
    // Column dividers reach through the header and the visible rows only, and never below the
    // grid's rectangle.
    const double lines_to =
        std::min(bottom + grid.row_height * static_cast<double>(grid.visible_rows()), r.y1);
    const double y = text_top(r.y0, grid.header_height, TEXT_PX);
    for_visible_columns([&](size_t c, double left, double w) {
      std::string caption = result.columns[c];
      // The arrow is added before eliding, so in a narrow column it can be elided away together
      // with the caption's tail.
      if (grid.sort_active && grid.sort_column == c) caption += grid.ascending ? " ▲" : " ▼";
      caption = text.elide_to_width(caption, TEXT_PX, w - 2 * CELL_INSET);
      text.draw_text(scene, {left + CELL_INSET, y}, caption, TEXT_PX, palette.primary);
      scene.fill_rect({left + w - 1, r.y0, left + w, lines_to}, palette.border);
    });
    scene.line({r.x0, bottom}, {content_right(), bottom}, 1.5,
               palette.edge_on(palette.header_fill));
  }

  // `k` is the screen slot and sets the vertical position. `position` is the index in the display
  // order and decides hover and striping. Because striping follows `position`, a stripe stays with
  // its row as the view scrolls by one row.
  void row(size_t k, size_t position, const std::vector<CellValue>& cells) const {
    const double top = grid.header_bottom() + static_cast<double>(k) * grid.row_height;
    Rect band{grid.rect.x0, top, content_right(), top + grid.row_height};
    if (grid.hovered_row == position)
      scene.fill_rect(band, palette.hover);
    else if (position % 2 == 1)
      scene.fill_rect(band, palette.alternate_row);
    const double y = text_top(top, grid.row_height, TEXT_PX);
    // A row with fewer cells than columns draws its missing cells as NULL. The static instance
    // gives the reference something to bind to.
    static const CellValue null_cell = NullCell{};
    for_visible_columns([&](size_t c, double left, double w) {
      const CellValue& cell = c < cells.size() ? cells[c] : null_cell;
      std::string shown = grid_cell_text(cell);
      const bool numeric =
          std::holds_alternative<int64_t>(cell) || std::holds_alternative<double>(cell);
      if (numeric) {
        // Numbers are right-aligned within the insets. The max keeps a number wider than the cell
        // from starting left of the left inset.
        double x =
            std::max(left + w - CELL_INSET - text.measure(shown, TEXT_PX).width, left + CELL_INSET);
        text.draw_text(scene, {x, y}, shown, TEXT_PX, palette.numeric_text);
        return;
      }
      vorn_ui::Color color =
          std::holds_alternative<NullCell>(cell) ? palette.null_text : palette.primary;
      text.draw_text(scene, {left + CELL_INSET, y},
                     text.elide_to_width(shown, TEXT_PX, w - 2 * CELL_INSET), TEXT_PX, color);
    });
  }

  // Walks only the visible slots. It stops at the end of the display order, or at an index the
  // current result does not have, which happens when the display order was built for an earlier
  // result.
  void rows() const {
    const size_t visible = grid.visible_rows();
    for (size_t k = 0; k < visible; ++k) {
      size_t position = grid.row_offset + k;
      if (position >= grid.display_order.size()) break;
      size_t index = grid.display_order[position];
      if (index >= result.rows.size()) break;
      row(k, position, result.rows[index]);
    }
  }

  void scroll_bar() const {
    const double max_scroll = grid.max_horizontal_scroll();
    if (max_scroll <= SCROLL_BAR_SLACK) return;
    const Rect& r = grid.rect;
    const double view = r.width();
    Rect track{r.x0, r.y1 - 4, r.x1, r.y1 - 1};
    scene.fill_rounded_rect(track, vorn_ui::clamp_radius(track, 1.5), palette.alternate_row);
    // The thumb's share of the track equals the visible share of the content, but is never less
    // than 8%. Example: view 400, total 1600 gives 0.25, so a 100px thumb. With max_scroll 1200
    // and horizontal_scroll 600, the thumb starts at x0 + 0.5 × 300 = x0 + 150.
    double thumb_w = view * std::clamp(view / grid.total_width(), 0.08, 1.0);
    double thumb_x = r.x0 + (grid.horizontal_scroll / max_scroll) * (view - thumb_w);
    Rect thumb{thumb_x, track.y0, thumb_x + thumb_w, track.y1};
    scene.fill_rounded_rect(thumb, vorn_ui::clamp_radius(thumb, 1.5), palette.muted);
  }
};

}  // namespace

// The header and rows are clipped to the grid's rectangle. The scroll bar and outline are drawn
// after the clip is popped, and the palette is derived from the theme anew on each draw. A result
// with no columns shows a single message instead: "no columns" when it was expected to return
// rows, "executed" otherwise.
void ResultGrid::draw(vorn_ui::Scene& scene, const vorn_ui::Theme& theme,
                      const vorn_ui::TextRenderer& text, const QueryResult& result) const {
  const Palette palette = Palette::from(theme);
  scene.fill_rect(rect, palette.surface);
  if (result.columns.empty()) {
    std::string_view message = result.returns_rows ? NO_COLUMNS_TEXT : EXECUTED_TEXT;
    text.draw_text(scene, {rect.x0 + 16, rect.y0 + 16}, message, EMPTY_TEXT_PX, palette.muted);
    return;
  }
  GridPainter painter{*this, scene, text, palette, result};
  scene.push_clip(rect);
  painter.header();
  painter.rows();
  scene.pop_clip();
  painter.scroll_bar();
  vorn_ui::surface::edge_outline(scene, rect, 0, palette.border);
}

}  // namespace db_client
