/*
 * Drives the frame loop with a probe widget that logs each call it receives. The tests check that
 * every frame runs update before draw, and that build and apply run only after a resize, a true
 * needs_relayout, or a relayout requested while handling input. They also check that a frame stays
 * pending only for input, an animating widget or an explicit request. The Loop fixture gives the
 * driver a clock that returns its own now field, so wake times compare against fixed instants. The
 * rest covers Qt key and wheel translation, division of positions by the scale factor, and the
 * key-name round trip.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWheelEvent>

#include "event_translate.h"
#include "vorn_ui/frame_driver.h"
#include "qt_app.h"
#include "vorn_ui/text.h"

namespace vorn_ui {
namespace {

// Records the order of the calls the frame loop makes.
class Probe : public Widget {
 public:
  std::vector<std::string> log;
  // One-shot flag: needs_relayout returns it and clears it, so setting it once causes exactly one
  // layout pass.
  bool relayout_next = false;
  bool animate = false;
  // Reported unchanged by wake_at; whether an instant already past is kept is up to the driver.
  std::optional<Instant> wake;
  std::vector<Event> events;
  // Rect from the last apply_layout, so a test can see the size passed to resize reach layout.
  Rect laid_out;

  void frame_update(FrameContext&) override { log.push_back("update"); }
  NodeId build_layout(LayoutTree& tree, UiContext& ctx) override {
    log.push_back("build");
    return Widget::build_layout(tree, ctx);
  }
  Size measure(UiContext&, Size available) override { return available; }
  void apply_layout(const LayoutTree& tree, NodeId node, Point origin, UiContext&) override {
    log.push_back("apply");
    laid_out = tree.rect(node, origin);
  }
  void draw(DrawContext&) override { log.push_back("draw"); }
  void handle_event(EventContext& ctx, const Event& e) override {
    events.push_back(e);
    // Only key presses request a relayout, which lets the KeyPress dispatch expect a layout on the
    // next frame while pointer moves cause none.
    if (std::holds_alternative<KeyPress>(e)) ctx.request_relayout();
  }
  bool needs_relayout() override {
    bool r = relayout_next;
    relayout_next = false;
    return r;
  }
  bool needs_frame(Instant) const override { return animate; }
  std::optional<Instant> wake_at() const override { return wake; }
  // Joins entries with a trailing space each and clears the log, so each expectation sees only the
  // calls since the last one, e.g. "update draw ".
  std::string take_log() {
    std::string s;
    for (auto& l : log) s += l + " ";
    log.clear();
    return s;
  }
};

struct Loop {
  Probe probe;
  FixedTextRenderer text;
  Instant t0 = Clock::now();
  Instant now = t0;
  // The lambda reads now through this, so changing Loop::now moves the driver's clock. Members
  // initialise in declaration order, so probe and text exist before driver is built.
  FrameDriver driver{probe, text, Theme::default_theme(), [this] { return now; }};
  RecordingScene scene;
  void frame() { driver.frame(scene); }
};

TEST(FrameLoop, SyncRunsBeforeLayoutAndDrawAndLayoutOnlyWhenDue) {
  Loop l;
  l.driver.resize({640, 480});
  ASSERT_TRUE(l.driver.frame_pending());
  l.frame();
  EXPECT_EQ(l.probe.take_log(), "update build apply draw ");
  EXPECT_EQ(l.probe.laid_out, (Rect{0, 0, 640, 480}));
  EXPECT_FALSE(l.driver.frame_pending()) << "an idle root asks for no further frame";

  l.driver.request_frame();
  l.frame();
  EXPECT_EQ(l.probe.take_log(), "update draw ") << "no relayout unless asked";

  l.probe.relayout_next = true;
  l.frame();
  EXPECT_EQ(l.probe.take_log(), "update build apply draw ");

  l.driver.resize({320, 200});
  EXPECT_TRUE(l.driver.frame_pending());
  l.frame();
  EXPECT_EQ(l.probe.take_log(), "update build apply draw ");
  EXPECT_EQ(l.probe.laid_out, (Rect{0, 0, 320, 200}));

  // A relayout requested while handling input happens on the next frame.
  l.driver.dispatch(KeyPress{});
  EXPECT_TRUE(l.driver.frame_pending());
  l.frame();
  EXPECT_EQ(l.probe.take_log(), "update build apply draw ");
  // Four layouts: the first frame, the relayout_next frame, the resize to 320 by 200, and the key
  // press.
  EXPECT_EQ(l.driver.layouts_done(), 4u);
}

TEST(FrameLoop, FramesFollowInputAnimationAndWakeRequestsOnly) {
  Loop l;
  l.frame();
  EXPECT_FALSE(l.driver.frame_pending());
  l.driver.dispatch(PointerMove{{1, 2}, {}});
  EXPECT_TRUE(l.driver.frame_pending()) << "any input schedules a frame";
  l.frame();
  EXPECT_FALSE(l.driver.frame_pending());

  l.probe.animate = true;
  l.driver.request_frame();
  l.frame();
  EXPECT_TRUE(l.driver.frame_pending()) << "an animating widget keeps frames coming";
  l.probe.animate = false;
  l.frame();
  EXPECT_FALSE(l.driver.frame_pending());

  l.probe.wake = l.now + std::chrono::milliseconds(500);
  l.driver.request_frame();
  l.frame();
  EXPECT_FALSE(l.driver.frame_pending()) << "a wake time is a timer, not a busy loop";
  ASSERT_TRUE(l.driver.wake_at());
  EXPECT_EQ(*l.driver.wake_at(), l.now + std::chrono::milliseconds(500));
  // One millisecond before now, so the next frame must drop it rather than schedule a wake.
  l.probe.wake = l.now - std::chrono::milliseconds(1);  // already past: ignored
  l.driver.request_frame();
  l.frame();
  EXPECT_FALSE(l.driver.wake_at());
}

TEST(EventTranslation, PointerPositionsAreDividedByTheScaleFactor) {
  EXPECT_EQ(to_logical({200, 100}, 2.0), (Point{100, 50}));
  EXPECT_EQ(to_logical({150, 75}, 1.5), (Point{100, 50}));
  EXPECT_EQ(to_logical({7, 9}, 1.0), (Point{7, 9}));
}

TEST(EventTranslation, WheelKeepsLinesAndPixelsApart) {
  testing::app();
  QWheelEvent notch({40, 60}, {40, 60}, QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  // Qt's angle delta is 120 per standard notch, so 240 is two notches; at three lines each that
  // gives dy 6. The position 40,60 divided by the scale 2.0 gives 20,30.
  Wheel w = translate_wheel(notch, 2.0, 3);
  EXPECT_EQ(w.kind, WheelKind::Lines);
  EXPECT_EQ(w.dy, 6);  // two notches, three lines each
  EXPECT_EQ(w.pos, (Point{20, 30}));
  EXPECT_TRUE(w.modifiers.control);

  QWheelEvent touchpad({40, 60}, {40, 60}, QPoint(-8, 30), QPoint(-16, 60), Qt::NoButton,
                       Qt::NoModifier, Qt::ScrollUpdate, false);
  // With a pixel delta present, the result is in pixels: -8,30 divided by the scale 2.0 gives dx
  // -4 and dy 15.
  Wheel p = translate_wheel(touchpad, 2.0, 3);
  EXPECT_EQ(p.kind, WheelKind::Pixels);
  EXPECT_EQ(p.dx, -4);
  EXPECT_EQ(p.dy, 15);
}

TEST(EventTranslation, KeysCarryTheirCharacterTypedTextAndModifiers) {
  testing::app();
  struct Case {
    int qt_key;
    Qt::KeyboardModifiers mods;
    QString text;
    Key key;
    std::string character;
    std::string typed;
  } cases[] = {
      {Qt::Key_N, Qt::ControlModifier, QString(QChar(0x0e)), Key::Character, "n", ""},
      {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "N", Key::Character, "n", ""},
      {Qt::Key_A, Qt::ShiftModifier, "A", Key::Character, "a", "A"},
      {Qt::Key_Eacute, Qt::NoModifier, "\u00e9", Key::Character, "\u00e9", "\u00e9"},
      {Qt::Key_Return, Qt::MetaModifier, "\r", Key::Enter, "", ""},
      {Qt::Key_Space, Qt::NoModifier, " ", Key::Space, " ", " "},
      {Qt::Key_Down, Qt::NoModifier, "", Key::Down, "", ""},
      {Qt::Key_Menu, Qt::NoModifier, "", Key::Menu, "", ""},
  };
  // With Control held, typed text is empty even when Qt supplies a control character or a capital
  // letter, and character is the lowercase key. Meta maps to super, and Return gives no character.
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.qt_key, c.mods, c.text);
    KeyEvent k = translate_key(e);
    EXPECT_EQ(k.key, c.key) << c.qt_key;
    EXPECT_EQ(k.character, c.character) << c.qt_key;
    EXPECT_EQ(k.text, c.typed) << c.qt_key;
    EXPECT_EQ(k.modifiers.control, c.mods.testFlag(Qt::ControlModifier));
    EXPECT_EQ(k.modifiers.super, c.mods.testFlag(Qt::MetaModifier));
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::MetaModifier, "\r");
  EXPECT_TRUE(translate_key(enter).modifiers.command());
}

TEST(EventNames, RoundTripForTheAutomationProtocol) {
  for (Key k : {Key::Enter, Key::Escape, Key::Down, Key::PageUp, Key::F5, Key::Menu, Key::Space})
    EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
  EXPECT_EQ(key_from_name("return"), Key::Enter);
  EXPECT_EQ(key_from_name("nonsense"), Key::Unknown);
}

}  // namespace
}  // namespace vorn_ui
