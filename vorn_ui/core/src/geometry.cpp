/*
 * Colour arithmetic: relative luminance from sRGB channels, and per-channel linear mixing of two
 * colours.
 */
#include "vorn_ui/geometry.h"

namespace vorn_ui {

namespace {
double linear(uint8_t c) {
  double v = c / 255.0;
  // Undoes the sRGB transfer curve: channel 0 maps to 0 and 255 maps to 1.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
}  // namespace

double Color::luminance() const {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

Color mix(Color a, Color b, float t) {
  float tt = std::clamp(t, 0.0f, 1.0f);
  auto channel = [tt](uint8_t x, uint8_t y) -> uint8_t {
    float v = static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * tt;
    // Halves round up (toward +inf), which std::floor(v + 0.5) gives for non-negative v.
    float r = std::floor(v + 0.5f);
    return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
  };
  // The last component is 255 whatever the inputs carry.
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

}  // namespace vorn_ui
