// The results grid on the recording scene with fixed text metrics (a code point advances half its
// font size; "Ag" at 13 px is 16.25 high, so the header is 30 and a row 26 high).
#include "views/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {
namespace {

using vorn_ui::FixedTextRenderer;
using vorn_ui::RecordingScene;
using vorn_ui::Rect;
using Row = std::vector<CellValue>;

// Sets returns_rows so the grid treats the result as a row set. Compare the `change` result in
// ResultsWithoutColumnsShowOneMessage, which only carries rows_affected.
QueryResult rows_result(std::vector<std::string> columns, std::vector<Row> rows) {
  QueryResult r;
  r.columns = std::move(columns);
  r.rows = std::move(rows);
  r.returns_rows = true;
  return r;
}

// `n` rows of one integer column each.
QueryResult counting(size_t n, size_t columns = 1) {
  std::vector<std::string> names;
  for (size_t c = 0; c < columns; ++c) names.push_back("c" + std::to_string(c));
  std::vector<Row> rows;
  // Every cell of row i holds the integer i. So any column of row 500 reads "500", which the
  // drawing tests use to find the rows on screen.
  for (size_t i = 0; i < n; ++i) rows.push_back(Row(columns, CellValue{int64_t(i)}));
  return rows_result(names, rows);
}

// The grid does not hold the result. draw and wheel pass the fixture's copy in, so tests that
// replace `result` must also call rebuild.
struct GridFixture {
  FixedTextRenderer text;
  vorn_ui::Theme theme = vorn_ui::Theme::default_theme();
  ResultGrid grid;
  QueryResult result;

  // The rectangle holds the header and `rows` whole rows (plus `extra` pixels).
  GridFixture(QueryResult r, double width = 400, double rows = 10, double extra = 0)
      : result(std::move(r)) {
    // The header is 30 and each row 26 high. For example, rows = 10 gives a rectangle 290 high,
    // and `extra` adds a partial row.
    grid.rect = {0, 0, width, 30 + 26 * rows + extra};
    // rebuild derives column widths, metrics and display order from the result with the fixture's
    // text metrics.
    grid.rebuild(result, text);
  }
  RecordingScene draw() const {
    RecordingScene scene;
    grid.draw(scene, theme, text, result);
    return scene;
  }
  std::vector<size_t> order() const { return grid.display_order; }
  void wheel(vorn_ui::WheelKind kind, double dx, double dy, bool shift = false) {
    vorn_ui::Wheel w;
    w.kind = kind;
    w.dx = dx;
    w.dy = dy;
    w.modifiers.shift = shift;
    // The row count goes in so the vertical offset can be clamped to the last full page.
    grid.wheel(w, result.rows.size());
  }
};

TEST(GridMetrics, HeightsFromMeasuredText) {
  GridFixture f(counting(1));
  EXPECT_DOUBLE_EQ(f.grid.header_height, 30);
  EXPECT_DOUBLE_EQ(f.grid.row_height, 26);
  FixedTextRenderer tall(0.5, 2.5);  // "Ag" 32.5 high at 13 px
  // After re-measuring with the taller renderer, header and row both grow by 14.5 px, so the
  // header stays 4 px taller than a row.
  f.grid.refresh_metrics(tall);
  EXPECT_DOUBLE_EQ(f.grid.header_height, 44.5);
  EXPECT_DOUBLE_EQ(f.grid.row_height, 40.5);
}

TEST(GridSort, HeaderClicksCycleAscendingDescendingAscending) {
  // The values 3, 1, 2 sort ascending as rows 1, 2, 0 and descending as rows 0, 2, 1.
  GridFixture f(rows_result({"n"}, {{int64_t(3)}, {int64_t(1)}, {int64_t(2)}}));
  EXPECT_EQ(f.order(), (std::vector<size_t>{0, 1, 2}));
  f.grid.row_offset = 0;
  // The first click on an unsorted column starts ascending.
  f.grid.header_click(0, f.result);
  EXPECT_TRUE(f.grid.ascending);
  EXPECT_EQ(f.order(), (std::vector<size_t>{1, 2, 0}));
  f.grid.header_click(0, f.result);
  EXPECT_FALSE(f.grid.ascending);
  EXPECT_EQ(f.order(), (std::vector<size_t>{0, 2, 1}));
  f.grid.header_click(0, f.result);
  EXPECT_TRUE(f.grid.ascending);
  EXPECT_EQ(f.order(), (std::vector<size_t>{1, 2, 0}));
  // The caption carries the direction.
  EXPECT_NE(f.draw().find_text("n ▲"), nullptr);
  // A fourth click flips to descending again, and the caption's arrow follows.
  f.grid.header_click(0, f.result);
  EXPECT_NE(f.draw().find_text("n ▼"), nullptr);
}

TEST(GridSort, AnotherColumnStartsAscending) {
  GridFixture f(
      rows_result({"a", "b"}, {{int64_t(1), std::string("y")}, {int64_t(2), std::string("x")}}));
  f.grid.header_click(0, f.result);
  f.grid.header_click(0, f.result);
  // Column 0 was left descending, but moving to column 1 starts ascending again. "x" before "y"
  // puts row 1 first.
  f.grid.header_click(1, f.result);
  EXPECT_TRUE(f.grid.ascending);
  EXPECT_EQ(f.grid.sort_column, 1u);
  EXPECT_EQ(f.order(), (std::vector<size_t>{1, 0}));
}

// One row set with the display orders expected after one header click (ascending) and after two
// (descending); `name` labels the failure.
struct SortCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<size_t> ascending;
  std::vector<size_t> descending;
};

