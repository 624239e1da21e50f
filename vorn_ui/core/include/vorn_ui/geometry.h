#pragma once
// Geometry and colour values shared by every widget. All coordinates are logical pixels (64-bit
// floats); the window maps them to device pixels. A rectangle is (x0, y0, x1, y1): a point is
// inside when x0 <= x < x1 and y0 <= y < y1.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn_ui {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size &, const Size &) = default;
};

struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  static Rect from_origin_size(Point origin, Size size) {
    return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
  }
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  Size size() const { return {width(), height()}; }
  Point origin() const { return {x0, y0}; }
  Point center() const { return {(x0 + x1) * 0.5, (y0 + y1) * 0.5}; }
  bool is_empty() const { return !(x1 > x0 && y1 > y0); }
  // Left and top edges inclusive, right and bottom exclusive.
  bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
  Rect inset(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 - dx, y1 - dy}; }
  Rect inset(double d) const { return inset(d, d); }
  Rect translated(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  // Empty (all zero) when the two do not overlap.
  Rect intersect(const Rect &o) const {
    Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.is_empty() ? Rect{} : r;
  }
  friend bool operator==(const Rect &, const Rect &) = default;
};

// Corner radius used everywhere a rounded shape must not exceed half its smaller side.
inline double clamp_radius(const Rect &r, double radius) {
  return std::max(0.0, std::min(radius, 0.5 * std::min(r.width(), r.height())));
}

// 8-bit sRGB with straight (not premultiplied) alpha.
struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
  static constexpr Color white() { return {255, 255, 255, 255}; }
  static constexpr Color black() { return {0, 0, 0, 255}; }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }

  // Same red, green and blue with alpha k/255.
  constexpr Color with_alpha(uint8_t k) const { return {r, g, b, k}; }
  // Alpha scaled by a factor in [0, 1] (rounded).
  Color faded(double factor) const {
    double f = std::clamp(factor, 0.0, 1.0);
    return {r, g, b, static_cast<uint8_t>(std::lround(a * f))};
  }
  // Relative luminance (sRGB, 0..1), used to pick readable text on a fill.
  double luminance() const;
  friend bool operator==(const Color &, const Color &) = default;
};

// Channel mix toward `b` by t: c = round(a + (b - a) * t) in 32-bit floats, t clamped to [0, 1],
// halves rounded up, capped at 255. The result is always opaque.
Color mix(Color a, Color b, float t);

}  // namespace vorn_ui
