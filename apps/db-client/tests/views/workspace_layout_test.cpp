// Workspace geometry with the fixed-metrics renderer: band heights, the breakpoint, the
// navigator's presentations and animation, the Query tab's stack, the tab strip and the colour
// roles.
#include "views/workspace_layout.h"

#include <gtest/gtest.h>

#include "views/colors.h"

namespace db_client {
namespace {

using vorn_ui::Color;
using vorn_ui::FixedTextRenderer;
using vorn_ui::Theme;

constexpr double kL = 13.5 * 1.25;  // the editor's line height

BandHeights fixed_bands() { return measure_bands(FixedTextRenderer(), Theme::default_theme()); }

TEST(BandHeights, FromMeasuredTextWithTheirFloors) {
  FixedTextRenderer text;  // "Ag" is 1.25 × px high
  Theme theme = Theme::default_theme();
  theme.control_padding_y = 6;
  BandHeights b = measure_bands(text, theme);
  EXPECT_DOUBLE_EQ(b.tab_strip, 12 + 16.25 + 12);
  EXPECT_DOUBLE_EQ(b.toolbar, 40);         // 38.25 is below the floor
  EXPECT_DOUBLE_EQ(b.results_header, 26);  // 25 is below the floor
  EXPECT_DOUBLE_EQ(b.toggle, 40.25 - 12);
  EXPECT_DOUBLE_EQ(b.tab_inset, 6);
  theme.control_padding_y = 0;
  b = measure_bands(FixedTextRenderer(0.5, 3.0), theme);  // tall text lifts every band
  EXPECT_DOUBLE_EQ(b.tab_strip, 39 + 12);
  EXPECT_DOUBLE_EQ(b.toolbar, 39 + 22);
  EXPECT_DOUBLE_EQ(b.results_header, 36 + 10);
  EXPECT_DOUBLE_EQ(b.toggle, 51 - 12);
}

TEST(Breakpoint, EightTwentyIsWideAndTheNavigatorIsCappedAt268) {
  EXPECT_FALSE(is_narrow(820));
  EXPECT_TRUE(is_narrow(819.9));
  EXPECT_DOUBLE_EQ(navigator_width(1280), 268);
  EXPECT_DOUBLE_EQ(navigator_width(268), 268);
  EXPECT_DOUBLE_EQ(navigator_width(200), 200);

  LayoutInput in;
  in.bands = fixed_bands();
  in.window = {0, 0, 820, 600};
  auto wide = layout_workspace(in);
  EXPECT_FALSE(wide.narrow);
  EXPECT_EQ(wide.navigator, (Rect{0, 0, 268, 600}));
  EXPECT_EQ(wide.main, (Rect{268, 0, 820, 600}));
  EXPECT_TRUE(wide.scrim.is_empty());
  EXPECT_TRUE(wide.toggle.is_empty());  // fully open docked navigator: no toggle

  in.window = {0, 0, 819.9, 600};
  auto narrow = layout_workspace(in);
  EXPECT_TRUE(narrow.narrow);
  EXPECT_EQ(narrow.main, in.window);  // the navigator slides over the content
  EXPECT_EQ(narrow.scrim, in.window);
  EXPECT_FALSE(narrow.toggle.is_empty());

  in.window = {0, 0, 200, 600};
  in.slide = 1;
  EXPECT_EQ(layout_workspace(in).navigator, (Rect{0, 0, 200, 600}));
}

TEST(Layout, DockedNavigatorSqueezesAndOverlaySlides) {
  LayoutInput in;
  in.bands = fixed_bands();
  in.window = {0, 0, 1280, 800};
  in.reveal = 0.5f;
  auto docked = layout_workspace(in);
  EXPECT_EQ(docked.navigator, (Rect{0, 0, 134, 800}));
  EXPECT_DOUBLE_EQ(docked.main.x0, 134);

  in.window = {0, 0, 600, 400};
  in.slide = 0.25f;
  in.reveal = 0.0005f;
  auto overlay = layout_workspace(in);
  EXPECT_EQ(overlay.navigator, (Rect{-0.75 * 268, 0, 0.25 * 268, 400}));
  EXPECT_TRUE(overlay.scrim.is_empty());  // reveal at or below 0.001 leaves no scrim
}

TEST(Layout, SchemaTreeStartsBelowTheConnectionsAndTheButton) {
  EXPECT_DOUBLE_EQ(schema_tree_top(0, 0), 32 + 52 + 30 + 16);
  EXPECT_DOUBLE_EQ(schema_tree_top(0, 3), 32 + 3 * 44 + 30 + 16);
  LayoutInput in;
  in.bands = fixed_bands();
  in.window = {0, 0, 1280, 100};
  in.connections = 10;  // taller than the window: the tree is empty, never inside out
  auto l = layout_workspace(in);
  EXPECT_DOUBLE_EQ(l.schema_tree.y0, 100);
  EXPECT_DOUBLE_EQ(l.schema_tree.height(), 0);
}

TEST(QueryStack, AutomaticAndManualHeightsWithTheirClamps) {
  BandHeights b = fixed_bands();
  Rect main{0, 0, 1000, 800};
  double t = b.tab_strip + b.toolbar;
  double a = 800 - t - 10 - b.results_header - 56 - 8;
  struct Case {
    const char* why;
    EditorMetrics editor;
    double height;
  } cases[] = {
      {"automatic: two lines of room plus the content", {kL, 4 * kL, std::nullopt}, 6 * kL},
      {"automatic past the room", {kL, 5000, std::nullopt}, a},
      {"manual larger than the room", {kL, 0, 10000.0}, a},
      {"manual below three lines", {kL, 0, 5.0}, 3 * kL},
      {"manual zero from a drag above the editor", {kL, 0, 0.0}, 3 * kL},
      {"fallback line height", {FALLBACK_LINE_HEIGHT, 0, std::nullopt}, 3 * 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    QueryStack s = layout_query_stack(main, b, c.editor);
    EXPECT_DOUBLE_EQ(s.available, a);
    EXPECT_DOUBLE_EQ(s.editor_height, c.height);
    EXPECT_EQ(s.toolbar, (Rect{0, b.tab_strip, 1000, t}));
    EXPECT_EQ(s.editor, (Rect{8, t, 992, t + c.height}));
    EXPECT_EQ(s.divider, (Rect{8, t + c.height, 992, t + c.height + 10}));
    EXPECT_EQ(s.results_header,
              (Rect{8, t + c.height + 10, 992, t + c.height + 10 + b.results_header}));
    EXPECT_EQ(s.grid, (Rect{8, s.results_header.y1, 992, 792}));
  }
}

TEST(QueryStack, ShortWindowCollapsesToZeroWithoutNegativeHeights) {
  BandHeights b = fixed_bands();
  for (double height : {180.0, 120.0, 60.0, 10.0, 0.0}) {
    SCOPED_TRACE(height);
    Rect main{0, 0, 600, height};
    // Three lines would not fit: the editor takes no more than the (zero) room.
    QueryStack s = layout_query_stack(main, b, {kL, 3 * kL, 400.0});
    EXPECT_DOUBLE_EQ(s.available, 0);
    EXPECT_DOUBLE_EQ(s.editor_height, 0);
    for (const Rect& r : {s.toolbar, s.editor, s.divider, s.results_header, s.grid}) {
      EXPECT_GE(r.height(), 0);
      EXPECT_GE(r.width(), 0);
    }
    EXPECT_DOUBLE_EQ(s.divider.height(), 10);
    EXPECT_DOUBLE_EQ(s.results_header.height(), b.results_header);
  }
  // Just enough room for the grid's 56 px and margin: the grid ends 8 px above the bottom.
  double t = b.tab_strip + b.toolbar;
  Rect main{0, 0, 600, t + 10 + b.results_header + 56 + 8};
  QueryStack s = layout_query_stack(main, b, {kL, 0, std::nullopt});
  EXPECT_DOUBLE_EQ(s.editor_height, 0);
  EXPECT_DOUBLE_EQ(s.grid.height(), 56);
  EXPECT_DOUBLE_EQ(s.grid.y1, main.y1 - 8);
}

TEST(TabStrip, TabsFollowTheToggleAndTheirCaptions) {
  FixedTextRenderer text;
  BandHeights b = fixed_bands();
  Rect main{268, 0, 1280, 800};
  auto hidden = layout_tabs(main, b, false, text);
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_DOUBLE_EQ(hidden[0].rect.x0, 268 + 8);
  auto shown = layout_tabs(main, b, true, text);
  EXPECT_DOUBLE_EQ(shown[0].rect.x0, 268 + 8 + b.toggle + 14);
  // Caption width at 13 px (6.5 per character) + 28, then 4 px apart, inset 6 from the strip.
  double x = 268 + 8;
  for (size_t i = 0; i < 3; ++i) {
    double w = 6.5 * double(TAB_CAPTIONS[i].size()) + 28;
    EXPECT_EQ(hidden[i].tab, TAB_ORDER[i]);
    EXPECT_EQ(hidden[i].rect, (Rect{x, 6, x + w, b.tab_strip - 6}));
    x += w + 4;
  }
  Rect toggle = toggle_rect(main, b, true);
  EXPECT_EQ(toggle, (Rect{278, (b.tab_strip - b.toggle) / 2, 278 + b.toggle,
                          (b.tab_strip - b.toggle) / 2 + b.toggle}));
  EXPECT_TRUE(toggle_rect(main, b, false).is_empty());
  // Narrow: the toggle rides on the overlay navigator's edge and stays inside the window.
  LayoutInput in;
  in.bands = b;
  in.window = {0, 0, 700, 500};
  in.slide = 1;
  auto open = layout_workspace(in);
  EXPECT_DOUBLE_EQ(open.toggle.x0, 268 + 10);
  in.slide = 0;
  EXPECT_DOUBLE_EQ(layout_workspace(in).toggle.x0, 10);
  in.window = {0, 0, 250, 500};
  in.slide = 1;
  EXPECT_DOUBLE_EQ(layout_workspace(in).toggle.x1, 240);
  EXPECT_TRUE(toggle_shown(false, 0.998f));
  EXPECT_FALSE(toggle_shown(false, 0.999f));
}

TEST(Navigator, FirstLayoutJumpsModeChangeForgetsTheChoiceAndStepsEase) {
  using namespace std::chrono_literals;
  auto t0 = vorn_ui::Instant{} + 100s;
  NavigatorState nav;
  nav.choice = NavigatorChoice::Open;
  nav.step(true, t0);  // narrow, chosen open: jumps open
  EXPECT_EQ(nav.flap.position, 1.0f);
  EXPECT_TRUE(nav.open_for_input(true));

  // Back to wide: the choice is forgotten, the wide default (open) is the target.
  nav.step(false, t0 + 50ms);
  EXPECT_EQ(nav.choice, std::nullopt);
  EXPECT_FALSE(nav.animating(false));

  // Wide to narrow with the navigator open: it closes (narrow default), easing.
  nav.step(true, t0 + 100ms);
  float expected = 1.0f + (0.0f - 1.0f) * (1.0f - std::exp(-14.0f * 0.05f));
  EXPECT_FLOAT_EQ(nav.flap.position, expected);
  EXPECT_TRUE(nav.animating(true));
  // A long pause counts as 0.1 s.
  float before = nav.flap.position;
  nav.step(true, t0 + 10s);
  EXPECT_FLOAT_EQ(nav.flap.position, before * std::exp(-14.0f * 0.1f));
  for (int i = 0; i < 100 && nav.animating(true); ++i) nav.step(true, t0 + 11s + i * 100ms);
  EXPECT_EQ(nav.flap.position, 0.0f);  // snapped exactly

  nav.toggle(true);
  EXPECT_EQ(nav.choice, NavigatorChoice::Open);
  nav.toggle(true);
  EXPECT_EQ(nav.choice, NavigatorChoice::Closed);

  NavigatorState fresh;  // no choice, wide default open
  EXPECT_TRUE(fresh.open_state(false));
  EXPECT_FALSE(fresh.open_state(true));
  fresh.toggle(false);
  EXPECT_EQ(fresh.choice, NavigatorChoice::Closed);
}

TEST(Colors, MixRuleAndRoles) {
  EXPECT_EQ(mix(Color::black(), Color::white(), 0.5f), Color::rgb(128, 128, 128));  // half up
  EXPECT_EQ(mix(Color::rgba(10, 20, 30, 0), Color::white(), -1), Color::rgb(10, 20, 30));
  EXPECT_EQ(mix(Color::rgb(10, 20, 30), Color::white(), 7), Color::white());
  EXPECT_EQ(mix(Color::rgb(100, 0, 0), Color::black(), 0.1f).a, 255);

  for (const Theme& theme : {Theme::default_theme(), Theme::dark_theme()}) {
    Palette p = Palette::from(theme);
    const auto& c = theme.colors;
    EXPECT_EQ(p.header_fill, mix(c.surface_raised, Color::black(), 0.10f));
    EXPECT_EQ(p.navigator_panel, mix(c.background, Color::black(), 0.08f));
    EXPECT_EQ(p.alternate_row, c.foreground.with_alpha(8));
    EXPECT_EQ(p.hover, c.foreground.with_alpha(18));
    EXPECT_EQ(p.selection, c.accent5.with_alpha(60));
    EXPECT_EQ(p.null_text, c.text_secondary.with_alpha(150));
    EXPECT_EQ(p.numeric_text, mix(c.text, c.accent4, 0.25f));
    EXPECT_EQ(p.edge_on(p.header_fill), vorn_ui::surface::edge_on(theme, p.header_fill));
    EXPECT_NE(p.primary, p.muted);
    EXPECT_NE(p.surface, p.header_fill);
  }
}

}  // namespace
}  // namespace db_client
