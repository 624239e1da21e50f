/*
 * Tests the scene and text layers. RecordingScene keeps each drawing call as a command that can be
 * found, described and replayed into another scene. FixedTextRenderer gives fixed metrics that the
 * elision cases can count by hand. FontTextRenderer is checked against real fonts through the
 * shared test application, and QtScene by painting into QImages and reading the pixels back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "qt_app.h"
#include "qt_scene.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"

namespace vorn_ui {
namespace {

TEST(RecordingScene, KeepsExactGeometryColoursAndTextsAndReplaysThem) {
  RecordingScene s;
  FixedTextRenderer text;
  s.fill_rect({0, 0, 10, 20}, Color::rgb(1, 2, 3));
  s.push_layer(0.5, {1, 2, 3, 4});
  s.fill_rounded_rect({1, 1, 9, 9}, 3, Color::rgba(4, 5, 6, 7));
  text.draw_text(s, {12.5, 7}, "Run", 13, Color::white());
  s.pop_layer();
  s.push_clip({0, 0, 5, 5});
  s.line({0, 0}, {5, 5}, 1.5, Color::black());
  s.pop_clip();

  // Eight commands: fill, layer push, rounded fill, the Run text, layer pop, clip push, line and
  // clip pop, so FixedTextRenderer draws Run as a single Text command.
  ASSERT_EQ(s.commands().size(), 8u);
  auto fills = s.all<cmd::FillRect>();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, (Rect{0, 0, 10, 20}));
  EXPECT_EQ(fills[0].color, Color::rgb(1, 2, 3));
  const cmd::Text* run = s.find_text("Run");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->origin, (Point{12.5, 7}));
  EXPECT_EQ(run->style.px, 13);
  EXPECT_EQ(run->style.color, Color::white());
  auto layer = s.all<cmd::PushLayer>();
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_EQ(layer[0].opacity, 0.5);
  // describe gives the rectangle's coordinates and the colour as hex rgba, so rgb(1, 2, 3) shows
  // full alpha as #010203ff.
  EXPECT_EQ(describe(s.commands()[0]), "fill_rect 0 0 10 20 #010203ff");

  RecordingScene copy;
  // Replaying into a second recorder must reproduce every command, compared through describe.
  s.replay(copy);
  ASSERT_EQ(copy.commands().size(), s.commands().size());
  for (size_t i = 0; i < s.commands().size(); ++i)
    EXPECT_EQ(describe(copy.commands()[i]), describe(s.commands()[i]));
}

TEST(FixedTextRenderer, MeasuresCodePointsNotBytes) {
  FixedTextRenderer t;
  // At 10 px each code point advances 5 px, so the two characters of "Ag" measure 10 wide, with a
  // height of 12.5.
  EXPECT_EQ(t.measure("Ag", 10), (Size{10, 12.5}));
  EXPECT_EQ(t.measure("\u00e9\u2026", 10).width, 10);  // two code points, five bytes
  // There is one stop per code point boundary: bytes 0, 1, 3 and 4, since é takes two bytes. Stop
  // 2 is at byte 3, x 10, and x 11 is nearest to it, so index_at_x gives 3.
  auto stops = t.caret_stops("a\u00e9b", 10);
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[2].byte, 3u);
  EXPECT_EQ(stops[2].x, 10);
  EXPECT_EQ(t.index_at_x("a\u00e9b", 10, 11), 3u);
}

TEST(ElideToWidth, KeepsTheLongestPrefixThatFitsWithTheEllipsis) {
  FixedTextRenderer t;  // 5 px per character at 10 px
  // A result needs 5 px per kept character plus 5 for the ellipsis: at width 29, "hell…" (25) fits
  // and "hello…" (30) does not; at 4 not even the ellipsis fits, giving "".
  struct Case {
    std::string text;
    double width;
    std::string expect;
  } cases[] = {
      {"hello", 25, "hello"},              // fits exactly
      {"hello world", 30, "hello\u2026"},  // 5 chars + ellipsis = 30
      {"hello world", 29, "hell\u2026"},
      {"hello world", 35, "hello\u2026"},  // "hello " + … would be 35 but the space is dropped
      {"hello", 5, "\u2026"},
      {"hello", 4, ""},
      {"\u00e9\u00e9\u00e9\u00e9", 15, "\u00e9\u00e9\u2026"},  // never splits a character
      {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.elide_to_width(c.text, 10, c.width), c.expect) << c.text << " @" << c.width;
}

TEST(FontTextRenderer, DejaVuMetricsAreStableAndElisionFits) {
  TextRenderer& t = testing::fonts();
  Size ag13 = t.measure("Ag", 13);
  EXPECT_GT(ag13.height, 13);
  EXPECT_LT(ag13.height, 18);
  EXPECT_EQ(t.measure("Ag", 13), ag13);  // cached and uncached agree
  EXPECT_GT(t.measure("Ag", 26).width, 1.9 * ag13.width);
  // Monospace: every character advances the same.
  double m1 = t.measure("i", 13.5, FontFamily::Mono).width;
  EXPECT_NEAR(t.measure("iiiiWWWW", 13.5, FontFamily::Mono).width, 8 * m1, 0.01);
  // Outside the Mono family, i and W must have different advances.
  EXPECT_NE(t.measure("iiii", 13).width, t.measure("WWWW", 13).width);

  std::string long_text = "A long connection name that never fits the card";
  for (double w : {40.0, 90.0, 150.0}) {
    std::string e = t.elide_to_width(long_text, 12, w);
    EXPECT_LE(t.measure(e, 12).width, w);
    EXPECT_TRUE(e.ends_with("\u2026")) << e;
    // One more character would not have fitted.
    std::string prefix = e.substr(0, e.size() - 3);
    std::string longer = long_text.substr(0, prefix.size() + 1) + "\u2026";
    EXPECT_GT(t.measure(longer, 12).width, w) << e;
  }
  // é is two bytes, so the last stop of "abé" is at byte 4, and its x must match the run's
  // measured width within half a pixel.
  auto stops = t.caret_stops("ab\u00e9", 13);
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops.back().byte, 4u);
  EXPECT_NEAR(stops.back().x, t.measure("ab\u00e9", 13).width, 0.5);
}

// A few pixels through the painter back end, at device pixel ratio 1 and 2.
TEST(QtScene, PaintsCrispRectanglesAtEveryDevicePixelRatio) {
  // Coordinates stay logical and px scales them to device pixels, so the same assertions hold at
  // both ratios.
  for (double dpr : {1.0, 2.0}) {
    QImage image(static_cast<int>(40 * dpr), static_cast<int>(40 * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      QtScene s(p, testing::fonts());
      s.fill_rect({10, 10, 20, 20}, Color::rgb(255, 0, 0));
      s.push_clip({0, 0, 30, 30});
      s.fill_rect({25, 25, 40, 40}, Color::rgb(0, 0, 255));  // clipped to 25..30
      s.pop_clip();
      s.push_layer(0.5, {0, 30, 40, 40});
      s.fill_rect({0, 30, 10, 40}, Color::rgb(0, 0, 0));
      s.pop_layer();
    }
    auto px = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(px(10, 10), QColor(255, 0, 0)) << dpr;
    EXPECT_EQ(px(19.6, 19.6), QColor(255, 0, 0)) << dpr;
    EXPECT_EQ(px(20.1, 20.1), QColor(255, 255, 255)) << dpr;
    EXPECT_EQ(px(9.6, 15), QColor(255, 255, 255)) << dpr;
    EXPECT_EQ(px(29.5, 29.5), QColor(0, 0, 255)) << dpr;
    EXPECT_EQ(px(31, 31), QColor(255, 255, 255)) << dpr;  // outside the clip
    // Black drawn at layer opacity 0.5 over white should land near 128 in every channel, so red is
    // checked.
    QColor half = px(5, 35);
    EXPECT_NEAR(half.red(), 128, 2) << dpr;
  }
}

TEST(QtScene, DrawsTextInsideItsMeasuredBox) {
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  Size m = testing::fonts().measure("Widget", 20);
  {
    QPainter p(&image);
    QtScene s(p, testing::fonts());
    testing::fonts().draw_text(s, {10, 5}, "Widget", 20, Color::black());
  }
  // Any pixel whose red is below 128 on the white image counts as ink; the loop finds the ink's
  // bounding box.
  int min_x = 1000, max_x = -1, min_y = 1000, max_y = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).red() < 128) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
  ASSERT_GE(max_x, 0) << "no ink";
  EXPECT_GE(min_x, 10);
  EXPECT_LE(max_x, 10 + m.width + 2);  // a glyph may overhang its advance a little
  EXPECT_GE(min_y, 5);
  // Ink must stay within the measured height below the origin, so the origin y is the top of the
  // text box.
  EXPECT_LE(max_y, 5 + m.height);
}

}  // namespace
}  // namespace vorn_ui
