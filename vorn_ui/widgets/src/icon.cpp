/*
 * Draws each icon as strokes on a 24-unit grid mapped onto the largest square centred in the box,
 * so icons keep their shape in boxes that are not square.
 */
#include "vorn_ui/icon.h"

#include <cmath>

namespace vorn_ui {

void draw_icon(Scene& scene, Icon icon, const Rect& box, Color color) {
  double s = std::min(box.width(), box.height());
  Point c = box.center();
  // Stroke width grows with size, s / 16, but never drops below 1.5; a 32 px box strokes at 2.
  double w = std::max(1.5, s / 16.0);
  double u = s / 24.0;  // drawn on a 24-unit grid
  // P maps grid units to the box: (12, 12) is the box centre, and in a 48 px box (0, 0) lands 24
  // px up and left of it.
  auto P = [&](double x, double y) { return Point{c.x + (x - 12) * u, c.y + (y - 12) * u}; };
  switch (icon) {
    case Icon::Database: {
      // A cylinder: top ellipse as a flattened rounded box, sides and two bands.
      Rect top{P(5, 4).x, P(5, 4).y, P(19, 8).x, P(19, 8).y};
      scene.stroke_rounded_rect(top, clamp_radius(top, 99), w, color);
      scene.line(P(5, 6), P(5, 18), w, color);
      scene.line(P(19, 6), P(19, 18), w, color);
      scene.polyline({P(5, 12), P(8, 13.6), P(12, 14), P(16, 13.6), P(19, 12)}, w, color);
      scene.polyline({P(5, 18), P(8, 19.6), P(12, 20), P(16, 19.6), P(19, 18)}, w, color);
      break;
    }
    case Icon::Table: {
      Rect r{P(4, 5).x, P(4, 5).y, P(20, 19).x, P(20, 19).y};
      scene.stroke_rounded_rect(r, 2 * u, w, color);
      scene.line(P(4, 9.5), P(20, 9.5), w, color);
      scene.line(P(4, 14), P(20, 14), w, color);
      scene.line(P(10, 9.5), P(10, 19), w, color);
      break;
    }
    case Icon::Plug:
      scene.line(P(9, 3), P(9, 8), w, color);
      scene.line(P(15, 3), P(15, 8), w, color);
      scene.polyline({P(6, 8), P(18, 8), P(18, 12), P(15, 16), P(9, 16), P(6, 12), P(6, 8)}, w,
                     color);
      scene.line(P(12, 16), P(12, 21), w, color);
      break;
    case Icon::Search:
      scene.stroke_circle(P(10.5, 10.5), 6 * u, w, color);
      // The handle is stroked 20% thicker than the lens.
      scene.line(P(15, 15), P(20, 20), w * 1.2, color);
      break;
    case Icon::Info:
      scene.stroke_circle(P(12, 12), 9 * u, w, color);
      scene.line(P(12, 11), P(12, 17), w, color);
      // The dot is sized from the stroke width, not the grid, so it matches the line under it.
      scene.fill_circle(P(12, 7.5), w * 0.75, color);
      break;
    case Icon::Warning:
      scene.polyline({P(12, 3.5), P(21, 19.5), P(3, 19.5), P(12, 3.5)}, w, color);
      scene.line(P(12, 9), P(12, 14), w, color);
      scene.fill_circle(P(12, 16.8), w * 0.75, color);
      break;
  }
}

}  // namespace vorn_ui