TEST(GridSort, ComparisonTable) {
  const std::vector<SortCase> cases = {
      {"numbers compare by value: 2 before 10",
       {{int64_t(10)}, {2.0}, {int64_t(-1)}, {2.5}},
       {2, 1, 3, 0},
       {0, 3, 1, 2}},
      {"texts of digits compare as text",
       {{std::string("10")}, {std::string("2")}},
       {0, 1},
       {1, 0}},
      {"numbers mixed with text compare as lower-cased text",
       {{std::string("banana")}, {int64_t(10)}, {std::string("Apple")}, {std::string("9")}},
       {1, 3, 2, 0},
       {0, 2, 3, 1}},
      {"missing cells, then NULLs, then values; reversed when descending",
       {{std::string("b")}, {NullCell{}}, {}, {std::string("a")}, {NullCell{}}},
       {2, 1, 4, 3, 0},
       {0, 3, 1, 4, 2}},
      {"NaN equals every number, so the rows keep their order",
       {{std::nan("")}, {int64_t(1)}},
       {0, 1},
       {0, 1}},
      {"bytes sort by their rendering", {{BytesCell{9}}, {BytesCell{10}}}, {1, 0}, {0, 1}},
      {"equal values keep the result order",
       {{std::string("x")}, {std::string("X")}, {std::string("x")}},
       {0, 1, 2},
       {0, 1, 2}},
  };
  // Each case gets a fresh grid, so its first click always starts ascending.
  for (const auto& c : cases) {
    GridFixture f(rows_result({"v"}, c.rows));
    f.grid.header_click(0, f.result);
    EXPECT_EQ(f.order(), c.ascending) << c.name;
    f.grid.header_click(0, f.result);
    EXPECT_EQ(f.order(), c.descending) << c.name;
  }
}

