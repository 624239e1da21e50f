/*
 * Exercises LayoutTree on small trees whose rectangles were computed by hand. It covers flex-grow
 * sharing along a padded column with gaps, rows that mix fixed, growing and absolute children, and
 * proportional shrinking when children ask for more than fits.
 */
#include "vorn_ui/layout.h"

#include <gtest/gtest.h>

namespace vorn_ui {
namespace {

TEST(LayoutTree, ColumnStacksLeavesAndSharesSpareSpaceByGrowth) {
  LayoutTree t;
  LayoutStyle fixed;
  NodeId a = t.leaf(fixed, [](Size) { return Size{50, 20}; });
  LayoutStyle grow1;
  grow1.flex_grow = 1;
  NodeId b = t.leaf(grow1);
  LayoutStyle grow3;
  grow3.flex_grow = 3;
  NodeId c = t.leaf(grow3);
  LayoutStyle col;
  col.padding = 10;
  col.gap = 5;
  NodeId root = t.container(col, {a, b, c});
  t.compute(root, {200, 150});

  // Content 180 × 130; 20 used + 2 gaps = 30; 100 spare split 1:3.
  EXPECT_EQ(t.rect(a), (Rect{10, 10, 190, 30}));
  // All three children stretch across the 180-wide content box even though a measures 50 wide.
  // After a's 20 and a 5 gap, b gets 100 × 1/4 = 25 and spans 35..60. c gets the other 75 and ends
  // at 140, the bottom of the content box.
  EXPECT_EQ(t.rect(b), (Rect{10, 35, 190, 60}));
  EXPECT_EQ(t.rect(c), (Rect{10, 65, 190, 140}));
  // The second argument shifts the rectangle by that origin.
  EXPECT_EQ(t.rect(a, {100, 1000}), (Rect{110, 1010, 290, 1030}));
}

TEST(LayoutTree, RowsFixedSizesNoStretchAndAbsoluteOverlays) {
  LayoutTree t;
  LayoutStyle w40;
  w40.width = 40;
  w40.stretch = false;
  NodeId a = t.leaf(w40, [](Size) { return Size{10, 12}; });
  LayoutStyle rest;
  rest.flex_grow = 1;
  NodeId b = t.leaf(rest);
  LayoutStyle overlay;
  overlay.absolute = true;
  overlay.width = 30;
  overlay.height = 20;
  NodeId o = t.leaf(overlay);
  LayoutStyle row;
  row.axis = Axis::Row;
  NodeId root = t.container(row, {a, b, o});
  t.compute(root, {100, 50});
  // With stretch off, a keeps its measured height of 12 instead of the row's 50, and its fixed
  // width of 40 overrides the measured 10.
  EXPECT_EQ(t.rect(a), (Rect{0, 0, 40, 12}));
  // b grows over the remaining 60 and stretches to the full height.
  EXPECT_EQ(t.rect(b), (Rect{40, 0, 100, 50}));
  // The absolute overlay sits at the origin with its own size and takes no space in the row, which
  // is why b still reaches 100.
  EXPECT_EQ(t.rect(o), (Rect{0, 0, 30, 20}));
  EXPECT_EQ(t.size(root), (Size{100, 50}));
}

TEST(LayoutTree, OverfullStacksShrinkInsteadOfGoingNegative) {
  LayoutTree t;
  NodeId a = t.leaf({}, [](Size) { return Size{10, 60}; });
  NodeId b = t.leaf({}, [](Size) { return Size{10, 40}; });
  NodeId root = t.container({}, {a, b});
  t.compute(root, {10, 50});
  // The children ask for 60 + 40 = 100 with only 50 available, so both shrink by half.
  EXPECT_EQ(t.size(a).height, 30);
  EXPECT_EQ(t.size(b).height, 20);
  EXPECT_EQ(t.rect(b).y1, 50);
}

}  // namespace
}  // namespace vorn_ui
