// Rules and thin fills whose edges fall between pixels along one axis are drawn as plain fills of
// the colours an anti-aliased fill lays down; every pixel must come out exactly as the painter's
// own anti-aliased fill leaves it, over any background, in both 32-bit formats, at any scale.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "qt_app.h"
#include "qt_scene.h"

namespace vorn_ui {
namespace {

// A background of many colours and alphas, so every blend is exercised.
QImage background(QSize size, QImage::Format format) {
  QImage image(size, format);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      int alpha = format == QImage::Format_RGB32 ? 255 : (x * 37 + y * 11) % 256;
      image.setPixel(x, y,
                     qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, (x * y) % 256, alpha)));
    }
  return image;
}

struct Fill {
  Rect rect;
  Color color;
};

TEST(EdgePixels, FillsBetweenPixelsMatchTheAntiAliasedFillExactly) {
  testing::app();
  const Color colors[] = {Color::rgba(200, 200, 210, 255), Color::rgba(17, 130, 240, 128),
                          Color::rgba(255, 255, 255, 8), Color::rgba(0, 0, 0, 77)};
  // Half-pixel rules both ways, thin fills inside one pixel, fills spanning three pixels, and
  // corners between pixels (left to the painter).
  const Rect rects[] = {{9.5, 2, 10.5, 30}, {2, 9.5, 30, 10.5}, {4.25, 3, 4.75, 20},
                        {3, 4.1, 25, 6.9},  {7.5, 1, 9.5, 25},  {5.5, 5.5, 9.5, 9.5}};
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (double scale : {1.0, 1.5}) {
      QImage ours = background(QSize(40, 40), format), theirs = ours;
      ours.setDevicePixelRatio(scale);
      theirs.setDevicePixelRatio(scale);
      {
        QPainter painter(&ours);
        QtScene scene(painter, testing::fonts());
        for (const Color& c : colors)
          for (const Rect& r : rects) scene.fill_rect(r, c);
      }
      {
        QPainter painter(&theirs);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const Color& c : colors)
          for (const Rect& r : rects)
            painter.fillRect(QRectF(r.x0, r.y0, r.width(), r.height()), to_qcolor(c));
      }
      EXPECT_TRUE(ours == theirs) << "format " << format << " at " << scale << "x";
    }
}

TEST(EdgePixels, RulesUnderAFadedLayerAndAClipStayExact) {
  testing::app();
  QImage ours = background(QSize(40, 40), QImage::Format_RGB32), theirs = ours;
  {
    QPainter painter(&ours);
    QtScene scene(painter, testing::fonts());
    scene.push_clip({3, 3, 30, 30});
    scene.line({10, 0}, {10, 40}, 1, Color::rgba(90, 40, 200, 255));
    scene.push_layer(0.5, {0, 0, 40, 40});
    scene.line({0, 20}, {40, 20}, 1, Color::rgba(90, 40, 200, 255));
    scene.pop_layer();
    scene.pop_clip();
  }
  {
    QPainter painter(&theirs);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(QRectF(3, 3, 27, 27));
    painter.fillRect(QRectF(9.5, 0, 1, 40), QColor(90, 40, 200));
    painter.setOpacity(0.5);
    painter.fillRect(QRectF(0, 19.5, 40, 1), QColor(90, 40, 200));
  }
  EXPECT_TRUE(ours == theirs);
}

}  // namespace
}  // namespace vorn_ui