TEST(GridSort, SortSurvivesARebuildAndAStaleColumnKeepsResultOrder) {
  GridFixture f(rows_result({"a", "b"}, {{int64_t(2), int64_t(0)}, {int64_t(1), int64_t(0)}}));
  // Clicking column 1 and then column 0 leaves column 0 ascending.
  f.grid.header_click(1, f.result);
  f.grid.header_click(0, f.result);
  f.result = rows_result({"a", "b"}, {{int64_t(5), int64_t(0)}, {int64_t(4), int64_t(0)}});
  f.grid.rebuild(f.result, f.text);
  // The new values 5 and 4 are re-sorted by the kept column 0 ascending, giving rows 1, 0.
  EXPECT_EQ(f.order(), (std::vector<size_t>{1, 0}));
  f.grid.header_click(1, f.result);
  f.result = rows_result({"a"}, {{int64_t(2)}, {int64_t(1)}, {int64_t(3)}});
  f.grid.rebuild(f.result, f.text);
  // sort_column is now 1 but the result has one column, so the rows stay in result order.
  EXPECT_EQ(f.order(), (std::vector<size_t>{0, 1, 2}));
}

TEST(GridCells, SixtyCharactersShowWholeSixtyOneAreCut) {
  std::string sixty(60, 'x');
  EXPECT_EQ(grid_cell_text(sixty), sixty);
  // Past 60 characters the text is cut to 57 plus "…", so the cell shows 58 characters.
  EXPECT_EQ(grid_cell_text(sixty + "y"), std::string(57, 'x') + "…");
  // Characters, not bytes.
  std::string accents;
  // Each "é" is two bytes in UTF-8. The 120-byte string is still 60 characters and is kept whole.
  for (int i = 0; i < 60; ++i) accents += "é";
  EXPECT_EQ(grid_cell_text(accents), accents);
  std::string cut;
  for (int i = 0; i < 57; ++i) cut += "é";
  EXPECT_EQ(grid_cell_text(accents + "é"), cut + "…");
  EXPECT_EQ(grid_cell_text(NullCell{}), "NULL");
  EXPECT_EQ(grid_cell_text(int64_t(-7)), "-7");
}

TEST(GridWidths, HeaderCellsAndBounds) {
  std::vector<Row> rows;
  rows.push_back({std::string("ab"), std::string(30, 'w'), std::string(100, 'z'), NullCell{}});
  // These rows have three cells, so the fourth column has a missing cell in them. None of them
  // widens any column.
  for (int i = 1; i < 60; ++i) rows.push_back({std::string("a"), std::string("a"), NullCell{}});
  rows.push_back({std::string(50, 'q')});  // the 61st row is not looked at
  std::string long_name(60, 'h');
  GridFixture f(rows_result({"id", "name", "notes", long_name}, rows));
  // "id": 2 × 6.5 + 36 = 49 → 70. "name": a 30-character cell, 195 + 20 = 215.
  // "notes": only 40 characters count (260 + 20) and that is under 360.
  // The long header: 390 + 36 = 426, not capped.
  EXPECT_EQ(f.grid.column_widths, (std::vector<double>{70, 215, 280, 426}));

  // The 40-character cell gives 280. The header "a" asks only 6.5 + 36, and the long header keeps
  // its own 426.
  std::vector<Row> wide = {{std::string(40, 'm'), std::string("x")}};
  GridFixture g(rows_result({"a", long_name}, wide));
  EXPECT_EQ(g.grid.column_widths, (std::vector<double>{280, 426}));
  // With a font twice as wide a 40-character cell is 540 wide: capped at 360, which also
  // narrows a column whose header alone asked for 426.
  FixedTextRenderer wide_font(1.0);
  GridFixture h(
      rows_result({std::string(30, 'h'), "x"}, {{std::string(60, 'm'), std::string(80, 'W')}}));
  // rebuild re-measures the widths with the renderer it is given, not the fixture's.
  h.grid.rebuild(h.result, wide_font);
  EXPECT_EQ(h.grid.column_widths, (std::vector<double>{360, 360}));
}

