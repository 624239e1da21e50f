#pragma once
// Paints a recorded frame one horizontal band of device rows at a time, each band small enough to
// stay in the processor's cache while every command that touches it is drawn: a busy frame draws
// the same rows many times over (backgrounds, stripes, text, rules), and on a HiDPI surface
// streaming all of it through memory once per command is most of the cost. Each band is a clip on
// whole device rows, so every pixel gets exactly the drawing it would have got in one pass.
#include <QPainter>

#include "vorn_ui/scene.h"

namespace vorn_ui {

class FontTextRenderer;

// `band_rows` of 0 sizes bands by the cache; tests pass small odd heights to cut through
// everything.
void paint_banded(QPainter& painter, const FontTextRenderer& fonts, const RecordingScene& frame,
                  int band_rows = 0);

}  // namespace vorn_ui
