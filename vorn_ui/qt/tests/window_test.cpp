/*
 * Tests of the Qt Window driving a TestRoot: pointer coordinates and click counts, frame pacing
 * and idling, wakes from another thread, screenshots and idle waiters. Each test builds a Shown,
 * which owns the window and keeps a raw pointer to the root the window owns. The test then runs
 * the Qt event loop with pump so that timers and posted events fire. Assertions read the events
 * and frame count the root recorded.
 */
#include "window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <thread>

#include "qt_app.h"
#include "test_root.h"

namespace vorn_ui {
namespace {

using testing::TestRoot;

// Runs the event loop for about `ms` milliseconds, at most 5 ms per pass, so timer-driven frames
// get the chance to fire.
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Shown {
  // Non-owning: the window owns the root, so this pointer is valid only while `window` lives.
  TestRoot* root;
  std::unique_ptr<Window> window;
  explicit Shown(double zoom) {
    testing::app();
    auto r = std::make_unique<TestRoot>();
    root = r.get();
    // A renderer that cannot be created is passed on as nullptr rather than failing the fixture.
    window = std::make_unique<Window>(std::move(r), FontTextRenderer::create().value_or(nullptr),
                                      Theme::default_theme(), zoom);
    window->resize(400, 200);
    window->show();
    // Gives the shown window time to settle, so each test starts after its first frames.
    pump(100);
  }
};

TEST(Window, PointerPositionsReachWidgetsInLogicalPixels) {
  Shown s(2.0);
  EXPECT_EQ(s.window->driver().size(), (Size{200, 100})) << "400 × 200 widget pixels at zoom 2";
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 60), QPointF(100, 60), Qt::RightButton,
                    Qt::RightButton, Qt::ShiftModifier);
  QCoreApplication::sendEvent(s.window.get(), &press);
  ASSERT_FALSE(s.root->events.empty());
  auto* p = std::get_if<PointerPress>(&s.root->events.back());
  ASSERT_NE(p, nullptr);
  // Widget position (100, 60) divided by zoom 2.
  EXPECT_EQ(p->pos, (Point{50, 30}));
  EXPECT_EQ(p->button, PointerButton::Secondary);
  EXPECT_TRUE(p->modifiers.shift);
  EXPECT_EQ(p->click_count, 1);
  // A quick second and third press at the same place count up.
  QCoreApplication::sendEvent(s.window.get(), &press);
  QCoreApplication::sendEvent(s.window.get(), &press);
  EXPECT_EQ(std::get<PointerPress>(s.root->events.back()).click_count, 3);
}

TEST(Window, AnIdleWindowDrawsNothingAndAnimationsStopWhenDone) {
  Shown s(1.0);
  pump(50);
  int settled = s.root->frames;
  EXPECT_GE(settled, 1);
  pump(300);
  EXPECT_EQ(s.root->frames, settled) << "no frames without a reason";
  EXPECT_TRUE(s.window->idle());

  s.root->animate = true;
  s.window->schedule_frame();
  pump(200);
  int animated = s.root->frames - settled;
  EXPECT_GE(animated, 4) << "an animation keeps frames coming";
  // Over 200 ms, 4 to 20 frames means an interval of roughly 10 to 50 ms.
  EXPECT_LE(animated, 20) << "frames are paced, not a busy loop";
  s.root->animate = false;
  pump(60);
  int stopped = s.root->frames;
  pump(200);
  EXPECT_EQ(s.root->frames, stopped);

  // Input schedules exactly the frames it needs.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(s.window.get(), &move);
  pump(100);
  // One or two frames after the move: a follow-up frame is allowed, continued drawing is not.
  EXPECT_GE(s.root->frames, stopped + 1);
  EXPECT_LE(s.root->frames, stopped + 2);
}

TEST(Window, AWakeFromAnotherThreadDrawsOneFrame) {
  Shown s(1.0);
  pump(50);
  int settled = s.root->frames;
  // A burst of answers from a background thread: the loop wakes and draws, once.
  std::thread worker([&] {
    // All 100 calls finish before pump runs the loop, so this checks that they are merged into one
    // frame rather than drawn one by one.
    for (int i = 0; i < 100; ++i) s.window->wake();
  });
  worker.join();
  pump(100);
  EXPECT_EQ(s.root->frames, settled + 1);
  pump(200);
  EXPECT_EQ(s.root->frames, settled + 1) << "asleep again until the next wake";
  s.window->wake();
  pump(100);
  EXPECT_EQ(s.root->frames, settled + 2);
}

TEST(Window, ScreenshotShowsTheFrameAtTheDevicePixelRatio) {
  Shown s(2.0);
  QImage image = s.window->screenshot();
  // Width in device pixels is the 400 widget pixels times the ratio.
  ASSERT_EQ(image.width(), 400 * image.devicePixelRatio());
  // The root fills logical (10, 10)–(30, 30): widget pixels 20–60 at zoom 2.
  EXPECT_EQ(image.pixelColor(QPoint(40, 40) * image.devicePixelRatio()), QColor(10, 200, 30));
  // Widget point (70, 70) is logical (35, 35), outside the filled rectangle, so the white
  // background shows there.
  EXPECT_EQ(image.pixelColor(QPoint(70, 70) * image.devicePixelRatio()), QColor(255, 255, 255));
}

TEST(Window, IdleWaitersAreAnsweredOnceIdleOrOnTimeout) {
  Shown s(1.0);
  std::optional<bool> answered;
  // Registered just after the window settled, so the answer must come within the 100 ms pump, well
  // before the 1000 ms limit.
  s.window->when_idle(1000, [&](bool ok) { answered = ok; });
  pump(100);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(*answered);

  s.root->animate = true;
  s.window->schedule_frame();
  answered.reset();
  // With animate set the window never goes idle, so after its 150 ms limit this waiter gets false.
  s.window->when_idle(150, [&](bool ok) { answered = ok; });
  pump(300);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*answered) << "a window that keeps animating times out";
  // Turned off so the root stops asking for frames.
  s.root->animate = false;
}

}  // namespace
}  // namespace vorn_ui