TEST(GridScroll, WheelLinesPixelsAndShift) {
  // Ten 70-px columns make 700 px of content in a 400-px view.
  GridFixture f(counting(100, 10), /*width=*/400);  // 10 visible rows, 700 px of columns
  using vorn_ui::WheelKind;
  ASSERT_EQ(f.grid.visible_rows(), 10u);
  // One wheel line moves three rows, and a negative dy scrolls down.
  f.wheel(WheelKind::Lines, 0, -1);
  EXPECT_EQ(f.grid.row_offset, 3u);
  f.wheel(WheelKind::Lines, 0, 1);
  EXPECT_EQ(f.grid.row_offset, 0u);
  // Scrolling up at the top clamps to 0.
  f.wheel(WheelKind::Lines, 0, 5);
  EXPECT_EQ(f.grid.row_offset, 0u);
  // The offset is clamped to rows minus visible rows: 100 − 10 = 90.
  f.wheel(WheelKind::Lines, 0, -1000);
  EXPECT_EQ(f.grid.row_offset, 90u);
  f.grid.row_offset = 0;

  // Pixel deltas move one row per 8 px. 24 px is one wheel line of three rows.
  f.wheel(WheelKind::Pixels, 0, -24);
  EXPECT_EQ(f.grid.row_offset, 3u);
  f.wheel(WheelKind::Pixels, 0, -10);  // 1.25 rows, truncated
  EXPECT_EQ(f.grid.row_offset, 4u);
  f.wheel(WheelKind::Pixels, 0, 7);  // under one row: nothing
  EXPECT_EQ(f.grid.row_offset, 4u);
  // A negative dx in pixels increases horizontal_scroll by the same amount.
  f.wheel(WheelKind::Pixels, -30, 0);  // content further right
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 30);
  // A horizontal line is 40 px. The positive dx of 0.5 moves 20 px back.
  f.wheel(WheelKind::Lines, 0.5, 0);  // half a line back left: 20 px
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 10);

  // With shift, a vertical wheel scrolls horizontally by 40 px per line and leaves the row offset
  // alone.
  f.wheel(WheelKind::Lines, 0, -1, /*shift=*/true);
  EXPECT_EQ(f.grid.row_offset, 4u);
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 50);
  // With shift, pixel deltas become lines at 24 px each, then 40 px per line: 10 + ... wait, 50 +
  // 80 = 130.
  f.wheel(WheelKind::Pixels, 0, -48, true);  // two lines
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 130);
  f.wheel(WheelKind::Lines, 0, -100, true);
  // The horizontal scroll is clamped to content width minus view width.
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 300);  // 700 − 400
  f.wheel(WheelKind::Lines, 0, 100, true);
  EXPECT_DOUBLE_EQ(f.grid.horizontal_scroll, 0);
}

TEST(GridScroll, FewerRowsThanFitStayAtTheTop) {
  // With four rows in ten slots the maximum offset is 0.
  GridFixture f(counting(4));
  f.wheel(vorn_ui::WheelKind::Lines, 0, -1);
  EXPECT_EQ(f.grid.row_offset, 0u);
}

TEST(GridScroll, RebuildResetsBothScrollPositions) {
  GridFixture f(counting(100, 10));
  f.grid.row_offset = 20;
  f.grid.horizontal_scroll = 100;
  std::optional<QueryResult> slot = f.result;
  // sync rebuilds when the generation differs from the last one seen, and returns true. The
  // rebuild resets both scroll positions.
  EXPECT_TRUE(f.grid.sync(slot, 1, f.text));
  EXPECT_EQ(f.grid.row_offset, 0u);
  EXPECT_EQ(f.grid.horizontal_scroll, 0);
  f.grid.row_offset = 20;
  EXPECT_FALSE(f.grid.sync(slot, 1, f.text));  // same generation: kept
  EXPECT_EQ(f.grid.row_offset, 20u);
  // Without a result, sync returns false even for a new generation.
  EXPECT_FALSE(f.grid.sync(std::nullopt, 2, f.text));
}

