// The painter back end's pixels, pinned: the busy frame the painting benchmark times and a frame of
// every command kind, at the scales screens use, compared pixel by pixel with the images in
// golden/. A painter change that moves one pixel fails here; when the change is meant,
// VORN_UPDATE_GOLDEN=1 rewrites the images (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "busy_frame.h"
#include "kinds_frame.h"
#include "vorn_ui/offscreen.h"

namespace vorn_ui {
namespace {

struct FrameCase {
  const char* name;
  RecordingScene (*make)();
  Size size;
  double scale;
};

const FrameCase kFrames[] = {
    {"busy_frame", frames::busy_frame, {1280, 800}, 1},
    {"busy_frame", frames::busy_frame, {1280, 800}, 2},
    {"kinds_frame", frames::kinds_frame, {400, 300}, 1},
    {"kinds_frame", frames::kinds_frame, {400, 300}, 1.5},
    {"kinds_frame", frames::kinds_frame, {400, 300}, 2},
};

std::string golden_path(const FrameCase& c) {
  std::string scale = std::to_string(c.scale);
  scale.erase(scale.find_last_not_of('0') + 1);
  if (scale.back() == '.') scale.pop_back();
  return std::string(VORN_GOLDEN_DIR) + "/" + c.name + "@" + scale + "x.png";
}

OffscreenSurface painted(const FrameCase& c, int times) {
  OffscreenSurface s = OffscreenSurface::create(c.size, c.scale).value();
  RecordingScene frame = c.make();
  for (int i = 0; i < times; ++i) s.replay(frame);
  return s;
}

void expect_identical(const OffscreenSurface& got, const OffscreenSurface& want,
                      const std::string& what) {
  PixelDiff d = compare_pixels(got, want);
  EXPECT_TRUE(d.same_size) << what;
  EXPECT_EQ(d.differing, 0u) << what << ": largest channel difference " << d.max_delta
                             << " within x " << d.bounds.x0 << ".." << d.bounds.x1 << ", y "
                             << d.bounds.y0 << ".." << d.bounds.y1;
}

TEST(PainterPixels, SteadyFramesMatchTheirGoldenImages) {
  const bool update = std::getenv("VORN_UPDATE_GOLDEN") != nullptr;
  for (const FrameCase& c : kFrames) {
    // A window repaints the same frame many times; its later paints come from cached runs.
    OffscreenSurface got = painted(c, 3);
    std::string path = golden_path(c);
    if (update) {
      ASSERT_TRUE(got.save_png(path)) << path;
      continue;
    }
    auto want = OffscreenSurface::load_png(path, c.scale);
    ASSERT_TRUE(want) << want.error();
    expect_identical(got, *want, path);
  }
}

TEST(PainterPixels, TheFirstPaintOfAFrameLooksLikeTheLaterOnes) {
  for (const FrameCase& c : kFrames) {
    if (std::string(c.name) != "kinds_frame") continue;
    expect_identical(painted(c, 1), painted(c, 3), golden_path(c) + " painted once");
  }
}

}  // namespace
}  // namespace vorn_ui
