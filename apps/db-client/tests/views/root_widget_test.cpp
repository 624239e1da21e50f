// The root widget driven like the window drives it (frame driver, fake clock, fixed-metrics text):
// layout at the breakpoint, the toggle, input routing order, the confirmation banner and the
// status bubble.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "views/app.h"
#include "vorn_ui/frame_driver.h"
#include "vorn_ui/text_object.h"

namespace db_client {
namespace {

using namespace std::chrono_literals;
using vorn_ui::Event;
using vorn_ui::Key;
using vorn_ui::KeyPress;
using vorn_ui::Point;
using vorn_ui::PointerPress;
using vorn_ui::Rect;

// Harness drives the app as the window does, with a fake clock. Member order matters: now, text
// and app are declared before driver, so they exist when the driver's constructor takes references
// to them. The clock lambda reads now through this, so tests move time by assigning to now.
struct Harness {
  vorn_ui::Instant now = vorn_ui::Instant{} + 1000s;
  vorn_ui::FixedTextRenderer text;
  std::unique_ptr<DbClientApp> app;
  vorn_ui::FrameDriver driver;
  vorn_ui::RecordingScene scene;

  Harness(std::unique_ptr<DbClientApp> root, vorn_ui::Size size,
          vorn_ui::FixedTextRenderer renderer = vorn_ui::FixedTextRenderer())
      : text(renderer),
        app(std::move(root)),
        driver(*app, text, vorn_ui::Theme::default_theme(), [this] { return now; }) {
    // Sizing first and drawing one frame means layout, tab hits and the scene are already filled
    // when a test starts.
    driver.resize(size);
    frame();
  }
  void frame() {
    // Clearing the scene first leaves it holding only the latest frame's commands, which find_text
    // and texts() then search.
    scene.clear();
    driver.frame(scene);
  }
  // Frames 100 ms apart until nothing animates any more.
  void settle() {
    // The cap of 100 frames bounds a settle to 10 s of fake time, even if something never stops
    // animating.
    for (int i = 0; i < 100 && driver.frame_pending(); ++i) {
      now += 100ms;
      frame();
    }
  }
  // Each event is followed by a frame, so layout and hit rectangles reflect the event before the
  // test inspects them.
  void send(const Event& e) {
    driver.dispatch(e);
    frame();
  }
  // A primary-button press at p.
  void press(Point p) { send(PointerPress{p, vorn_ui::PointerButton::Primary, {}, 1}); }
  // The key event carries optional modifiers and the character text, which the shortcut tests use
  // for letters such as "n".
  void key(Key k, vorn_ui::Modifiers m = {}, std::string character = {}) {
    KeyPress press;
    press.key = k;
    press.modifiers = m;
    press.character = std::move(character);
    send(press);
  }
};

// Builds the default app for the given width with a document source made from nullptr.
std::unique_ptr<DbClientApp> sample(uint32_t width, StartEnv env = {}) {
  return DbClientApp::make(StartMode::Default, env, width, DocumentSource::from(nullptr));
}

const vorn_ui::Modifiers kControl{.control = true};
const vorn_ui::Modifiers kSuper{.super = true};

// Returns the first recorded text that begins with prefix, or nullopt when none does.
std::optional<std::string> text_with_prefix(const vorn_ui::RecordingScene& scene,
                                            std::string_view prefix) {
  for (const auto& t : scene.all<vorn_ui::cmd::Text>())
    if (t.text.starts_with(prefix)) return t.text;
  return std::nullopt;
}

// The breakpoint lies between 819.9 and 820 px. At 820 the navigator docks at 268 px with no
// toggle, so the first tab starts at 268 + 8 = 276. Just below 820, main takes the full width, the
// first tab moves right of the toggle band, and the flap starts closed.
TEST(RootLayout, BreakpointDecidesDockingAndTheToggleMovesTheFirstTab) {
  Harness wide(sample(820), {820, 600});
  const auto& l = wide.app->layout();
  EXPECT_FALSE(l.narrow);
  EXPECT_EQ(l.navigator, (Rect{0, 0, 268, 600}));
  EXPECT_TRUE(l.toggle.is_empty());
  ASSERT_EQ(wide.app->tab_hits().size(), 3u);
  EXPECT_DOUBLE_EQ(wide.app->tab_hits()[0].rect.x0, 268 + 8);

  Harness narrow(sample(819), {819.9, 600});
  const auto& n = narrow.app->layout();
  EXPECT_TRUE(n.narrow);
  EXPECT_EQ(n.main, (Rect{0, 0, 819.9, 600}));
  EXPECT_FALSE(n.toggle.is_empty());
  EXPECT_DOUBLE_EQ(narrow.app->tab_hits()[0].rect.x0, 8 + narrow.app->bands().toggle + 14);
  EXPECT_EQ(narrow.app->navigator.flap.position, 0.0f);
}

// The navigator starts open on a wide window. Crossing to narrow and back clears any explicit
// choice, so each side falls back to its own default: closed at 700, open again at 1280 with main
// starting at 268.
TEST(RootLayout, ResizingAcrossTheBreakpointForgetsTheChoice) {
  Harness h(sample(1280), {1280, 800});
  EXPECT_EQ(h.app->navigator.flap.position, 1.0f);
  // resize() alone does not draw: the frame applies the new size, and settle() lets the flap
  // animation reach its end.
  h.driver.resize({700, 800});
  h.frame();
  h.settle();
  EXPECT_EQ(h.app->navigator.choice, std::nullopt);
  EXPECT_EQ(h.app->navigator.flap.position, 0.0f);  // the narrow default is closed
  h.driver.resize({1280, 800});
  h.frame();
  h.settle();
  EXPECT_EQ(h.app->navigator.flap.position, 1.0f);  // and the wide default open
  EXPECT_DOUBLE_EQ(h.app->layout().main.x0, 268);
}

// A 90 px window leaves no room for the editor, so its height clamps to 0, and every stacked
// rectangle keeps a non-negative height.
TEST(RootLayout, ShortWindowNeverGivesNegativeHeights) {
  Harness h(sample(1280), {1280, 90});
  const auto& l = h.app->layout();
  EXPECT_DOUBLE_EQ(l.editor_height, 0);
  for (const Rect& r : {l.editor, l.divider, l.results_header, l.query_grid})
    EXPECT_GE(r.height(), 0);
}

// l is one text line under the fixed metrics, 13.5 × 1.25 = 16.875. Six lines of text give 8l =
// 135 px. The layout reads the editor text during the frame, so each set_text() needs a frame
// before checking.
TEST(RootLayout, AutomaticEditorHeightFollowsTheTextOnTheNextFrame) {
  Harness h(sample(1280), {1280, 800});
  const double l = 13.5 * 1.25;
  h.app->editor().set_text("SELECT 1,\n2,\n3,\n4,\n5,\n6");
  h.frame();
  EXPECT_DOUBLE_EQ(h.app->layout().editor_height, 2 * l + 6 * l);
  h.app->editor().set_text("SELECT 1");
  h.frame();
  // One line of text gives 3l = 50.625 px, and the divider starts exactly where the editor ends.
  EXPECT_DOUBLE_EQ(h.app->layout().editor_height, 3 * l);  // the three-line minimum
  EXPECT_DOUBLE_EQ(h.app->layout().divider.y0, h.app->layout().editor.y1);
}

// On a 700 px window the toggle opens the navigator, and the scrim covers the whole 700 × 500
// window.
TEST(RootInput, ToggleScrimAndEscapeOnANarrowWindow) {
  Harness h(sample(700), {700, 500});
  Point toggle = h.app->layout().toggle.center();
  h.press(toggle);
  h.settle();
  EXPECT_EQ(h.app->navigator.choice, NavigatorChoice::Open);
  EXPECT_EQ(h.app->navigator.flap.position, 1.0f);
  EXPECT_EQ(h.app->layout().scrim, (Rect{0, 0, 700, 500}));
  // A press on the scrim beside the navigator closes it and reaches nothing below (the editor
  // keeps its focus).
  Point editor = h.app->layout().editor.center();
  // This guards the premise that the editor's centre lies outside the open navigator, so it sits
  // under the scrim.
  ASSERT_FALSE(h.app->layout().navigator.contains(editor));
  // The press lands on the scrim over the query grid. It closes the navigator but does not move
  // focus away from the editor.
  h.press(h.app->layout().query_grid.center());
  EXPECT_EQ(h.app->navigator.choice, NavigatorChoice::Closed);
  EXPECT_TRUE(h.app->editor_focused());
  h.settle();
  EXPECT_TRUE(h.app->layout().scrim.is_empty());
  // Once the scrim is gone, presses reach the tabs again: tab 1 selects Data.
  h.press(h.app->tab_hits()[1].rect.center());
  EXPECT_EQ(h.app->session().tab, WorkspaceTab::Data);
}

// Escape is consumed by the pending confirmation first, leaving the navigator open. Only a second
// Escape closes the navigator.
TEST(RootInput, EscapeDismissesTheConfirmationBeforeClosingTheNavigator) {
  Harness h(sample(700), {700, 500});
  h.press(h.app->layout().toggle.center());
  h.settle();
  // Setting pending_confirmation directly on the state is enough to make the confirmation active,
  // with no statement run.
  h.app->state().pending_confirmation = "DELETE FROM tracks";
  h.key(Key::Escape);
  EXPECT_FALSE(h.app->state().pending_confirmation);
  EXPECT_EQ(h.app->navigator.choice, NavigatorChoice::Open);
  h.key(Key::Escape);
  EXPECT_EQ(h.app->navigator.choice, NavigatorChoice::Closed);
}

// Super+N opens the connection form while a confirmation is also pending, so the test shows which
// layer each key reaches.
TEST(RootInput, ShortcutsAndTheFormTakingEverything) {
  Harness h(sample(1280), {1280, 800});
  h.app->state().pending_confirmation = "DELETE FROM tracks";
  h.key(Key::Character, kSuper, "n");  // Super counts as the shortcut modifier too
  ASSERT_TRUE(h.app->connection_form.open);
  // While the form is open the shortcuts are the form's keys (its Enter saves whatever the
  // modifiers): Control+N neither reopens nor resets it.
  h.app->connection_form.input(FormField::Name).set_text("kept");
  h.key(Key::Character, kControl, "n");
  EXPECT_EQ(h.app->connection_form.text(FormField::Name), "kept");
  EXPECT_TRUE(h.app->state().pending_confirmation);
  h.key(Key::Escape);
  ASSERT_FALSE(h.app->connection_form.open);
  EXPECT_TRUE(h.app->state().pending_confirmation);  // Escape was the form's
  // Control+Enter runs the waiting statement rather than the editor's text.
  h.key(Key::Enter, kControl);
  EXPECT_FALSE(h.app->state().pending_confirmation);
  // A quick worker may already have filed it into the history.
  const Session& s = h.app->session();
  // The statement runs on a worker, so either last_sql already names it or it has been moved into
  // history by the time this is checked.
  bool ran = s.last_sql == "DELETE FROM tracks" ||
             (!s.history.empty() && s.history.back().sql == "DELETE FROM tracks");
  EXPECT_TRUE(ran) << s.status.text;
}

// An app with no connections shows only the empty-state child. Tab 2 still switches to Structure,
// where the empty-state text replaces the table prompt, and Control+N still opens the form.
TEST(RootInput, WithoutConnectionsShortcutsAndTabsStillWork) {
  Harness h(DbClientApp::make_empty(), {1280, 800});
  EXPECT_EQ(h.app->status_text(), "No connection  \u00b7  ready");
  EXPECT_EQ(h.app->children().size(), 1u);  // the empty state only
  h.press(h.app->tab_hits()[2].rect.center());
  EXPECT_EQ(h.app->session().tab, WorkspaceTab::Structure);
  EXPECT_FALSE(h.scene.find_text("Select a table to inspect its structure."));
  EXPECT_TRUE(h.scene.find_text("No connection yet"));
  h.key(Key::Character, kControl, "n");
  EXPECT_TRUE(h.app->connection_form.open);
}

// At width 1280 the 520 px panel ends at x1 = (1280 − 520)/2 + 520 = 900. The 238 px panel ends at
// y1 = 181 + 238 = 419. That gives cancel {706, 371, 794, 403} and run {804, 371, 880, 403}. At
// width 400 the panel is the full width, so x1 = 400.
TEST(Confirmation, PanelIsAtMost520WideWithButtonsOnItsRightEdge) {
  for (double width : {1280.0, 400.0}) {
    SCOPED_TRACE(width);
    StartEnv env;
    // Setting env.confirm to "1" makes the app start with a confirmation already shown.
    env.confirm = "1";
    Harness h(sample(uint32_t(width), env), {width, 600});
    double pw = std::min(width, 520.0);
    double x1 = (width - pw) / 2 + pw;
    double y1 = (600 - 238) / 2.0 + 238;
    EXPECT_EQ(h.app->confirm_cancel_rect(), (Rect{x1 - 194, y1 - 48, x1 - 106, y1 - 16}));
    EXPECT_EQ(h.app->confirm_run_rect(), (Rect{x1 - 96, y1 - 48, x1 - 20, y1 - 16}));
    EXPECT_TRUE(h.scene.find_text("Run destructive statement?"));
    EXPECT_TRUE(h.scene.find_text("This cannot be undone by the database client."));
  }
  // Pressing cancel clears the confirmation. The next frame no longer draws the panel, so its
  // button rectangle becomes empty.
  Harness h(sample(1280), {1280, 800});
  h.app->state().pending_confirmation = "DELETE FROM tracks";
  h.frame();
  h.press(h.app->confirm_cancel_rect().center());
  EXPECT_FALSE(h.app->state().pending_confirmation);
  h.frame();
  EXPECT_TRUE(h.app->confirm_cancel_rect().is_empty());  // exists only while drawn
}

TEST(Confirmation, PreviewShowsTheFirst220Characters) {
  // Narrow glyphs so elision does not hide the cut.
  Harness h(sample(1280), {1280, 800}, vorn_ui::FixedTextRenderer(0.05));
  std::string sql = "DELETE FROM t WHERE note = '";
  // The statement is padded to 300 code points with two-byte "é". A cut taken by bytes would give
  // a different, shorter prefix than first_code_points.
  while (vorn_ui::count_code_points(sql) < 300)
    sql += "\u00e9";  // two bytes each: the cut counts characters
  h.app->state().pending_confirmation = sql;
  h.frame();
  auto preview = text_with_prefix(h.scene, "DELETE FROM t");
  ASSERT_TRUE(preview);
  EXPECT_EQ(*preview, first_code_points(sql, 220));
  EXPECT_EQ(vorn_ui::count_code_points(*preview), 220u);
  // Along with the preview, the panel draws a line naming the connection, beginning "Connection:
  // Sample · chinook · ".
  EXPECT_TRUE(text_with_prefix(h.scene, "Connection: Sample \u00b7 chinook \u00b7 "));
}

// The recursive count to a billion keeps the worker busy long enough to observe. The waker raises
// a flag under the mutex and notifies, so the test thread can block until the worker reports.
TEST(RootFrames, ARunningStatementAsksForNoFramesAndItsAnswerWakesTheWindow) {
  Harness h(sample(1280), {1280, 800});
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  h.app->state().set_waker([&] {
    std::lock_guard lock(mutex);
    wake = true;
    woken.notify_all();
  });
  h.app->session().run_sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
      "SELECT COUNT(*) FROM n");
  h.frame();
  // After settling, the status bubble has faded, so the driver has no frame to ask for even while
  // the statement runs.
  h.settle();
  // Nothing moves while it runs (the bubble has faded): the window may sleep.
  EXPECT_TRUE(h.app->session().running);
  EXPECT_FALSE(h.driver.frame_pending());