TEST(GridScrollBar, OnlyWhenTheColumnsOverflowByMoreThanHalfAPixel) {
  struct Case {
    double width;
    bool bar;
  };
  // Seven 70-px columns are 490 wide.
  for (auto [width, bar] : {Case{490, false}, Case{489.5, false}, Case{489.4, true}}) {
    GridFixture f(counting(3, 7), width);
    // When shown, the bar is two rounded rects: the track and then the thumb.
    auto tracks = f.draw().all<vorn_ui::cmd::FillRoundedRect>();
    EXPECT_EQ(tracks.size(), bar ? 2u : 0u) << width;
    f.wheel(vorn_ui::WheelKind::Lines, 0, -1, true);
    EXPECT_EQ(f.grid.horizontal_scroll > 0, bar) << width;
  }
  // The maximum scroll is 490 − 245 = 245. Setting it puts the thumb at the track's right end.
  GridFixture f(counting(3, 7), 245);  // half the total: the thumb is half the track
  f.grid.horizontal_scroll = 245;
  auto bars = f.draw().all<vorn_ui::cmd::FillRoundedRect>();
  ASSERT_EQ(bars.size(), 2u);
  // The track spans the view width and is 3 px high, ending 1 px above the bottom edge.
  EXPECT_EQ(bars[0].rect, (Rect{0, f.grid.rect.y1 - 4, 245, f.grid.rect.y1 - 1}));
  // The thumb is 245 × 245 / 490 = 122.5 wide, so at full scroll it runs from 122.5 to 245. Its
  // radius is half its 3-px height.
  EXPECT_EQ(bars[1].rect, (Rect{122.5, f.grid.rect.y1 - 4, 245, f.grid.rect.y1 - 1}));
  EXPECT_DOUBLE_EQ(bars[1].radius, 1.5);
}

TEST(GridHit, RowsIgnoreAPartialLastRowAndHeadersFollowTheScroll) {
  // The rectangle is 30 + 78 + 20 = 128 high, so the 20-px partial fourth row is not counted as
  // visible.
  GridFixture f(counting(50, 3), 400, 3, /*extra=*/20);  // 3 whole rows and a partial fourth
  EXPECT_EQ(f.grid.visible_rows(), 3u);
  EXPECT_EQ(f.grid.row_hit({5, 29.9}, 50), std::nullopt);
  EXPECT_EQ(f.grid.row_hit({5, 30}, 50), 0u);
  EXPECT_EQ(f.grid.row_hit({5, 30 + 26 * 3 - 0.1}, 50), 2u);
  // y = 109 falls in the partial fourth slot, which takes no hits.
  EXPECT_EQ(f.grid.row_hit({5, 30 + 26 * 3 + 1}, 50), std::nullopt);
  EXPECT_EQ(f.grid.row_hit({-1, 40}, 50), std::nullopt);
  f.grid.row_offset = 48;
  EXPECT_EQ(f.grid.row_hit({5, 31}, 50), 48u);
  // With offset 48 the third slot would be row 50, one past the last of 50 rows.
  EXPECT_EQ(f.grid.row_hit({5, 30 + 26 * 2 + 1}, 50), std::nullopt);  // past the last row

  EXPECT_EQ(f.grid.header_hit({0, 0}), 0u);
  // The left edge of a column belongs to it, and y = 29 is still header; 30 is the first row.
  EXPECT_EQ(f.grid.header_hit({70, 29}), 1u);
  EXPECT_EQ(f.grid.header_hit({70, 30}), std::nullopt);
  EXPECT_EQ(f.grid.header_hit({215, 5}), std::nullopt);  // right of the last column
  f.grid.horizontal_scroll = 10;
  // Hits add the scroll: 65 + 10 = 75 lies in column 1 (70–140).
  EXPECT_EQ(f.grid.header_hit({65, 5}), 1u);
}

