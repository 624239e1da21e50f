/*
 * Checks the geometry and colour primitives and the theme palettes against values worked out by
 * hand. It covers half-open rectangles, channel mixing with halves rounded up, the alpha helpers,
 * distinct theme roles, on_surface's choice of ink, and edge colours.
 */
#include <gtest/gtest.h>

#include "vorn_ui/geometry.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {
namespace {

TEST(Rect, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
  Rect r{10, 20, 30, 40};
  // Rectangles are half-open: x0 and y0 belong to the rectangle and x1 and y1 do not, so 29.999 is
  // inside and 30 is outside.
  struct Case {
    Point p;
    bool inside;
  } cases[] = {
      {{10, 20}, true},  {{29.999, 39.999}, true}, {{30, 25}, false},
      {{15, 40}, false}, {{9.999, 25}, false},     {{15, 19.999}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  // Zero width makes a rectangle empty even when its height is positive.
  EXPECT_TRUE((Rect{5, 5, 5, 10}).is_empty());
  EXPECT_EQ(r.intersect({25, 35, 50, 50}), (Rect{25, 35, 30, 40}));
  // Disjoint rectangles intersect to the default Rect rather than to one with inverted corners.
  EXPECT_EQ(r.intersect({40, 40, 50, 50}), Rect{});
  // The radius is limited to half the shorter side, so a width of 10 allows at most 5.
  EXPECT_EQ(clamp_radius({0, 0, 10, 40}, 6), 5);
}

TEST(Mix, MatchesHandComputedChannels) {
  struct Case {
    Color a, b;
    float t;
    Color expect;
  } cases[] = {
      // 246 + (0 - 246) * 0.1 = 221.4 -> 221
      {Color::rgb(246, 248, 250), Color::black(), 0.10f, Color::rgb(221, 223, 225)},
      // 255 * 0.92 = 234.6 -> 235 (surface mixed 8 % toward black)
      {Color::white(), Color::black(), 0.08f, Color::rgb(235, 235, 235)},
      // Halves round up: 0 + 255 * 0.5 = 127.5 -> 128; 1 + (2 - 1) * .5 = 1.5 -> 2
      {Color::rgb(0, 1, 10), Color::rgb(255, 2, 11), 0.5f, Color::rgb(128, 2, 11)},
      // 31 + (130 - 31) * 0.25 = 55.75 -> 56; 35 + 45*.25 = 46.25 -> 46; 40 + 183*.25 = 85.75
      {Color::rgb(31, 35, 40), Color::rgb(130, 80, 223), 0.25f, Color::rgb(56, 46, 86)},
      // t is clamped, and the result is opaque whatever the inputs' alpha.
      {Color::rgba(10, 20, 30, 40), Color::rgba(200, 100, 0, 0), 7.0f, Color::rgb(200, 100, 0)},
      {Color::rgba(10, 20, 30, 40), Color::rgb(200, 100, 0), -1.0f, Color::rgb(10, 20, 30)},
  };
  for (const auto& c : cases) {
    Color got = mix(c.a, c.b, c.t);
    EXPECT_EQ(got, c.expect) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                             << int(got.a) << " at t=" << c.t;
  }
}

TEST(Color, AlphaForms) {
  Color c = Color::rgb(1, 2, 3);
  EXPECT_EQ(c.with_alpha(18), Color::rgba(1, 2, 3, 18));
  // faded scales only the alpha: 200 × 0.5 = 100, with the colour channels unchanged.
  EXPECT_EQ(Color::rgba(1, 2, 3, 200).faded(0.5), Color::rgba(1, 2, 3, 100));
}

TEST(Theme, LightAndDarkDistinguishEveryRoleTheViewsRead) {
  for (const Theme& t : {Theme::default_theme(), Theme::dark_theme()}) {
    const Colors& c = t.colors;
    std::vector<Color> roles{c.text,
                             c.text_secondary,
                             c.border,
                             c.surface_raised,
                             c.background,
                             c.accent1,
                             c.accent2,
                             c.accent3,
                             c.accent4,
                             c.accent5,
                             c.accent5_hover,
                             c.code_background,
                             c.control_background};
    // Within each theme, every pair of the 13 listed roles must differ. foreground and
    // focus_outline are left out because in both themes they repeat text and accent5.
    for (size_t i = 0; i < roles.size(); ++i)
      for (size_t j = i + 1; j < roles.size(); ++j)
        EXPECT_NE(roles[i], roles[j]) << "roles " << i << " and " << j << " dark=" << t.dark;
    EXPECT_LT(c.scrim.a, 255);
    EXPECT_GT(c.scrim.a, 0);
    EXPECT_GT(t.badge_size, 0);
    EXPECT_GT(t.control_padding_y, 0);
    EXPECT_FLOAT_EQ(t.scale, 1.0f);
  }
  EXPECT_FALSE(Theme::default_theme().dark);
  EXPECT_TRUE(Theme::dark_theme().dark);
}

TEST(Theme, OnSurfacePicksTheReadableInk) {
  Colors c = Theme::default_theme().colors;
  EXPECT_EQ(c.on_surface(c.accent5), Color::white());
  EXPECT_EQ(c.on_surface(c.accent3), Color::white());
  // Light fills get the ink colour kInk from theme.cpp, whose channels are spelled out here.
  EXPECT_EQ(c.on_surface(Color::rgb(250, 250, 250)), Color::rgb(31, 35, 40));
  EXPECT_EQ(c.on_surface(Color::rgb(255, 220, 80)), Color::rgb(31, 35, 40));
}

TEST(Surface, EdgeIsDarkerOnLightGroundsAndLighterOnDarkOnes) {
  Theme t = Theme::default_theme();
  Color light = surface::edge_on(t, Color::white());
  EXPECT_LT(light.r, 255);
  EXPECT_EQ(light.a, 255);
  Color dark = surface::edge_on(t, Color::rgb(13, 17, 23));
  EXPECT_GT(dark.r, 13);
  // A translucent ground keeps its hue and gets stronger.
  Color hover = surface::edge_on(t, Color::rgb(31, 35, 40).with_alpha(18));
  // 18 × 2 + 10 = 46, with the colour channels kept.
  EXPECT_EQ(hover, Color::rgba(31, 35, 40, 46));
  EXPECT_NE(chrome::shell::panel_ground(t), chrome::shell::panel_border(t));
}

}  // namespace
}  // namespace vorn_ui
