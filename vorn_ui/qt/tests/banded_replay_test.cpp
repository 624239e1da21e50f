// Painting a recorded frame band by band gives every pixel exactly what one pass gives, whatever
// the band height and the scale: bands cut through text runs, rounded shapes, lines, clips and
// faded layers alike.
#include "banded_replay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "busy_frame.h"
#include "kinds_frame.h"
#include "qt_app.h"
#include "qt_scene.h"

namespace vorn_ui {
namespace {

QImage painted(const RecordingScene& frame, QSize size, double scale, int band_rows) {
  QImage image(size * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::black);
  // Twice, so the second paint draws text from the cached runs as steady frames do.
  for (int i = 0; i < 2; ++i) {
    QPainter painter(&image);
    if (band_rows < 0) {
      QtScene scene(painter, testing::fonts());
      frame.replay(scene);
    } else {
      paint_banded(painter, testing::fonts(), frame, band_rows);
    }
  }
  return image;
}

TEST(BandedReplay, EveryBandHeightAndScalePaintsWhatOnePassPaints) {
  struct Case {
    const char* name;
    RecordingScene frame;
    QSize size;
  } frames[] = {{"kinds", frames::kinds_frame(), {400, 300}},
                {"busy", frames::busy_frame(), {1280, 800}}};
  for (const auto& f : frames) {
    for (double scale : {1.0, 1.5, 2.0}) {
      QImage one_pass = painted(f.frame, f.size, scale, -1);
      for (int rows : {0, 7, 33}) {
        QImage banded = painted(f.frame, f.size, scale, rows);
        EXPECT_TRUE(banded == one_pass) << f.name << " at " << scale << "x in bands of " << rows;
      }
    }
  }
}

}  // namespace
}  // namespace vorn_ui