TEST(GridHit, PressesSortOnlyOnHeadersAndHoverFollowsThePointer) {
  GridFixture f(rows_result({"n"}, {{int64_t(2)}, {int64_t(1)}}));
  std::optional<QueryResult> slot = f.result;
  // A press on a row does not sort, and sort_active stays false.
  EXPECT_FALSE(f.grid.press({5, 40}, slot));         // a row
  EXPECT_FALSE(f.grid.press({5, 5}, std::nullopt));  // no result
  EXPECT_FALSE(f.grid.sort_active);
  EXPECT_TRUE(f.grid.press({5, 5}, slot));
  EXPECT_EQ(f.order(), (std::vector<size_t>{1, 0}));
  // y = 57 is (57 − 30) / 26 ≈ 1.04, so it hits row 1. hover returns true because the hovered row
  // changed.
  EXPECT_TRUE(f.grid.hover({5, 57}, 2));
  EXPECT_EQ(f.grid.hovered_row, 1u);
  // The same row again changes nothing, so hover returns false.
  EXPECT_FALSE(f.grid.hover({6, 57}, 2));
  EXPECT_TRUE(f.grid.hover({5, 5}, 2));
  EXPECT_EQ(f.grid.hovered_row, std::nullopt);
}

TEST(GridDraw, OnlyVisibleRowsAndColumnsAreDrawn) {
  // 1000 rows of 20 columns; the 13 extra pixels are less than a row, so ten rows are drawn.
  GridFixture f(counting(1000, 20), 400, 10, 13);
  f.grid.row_offset = 500;
  auto scene = f.draw();
  // 400 px show columns 0–5 (the sixth starts at 350); the header and ten rows.
  auto texts = scene.texts();
  ASSERT_EQ(texts.size(), 6u + 10u * 6u);
  EXPECT_EQ(texts[0], "c0");
  EXPECT_EQ(texts[6], "500");
  EXPECT_EQ(texts.back(), "509");
  // The view covers 705–1105: column 10 (700–770) through column 15 (1050–1120) overlap it; column
  // 16 starts at 1120.
  f.grid.horizontal_scroll = 705;  // columns 10–15 reach into the view
  texts = f.draw().texts();
  EXPECT_EQ(texts.front(), "c10");
  EXPECT_EQ(texts.size(), 6u + 10u * 6u);
}

TEST(GridDraw, RowBandsHoverAndStripes) {
  GridFixture f(counting(4, 2));
  f.grid.hovered_row = 2;
  // Hover and stripe bands are told apart by their foreground alpha (18 and 8).
  auto fills = f.draw().all<vorn_ui::cmd::FillRect>();
  auto colors = f.theme.colors;
  std::vector<Rect> hover, stripes;
  for (const auto& fill : fills) {
    if (fill.color == colors.foreground.with_alpha(18)) hover.push_back(fill.rect);
    if (fill.color == colors.foreground.with_alpha(8)) stripes.push_back(fill.rect);
  }
  // The bands span the two 140-px columns, not the 400-px rectangle. Row 2 runs from 30 + 52 to 30
  // + 78.
  EXPECT_EQ(hover, (std::vector<Rect>{{0, 30 + 52, 140, 30 + 78}}));
  // Stripes fall on the odd rows 1 (56–82) and 3 (108–134); the hovered row 2 is not striped.
  EXPECT_EQ(stripes, (std::vector<Rect>{{0, 56, 140, 82}, {0, 108, 140, 134}}));
}