  // The worker takes the statement up in its own time; cancel it once it runs.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // cancel_running() is retried every millisecond, up to 30 s, until it succeeds.
  while (!h.app->session().cancel_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(h.app->session().cancel_requested);
  // Each wake schedules a frame, which applies whatever has arrived; the cancelled statement's
  // answer comes with one of them.
  while (h.app->session().running) {
    {
      std::unique_lock lock(mutex);
      // The flag is reset under the lock before the frame. A wake that arrives during the frame
      // sets it again, so the next wait returns at once instead of missing it.
      ASSERT_TRUE(woken.wait_for(lock, 30s, [&] { return wake; }));
      wake = false;
    }
    h.frame();
  }
  // Once the cancelled statement's answer has been applied, the status is back to idle.
  EXPECT_EQ(h.app->session().status, StatusLine::idle());
}

// The bubble is triggered only by a change of text. With the same text it stays at alpha 0 after 5
// s; a new error text asks for frames and is fully shown 500 ms later.
TEST(StatusBubble, PokedOnlyWhenItsTextChanges) {
  Harness h(sample(1280), {1280, 800});
  ASSERT_EQ(h.app->bubble_text(), h.app->status_text());
  h.now += 5s;  // well past the hold and the fade
  h.frame();
  EXPECT_EQ(h.app->status_bubble.alpha(h.now), 0.0f);  // same text: not shown again
  h.app->session().status = StatusLine::error("boom");
  h.frame();
  EXPECT_EQ(*h.app->bubble_text(), h.app->status_text());
  EXPECT_TRUE(h.app->status_bubble.needs_frame(h.now));
  h.now += 500ms;
  EXPECT_EQ(h.app->status_bubble.alpha(h.now), 1.0f);
}

TEST(StatusBubble, PointerNearThePillHoldsIt) {
  Harness h(sample(1280), {1280, 800});
  // {1270, 790} lies near the bottom-right corner of the 1280 × 800 window, where the bubble sits;
  // {600, 400} is far from it.
  h.send(vorn_ui::PointerMove{{1270, 790}, {}});
  EXPECT_TRUE(h.app->status_bubble.hovered());
  h.send(vorn_ui::PointerMove{{600, 400}, {}});
  EXPECT_FALSE(h.app->status_bubble.hovered());
}

// With table "tracks" on the Data tab, the caption starts "main.tracks · rows 1–" and goes on to "
// of " a total. Clearing the selected table switches both Data and Structure to their empty texts.
TEST(MainView, DataCaptionAndTheEmptyTexts) {
  StartEnv env;
  env.table = "tracks";
  env.tab = "data";
  Harness h(sample(1280, env), {1280, 800});
  auto caption = text_with_prefix(h.scene, "main.tracks   \u00b7   rows 1\u2013");
  ASSERT_TRUE(caption) << "no data caption";
  EXPECT_TRUE(caption->find(" of ") != std::string::npos);

  h.app->session().selected_table.reset();
  h.frame();
  EXPECT_TRUE(h.scene.find_text("Select a table in the schema browser to view its rows."));
  h.press(h.app->tab_hits()[2].rect.center());
  EXPECT_TRUE(h.scene.find_text("Select a table to inspect its structure."));
}

// Keyboard focus belongs to the editor at start. A press on the result grid or on the Data tab
// takes it away, and a press on the editor gives it back.
TEST(RootFocus, KeyboardFocusFollowsPressesOnTheQueryTab) {
  Harness h(sample(1280), {1280, 800});
  EXPECT_TRUE(h.app->has_keyboard_focus());
  h.press({h.app->layout().query_grid.center()});
  EXPECT_FALSE(h.app->has_keyboard_focus());
  h.press(h.app->layout().editor.center());
  EXPECT_TRUE(h.app->has_keyboard_focus());
  h.press(h.app->tab_hits()[1].rect.center());
  EXPECT_FALSE(h.app->has_keyboard_focus());
}

}  // namespace
}  // namespace db_client
