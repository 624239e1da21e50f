/*
 * Defines the colour palettes for the light and dark themes, plus helpers that derive colours from
 * them. on_surface picks whichever ink contrasts more with a fill. The surface helpers paint
 * rounded cards with a one-pixel edge whose colour is derived from the fill. chrome::shell maps a
 * theme to panel colours, using fixed values in dark mode.
 */
#include "vorn_ui/theme.h"

namespace vorn_ui {

namespace {
constexpr Color kInk = Color::rgb(31, 35, 40);

// Divides the brighter luminance by the darker, each offset by 0.05, so the result is at least 1;
// luminances of 1 and 0 give 1.05 / 0.05 = 21.
double contrast(Color a, Color b) {
  double la = a.luminance(), lb = b.luminance();
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}
}  // namespace

Color Colors::on_surface(Color fill) const {
  // Because of >=, a tie goes to white.
  return contrast(fill, Color::white()) >= contrast(fill, kInk) ? Color::white() : kInk;
}

Theme Theme::default_theme() {
  Theme t;
  t.dark = false;
  Colors& c = t.colors;
  c.text = kInk;
  c.text_secondary = Color::rgb(101, 109, 118);
  c.border = Color::rgb(208, 215, 222);
  c.surface_raised = Color::rgb(246, 248, 250);
  c.background = Color::rgb(255, 255, 255);
  c.foreground = kInk;
  c.accent1 = Color::rgb(26, 127, 55);
  c.accent2 = Color::rgb(188, 76, 0);
  c.accent3 = Color::rgb(207, 34, 46);
  c.accent4 = Color::rgb(130, 80, 223);
  c.accent5 = Color::rgb(9, 105, 218);
  c.accent5_hover = Color::rgb(5, 80, 174);
  c.scrim = Color::rgba(15, 20, 25, 110);
  c.code_background = Color::rgb(242, 244, 247);
  c.control_background = Color::rgb(234, 238, 242);
  c.focus_outline = Color::rgb(9, 105, 218);
  return t;
}

Theme Theme::dark_theme() {
  Theme t;
  t.dark = true;
  Colors& c = t.colors;
  c.text = Color::rgb(230, 237, 243);
  c.text_secondary = Color::rgb(145, 152, 161);
  c.border = Color::rgb(48, 54, 61);
  c.surface_raised = Color::rgb(22, 27, 34);
  c.background = Color::rgb(13, 17, 23);
  c.foreground = Color::rgb(230, 237, 243);
  c.accent1 = Color::rgb(63, 185, 80);
  c.accent2 = Color::rgb(219, 109, 40);
  c.accent3 = Color::rgb(248, 81, 73);
  c.accent4 = Color::rgb(163, 113, 247);
  c.accent5 = Color::rgb(47, 129, 247);
  c.accent5_hover = Color::rgb(88, 166, 255);
  c.scrim = Color::rgba(1, 4, 9, 150);
  c.code_background = Color::rgb(28, 33, 40);
  c.control_background = Color::rgb(33, 38, 45);
  c.focus_outline = Color::rgb(47, 129, 247);
  return t;
}

namespace surface {

Color edge_on(const Theme& theme, Color ground) {
  // The alpha is computed in int, so doubling plus 10 cannot wrap and is capped at 255: alpha 18
  // becomes 46, and alpha 130 becomes 255.
  if (ground.a < 255) {
    // A translucent ground (hover, selection) gets a stronger version of itself.
    return ground.with_alpha(static_cast<uint8_t>(std::min(255, ground.a * 2 + 10)));
  }
  // Light opaque grounds get an edge mixed 12% toward black, and darker ones an edge mixed 14%
  // toward white.
  return ground.luminance() > 0.35 ? mix(ground, Color::black(), 0.12f)
                                   : mix(ground, Color::white(), 0.14f);
}

void card(Scene& scene, const Theme& theme, const Rect& rect, double radius, Color fill) {
  // The radius is clamped once and used for both the fill and the outline, so their corners match.
  double r = clamp_radius(rect, radius);
  scene.fill_rounded_rect(rect, r, fill);
  edge_outline(scene, rect, r, edge_on(theme, fill));
}

void edge_outline(Scene& scene, const Rect& rect, double radius, Color color) {
  // A rect under one pixel in either direction has no room for the one-pixel stroke, so nothing is
  // drawn.
  if (rect.width() < 1 || rect.height() < 1) return;
  // The stroke is centred on its path, so insetting by half its width keeps it inside rect. The
  // radius shrinks by the same 0.5 so the outline stays concentric with the fill's corners.
  Rect inner = rect.inset(0.5);
  scene.stroke_rounded_rect(inner, clamp_radius(inner, radius - 0.5), 1.0, color);
}

}  // namespace surface

namespace chrome::shell {

Color panel_ground(const Theme& theme) {
  return theme.dark ? Color::rgb(22, 27, 34) : theme.colors.background;
}

Color panel_border(const Theme& theme) {
  return theme.dark ? Color::rgb(61, 68, 77) : theme.colors.border;
}

}  // namespace chrome::shell

}  // namespace vorn_ui