TEST(GridDraw, CellAlignmentColoursAndMissingCells) {
  // The row has two cells for three columns, so column "z" draws a missing cell as "NULL".
  GridFixture f(rows_result({"n", "t", "z"}, {{int64_t(42), std::string("hi")}}));
  auto scene = f.draw();
  const auto* number = scene.find_text("42");
  const auto* text = scene.find_text("hi");
  const auto* null = scene.find_text("NULL");
  ASSERT_TRUE(number && text && null);
  // "42" is 2 × 6.5 = 13 wide, ending 10 px inside column 0's right edge at 70.
  EXPECT_DOUBLE_EQ(number->origin.x, 70 - 10 - 13);  // right-aligned
  EXPECT_DOUBLE_EQ(text->origin.x, 70 + 10);
  EXPECT_DOUBLE_EQ(null->origin.x, 140 + 10);
  // The text is centred in the row: (26 − 16.25) / 2 below the row's top.
  EXPECT_DOUBLE_EQ(text->origin.y, 30 + (26 - 16.25) / 2);
  auto colors = f.theme.colors;
  EXPECT_EQ(number->style.color, vorn_ui::mix(colors.text, colors.accent4, 0.25f));
  EXPECT_EQ(text->style.color, colors.text);
  EXPECT_EQ(null->style.color, colors.text_secondary.with_alpha(150));

  // A number wider than its cell starts at the left inset.
  GridFixture w(rows_result({"n"}, {{int64_t(1234567890123)}}));
  // Setting column_widths directly bypasses rebuild, so the measured width is ignored.
  w.grid.column_widths = {70};
  EXPECT_DOUBLE_EQ(w.draw().find_text("1234567890123")->origin.x, 10);
}

TEST(GridDraw, HeaderLinesReachTheLastWholeRowSlotWithoutRows) {
  // The rectangle has room for five whole rows plus 10 px, and the result has no rows.
  GridFixture f(rows_result({"a", "b"}, {}), 400, 5, 10);
  auto scene = f.draw();
  EXPECT_EQ(scene.texts(), (std::vector<std::string>{"a", "b"}));
  auto fills = scene.all<vorn_ui::cmd::FillRect>();
  std::vector<Rect> lines;
  for (const auto& fill : fills)
    if (fill.color == f.theme.colors.border) lines.push_back(fill.rect);
  // Each column ends in a 1-px separator at its right edge. It runs to the bottom of the fifth
  // whole row slot (30 + 130), not into the extra 10 px.
  EXPECT_EQ(lines, (std::vector<Rect>{{69, 0, 70, 30 + 130}, {139, 0, 140, 30 + 130}}));
  auto edge = scene.all<vorn_ui::cmd::Line>();
  ASSERT_EQ(edge.size(), 1u);
  // The header's bottom edge stops at the 140-px end of the columns.
  EXPECT_EQ(edge[0].to, (vorn_ui::Point{140, 30}));
  EXPECT_DOUBLE_EQ(edge[0].width, 1.5);
}

TEST(GridDraw, ResultsWithoutColumnsShowOneMessage) {
  QueryResult rows = rows_result({}, {});
  // A default result with only rows_affected set does not return rows and shows the statement
  // message instead.
  QueryResult change;
  change.rows_affected = 3;
  for (auto [result, message] :
       {std::pair{rows, "Query returned no columns."}, std::pair{change, "Statement executed."}}) {
    GridFixture f(result);
    f.grid.rect = {10, 20, 300, 200};
    auto scene = f.draw();
    EXPECT_EQ(scene.texts(), (std::vector<std::string>{message}));
    // The message sits 16 px inside the rectangle's top-left corner (10 + 16, 20 + 16) at 14 px.
    EXPECT_EQ(scene.find_text(message)->origin, (vorn_ui::Point{26, 36}));
    EXPECT_DOUBLE_EQ(scene.find_text(message)->style.px, 14);
  }
}

TEST(GridDraw, LongTextsAreCutAndElided) {
  GridFixture f(rows_result({"t"}, {{std::string(61, 'a')}}));
  f.grid.column_widths = {1000};
  // Even with 1000 px of room, the 60-character cut still applies.
  EXPECT_NE(f.draw().find_text(std::string(57, 'a') + "…"), nullptr);
  f.grid.column_widths = {70};  // 50 px for text: six characters and "…"
  // Inside 10-px insets on each side there are 50 px: six a's (39) plus "…" (6.5) fit, and a
  // seventh would need 52.
  EXPECT_NE(f.draw().find_text(std::string(6, 'a') + "…"), nullptr);
}

}  // namespace
}  // namespace db_client
