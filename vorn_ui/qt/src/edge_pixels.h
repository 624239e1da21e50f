#pragma once
// Anti-aliased fills whose edges fall between device pixels along one axis only (one-pixel rules
// on half pixels, mostly) redrawn as whole-pixel fills: the raster engine's per-span cost of an
// anti-aliased rectangle is twice that of a plain one, and a busy frame draws thousands of rules.
#include <QColor>
#include <vector>

namespace vorn_ui {

// The axis along which the fill's edges fall between pixels: the rasteriser's coverage along rows
// and along columns need not agree, so each is measured on its own.
enum class EdgeAxis { Horizontal, Vertical };

// `length` device pixels from `offset` (counted from the pixel holding the fill's first edge),
// filled plainly with `color`.
struct EdgeRun {
  int offset;
  int length;
  QColor color;
};

// What an anti-aliased fill of `color` from `start` to `end` (device pixels along `axis`, counted
// from the pixel holding `start`, so 0 <= start < 1) lays down on each pixel, as plain fills giving
// exactly the same pixels. Null when no plain fill gives the same pixels, or the fill is too wide
// to be worth it.
const std::vector<EdgeRun>* edge_runs(EdgeAxis axis, const QColor& color, double start, double end);

}  // namespace vorn_ui
