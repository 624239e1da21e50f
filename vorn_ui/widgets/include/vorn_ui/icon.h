#pragma once
// The framework's small icon set, drawn with strokes so it scales crisply.
#include <cstdint>

#include "vorn_ui/scene.h"

namespace vorn_ui {

enum class Icon : uint8_t { Database, Table, Plug, Search, Info, Warning };

// Draws `icon` centred in `box` (a square works best) with strokes of `color`.
void draw_icon(Scene &scene, Icon icon, const Rect &box, Color color);

}  // namespace vorn_ui
