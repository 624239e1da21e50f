#include <gtest/gtest.h>

#include "vorn_ui/button.h"
#include "vorn_ui/context_menu.h"
#include "vorn_ui/empty_state.h"
#include "vorn_ui/flap_state.h"
#include "vorn_ui/status_bubble.h"

namespace vorn_ui {
namespace {

using std::chrono::milliseconds;

// A context for calling widgets directly, with fixed metrics and a settable clock.
struct Harness {
  FixedTextRenderer text;
  Theme theme = Theme::default_theme();
  Instant now = Clock::now();
  // Each call builds a fresh UiContext that reads `now` at that moment, so tests can move the
  // clock between calls.
  UiContext ui() { return UiContext{text, theme, now, {0, 0, 800, 600}, 1.0, nullptr}; }
  EventContext send(Widget& w, const Event& e) {
    EventContext ctx{ui()};
    w.handle_event(ctx, e);
    // The context is returned so a test can check `consumed` afterwards.
    return ctx;
  }
  RecordingScene draw(Widget& w) {
    RecordingScene s;
    DrawContext ctx(ui(), s);
    w.draw(ctx);
    return s;
  }
};

KeyPress key(Key k, Modifiers m = {}) {
  KeyPress p;
  p.key = k;
  p.modifiers = m;
  return p;
}

TEST(FlapState, RevealAndSlideEaseFromZeroToOne) {
  FlapState f;
  // The default position is 1, fully shown.
  EXPECT_EQ(f.reveal(), 1.0f);
  EXPECT_EQ(f.slide(), 1.0f);
  f.position = 0;
  EXPECT_EQ(f.reveal(), 0.0f);
  EXPECT_EQ(f.slide(), 0.0f);
  f.position = 0.5f;
  // At 0.5, smoothstep gives 0.25 × 2 = 0.5 and ease-out gives 1 − 0.5³ = 0.875.
  EXPECT_FLOAT_EQ(f.reveal(), 0.5f);
  EXPECT_FLOAT_EQ(f.slide(), 0.875f);
  float last_r = -1, last_s = -1;
  // Neither curve may fall anywhere across 101 evenly spaced positions.
  for (int i = 0; i <= 100; ++i) {
    f.position = i / 100.0f;
    EXPECT_GE(f.reveal(), last_r);
    EXPECT_GE(f.slide(), last_s);
    last_r = f.reveal();
    last_s = f.slide();
  }
  f.position = 1.7f;  // out of range positions clamp
  EXPECT_EQ(f.reveal(), 1.0f);
}

TEST(StatusBubble, FadesInHoldsFadesOutAndStopsAskingForFrames) {
  StatusBubble b;
  Instant t0 = Clock::now();
  auto at = [&](double s) { return t0 + std::chrono::duration_cast<Clock::duration>(Seconds(s)); };
  EXPECT_EQ(b.alpha(t0), 0.0f);
  EXPECT_FALSE(b.needs_frame(t0));

  b.poke(t0);
  // Poking a hidden bubble makes m_base 0, so alpha starts at 0 and reaches 0.5 halfway through
  // the fade-in.
  EXPECT_EQ(b.alpha(t0), 0.0f);
  EXPECT_NEAR(b.alpha(at(StatusBubble::kFadeIn / 2)), 0.5f, 1e-4);
  EXPECT_EQ(b.alpha(at(StatusBubble::kFadeIn)), 1.0f);
  double fade_start = StatusBubble::kFadeIn + StatusBubble::kHold;
  EXPECT_EQ(b.alpha(at(fade_start - 0.01)), 1.0f);
  EXPECT_TRUE(b.needs_frame(at(StatusBubble::kFadeIn / 2)));
  EXPECT_FALSE(b.needs_frame(at(fade_start - 0.01))) << "nothing moves while it holds";
  EXPECT_EQ(b.wake_at(), at(fade_start)) << "the hold ends without input";
  EXPECT_TRUE(b.needs_frame(at(fade_start + 0.01)));
  // Halfway through the fade-out, alpha is 1 − 0.5 = 0.5.
  EXPECT_NEAR(b.alpha(at(fade_start + StatusBubble::kFadeOut / 2)), 0.5f, 1e-4);
  EXPECT_EQ(b.alpha(at(fade_start + StatusBubble::kFadeOut)), 0.0f);
  EXPECT_FALSE(b.needs_frame(at(fade_start + StatusBubble::kFadeOut + 0.01)));

  // Hover keeps it up indefinitely; leaving restarts the hold from full.
  b.set_hover(true, at(10));
  // Hovering at 10 s, long after the fade ended, starts a fresh fade-in from alpha 0.
  EXPECT_NEAR(b.alpha(at(10 + StatusBubble::kFadeIn)), 1.0f, 1e-6);
  EXPECT_EQ(b.alpha(at(100)), 1.0f);
  EXPECT_FALSE(b.needs_frame(at(100))) << "a settled hovered bubble is idle";
  b.set_hover(false, at(100));
  // Leaving at 100 s starts from full alpha, so the whole hold runs again before the fade.
  EXPECT_EQ(b.alpha(at(100 + fade_start - 0.01)), 1.0f);
  EXPECT_EQ(b.alpha(at(100 + fade_start + StatusBubble::kFadeOut)), 0.0f);

  // A poke while fading out rises from the current alpha, without a jump.
  b.poke(at(50));
  // Three quarters into the fade-out, alpha is 0.25; poking at that moment makes 0.25 the new
  // m_base, so alpha at the same instant does not change.
  float mid = b.alpha(at(50 + fade_start + StatusBubble::kFadeOut * 0.75));
  b.poke(at(50 + fade_start + StatusBubble::kFadeOut * 0.75));
  EXPECT_NEAR(b.alpha(at(50 + fade_start + StatusBubble::kFadeOut * 0.75)), mid, 1e-5);
}

TEST(StatusBubble, PillSizeAndDrawing) {
  FixedTextRenderer t;
  Size s = status_bubble::pill_size(t, "Ready", 10);  // 25 × 12.5 text
  // "Ready" is 25 × 12.5, so the pill is 25 + 24 = 49 wide and 12.5 + 10 = 22.5 high.
  EXPECT_EQ(s, (Size{49, 22.5}));
  EXPECT_EQ(status_bubble::pill_size(t, "", 20).width, 35) << "never narrower than high";
  RecordingScene scene;
  status_bubble::draw_pill(scene, t, Theme::default_theme(), {0, 0, 49, 22.5}, "Ready", 10);
  const cmd::Text* text = scene.find_text("Ready");
  ASSERT_NE(text, nullptr);
  // Centred text: ((49 − 25) / 2, (22.5 − 12.5) / 2) = (12, 5).
  EXPECT_EQ(text->origin, (Point{12, 5}));
  auto fill = scene.all<cmd::FillRoundedRect>();
  ASSERT_EQ(fill.size(), 1u);
  // Fully rounded: half the 22.5 height.
  EXPECT_EQ(fill[0].radius, 11.25);
}

TEST(Button, StylesFillsHoverAndCentredLabel) {
  FixedTextRenderer t;
  Theme th = Theme::default_theme();
  struct Case {
    ButtonStyle style;
    bool hovered;
    Color fill;
  } cases[] = {
      {ButtonStyle::Primary, false, th.colors.accent5},
      {ButtonStyle::Primary, true, th.colors.accent5_hover},
      {ButtonStyle::Destructive, false, th.colors.accent3},
      {ButtonStyle::Neutral, false, th.colors.control_background},
  };
  for (const auto& c : cases) {
    RecordingScene s;
    ButtonLook look;
    look.hovered = c.hovered;
    // A 76 × 32 button, so the label position can be checked against exact numbers.
    Button::paint(s, t, th, {100, 10, 176, 42}, "Run", c.style, look);
    auto fills = s.all<cmd::FillRoundedRect>();
    ASSERT_FALSE(fills.empty());
    // The first fill is the button ground in every style, including Neutral, which is painted
    // through surface::card.
    EXPECT_EQ(fills[0].color, c.fill);
    EXPECT_EQ(fills[0].radius, 6);
    const cmd::Text* label = s.find_text("Run");
    ASSERT_NE(label, nullptr);
    // 3 × 6 px wide, 15 px high at 12 px: centred in 76 × 32.
    EXPECT_EQ(label->origin, (Point{100 + (76 - 18) / 2.0, 10 + (32 - 15) / 2.0}));
  }
}

ContextMenu make_menu() {
  ContextMenu m;
  m.with_id("menu").push("Increase", "inc").push("Decrease", "dec").push("Reset", "reset");
  return m;
}

TEST(ContextMenu, OpensUnderTheAnchorAndStaysInsideTheBounds) {
  ContextMenu m = make_menu();
  m.open_anchored({50, 100, 150, 110}, {0, 0, 800, 600});
  double h = 2 * ContextMenu::kPadding + 3 * ContextMenu::kItemHeight;
  // The 100 px anchor is not wider than twice the 200 px menu, so x is its left edge, 50, and y is
  // its bottom, 110, plus the 4 px gap.
  EXPECT_EQ(m.menu_rect(), (Rect{50, 114, 250, 114 + h}));
  EXPECT_EQ(m.item_rect(1), (Rect{56, 114 + 6 + 28, 244, 114 + 6 + 56}));
  // No room below: above the anchor. No room right: pushed left.
  m.reanchor({700, 550, 780, 560}, {0, 0, 800, 600});
  // Below, the menu would end past 600, so it flips to 550 − 4 − h; x 700 is pulled left to 800 −
  // 200 = 600.
  EXPECT_EQ(m.menu_rect(), (Rect{600, 546 - h, 800, 546}));
  m.close();
  EXPECT_EQ(m.item_rect(0), Rect{});
  m.reanchor({0, 0, 1, 1}, {0, 0, 800, 600});
  EXPECT_FALSE(m.is_open()) << "reanchor never opens";
}

TEST(ContextMenu, KeyboardMovesWrapsChoosesAndEscapes) {
  Harness h;
  ContextMenu m = make_menu();
  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  m.focus_first_action();
  EXPECT_EQ(m.focused_item(), 0u);
  struct Step {
    Key key;
    Modifiers mods;
    std::optional<size_t> focus;
  } steps[] = {
      {Key::Down, {}, 1},
      {Key::Down, {}, 2},
      {Key::Down, {}, 0},  // wraps
      {Key::Up, {}, 2},
      {Key::Home, {}, 0},
      {Key::End, {}, 2},
      {Key::Tab, {}, 0},
      {Key::Tab, {.shift = true}, 2},
  };
  // Each listed key is consumed and leaves focus where the table says: Down from the last item
  // wraps to the first, and Tab and Shift+Tab step both ways.
  for (const auto& s : steps) {
    EventContext ctx = h.send(m, key(s.key, s.mods));
    EXPECT_TRUE(ctx.consumed);
    EXPECT_EQ(m.focused_item(), s.focus) << key_name(s.key);
  }
  EXPECT_FALSE(h.send(m, key(Key::Character)).consumed) << "other keys pass through";
  // Shift+Tab left focus on item 2, so Enter chooses index 2 and closes the menu.
  EventContext enter = h.send(m, key(Key::Enter));
  EXPECT_TRUE(enter.consumed);
  EXPECT_FALSE(m.is_open());
  EXPECT_EQ(m.take_chosen(), 2u);
  EXPECT_EQ(m.take_chosen(), std::nullopt) << "a choice is reported once";

  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  // Reopening clears the old focus.
  EXPECT_EQ(m.focused_item(), std::nullopt);
  h.send(m, key(Key::Up));
  EXPECT_EQ(m.focused_item(), 2u) << "Up from nothing focuses the last item";
  EXPECT_TRUE(h.send(m, key(Key::Escape)).consumed);
  EXPECT_FALSE(m.is_open());
  EXPECT_EQ(m.take_chosen(), std::nullopt);
  EXPECT_FALSE(h.send(m, key(Key::Down)).consumed) << "a closed menu takes nothing";
}

TEST(ContextMenu, PointerHoversChoosesAndClosesOnOutsidePress) {
  Harness h;
  ContextMenu m = make_menu();
  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  Point in1 = m.item_rect(1).center();
  // The move over item 1 is consumed because it lies inside the panel.
  EXPECT_TRUE(h.send(m, PointerMove{in1, {}}).consumed);
  RecordingScene drawn = h.draw(m);
  auto fills = drawn.all<cmd::FillRoundedRect>();
  // Shadow, panel, hover highlight of item 1.
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[2].rect, m.item_rect(1));
  EXPECT_EQ(fills[2].color, h.theme.colors.foreground.with_alpha(18));
  EXPECT_NE(drawn.find_text("Decrease"), nullptr);

  // A primary press on an item chooses it at once, with no release needed.
  EventContext press = h.send(m, PointerPress{in1, PointerButton::Primary, {}, 1});
  EXPECT_TRUE(press.consumed);
  EXPECT_EQ(m.take_chosen(), 1u);
  EXPECT_FALSE(m.is_open());

  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  EventContext outside = h.send(m, PointerPress{{700, 500}, PointerButton::Primary, {}, 1});
  EXPECT_FALSE(outside.consumed) << "the press still reaches what lies under it";
  EXPECT_FALSE(m.is_open());
  EXPECT_EQ(m.take_chosen(), std::nullopt);

  // The padding between the panel edge and the items chooses nothing but is the menu's.
  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  // Two pixels in from the corner is inside the 6 px padding, outside every item rect.
  Point pad{m.menu_rect().x0 + 2, m.menu_rect().y0 + 2};
  EXPECT_TRUE(h.send(m, PointerPress{pad, PointerButton::Primary, {}, 1}).consumed);
  EXPECT_TRUE(m.is_open());
  EXPECT_EQ(m.take_chosen(), std::nullopt);
}

TEST(ContextMenu, AccessibilityCarriesItemIdentifiersAndTheirActions) {
  Harness h;
  ContextMenu m = make_menu();
  EXPECT_FALSE(m.accessibility()) << "closed menus expose nothing";
  m.open_anchored({0, 0, 10, 10}, {0, 0, 800, 600});
  m.focus_first_action();
  auto node = m.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, AccessRole::Menu);
  EXPECT_EQ(node->identifier, "menu");
  ASSERT_EQ(node->children.size(), 3u);
  EXPECT_EQ(node->children[2].identifier, "reset");
  EXPECT_EQ(node->children[2].label, "Reset");
  EXPECT_EQ(node->children[2].bounds, m.item_rect(2));
  // focus_first_action() put focus on item 0, and its access node reports it.
  EXPECT_TRUE(node->children[0].focused);

  UiContext ui = h.ui();
  EXPECT_FALSE(m.perform_semantic_action("nope", {}, ui));
  EXPECT_TRUE(m.perform_semantic_action("dec", {ActionKind::Focus, {}}, ui));
  EXPECT_EQ(m.focused_item(), 1u);
  // A default SemanticAction activates, so "dec" is chosen and the menu closes.
  EXPECT_TRUE(m.perform_semantic_action("dec", {}, ui));
  EXPECT_EQ(m.take_chosen(), 1u);
  EXPECT_FALSE(m.is_open());
  // Items stay choosable by identifier while closed (menus driven by scripts).
  EXPECT_TRUE(m.perform_semantic_action("inc", {}, ui));
  EXPECT_EQ(m.take_chosen(), 0u);
}

TEST(EmptyState, CentresItsContentAndActivatesByPointerKeyboardAndAction) {
  Harness h;
  EmptyState e("No connection yet", "Connect to a database to start.");
  e.with_action("New connection", "db.new-connection");
  // An area 800 wide from y 100 to 600; the button and the title are checked against its centre
  // line, x = 400.
  e.set_rect({0, 100, 800, 600}, h.text);
  Rect b = e.button_rect();
  EXPECT_NEAR(b.center().x, 400, 1e-9);
  EXPECT_GT(b.y0, 100);
  EXPECT_LT(b.y1, 600);

  RecordingScene s = h.draw(e);
  const cmd::Text* title = s.find_text("No connection yet");
  ASSERT_NE(title, nullptr);
  // The title's centre, its origin plus half its measured width, must sit on x = 400.
  EXPECT_NEAR(title->origin.x + h.text.measure(title->text, EmptyState::kTitlePx).width / 2, 400,
              1e-9);
  EXPECT_NE(s.find_text("New connection"), nullptr);

  // Pointer: press and release on the button.
  EXPECT_TRUE(h.send(e, PointerPress{b.center(), PointerButton::Primary, {}, 1}).consumed);
  EXPECT_FALSE(e.take_activated()) << "activation waits for the release";
  EXPECT_TRUE(h.send(e, PointerRelease{b.center(), PointerButton::Primary, {}}).consumed);
  EXPECT_TRUE(e.take_activated());
  EXPECT_FALSE(e.take_activated());
  // Released elsewhere: cancelled.
  h.send(e, PointerPress{b.center(), PointerButton::Primary, {}, 1});
  // A release at (1, 599), off the button, clears the press without activating.
  h.send(e, PointerRelease{{1, 599}, PointerButton::Primary, {}});
  EXPECT_FALSE(e.take_activated());
  // A press off the button, with no focus to take away, is not consumed.
  EXPECT_FALSE(h.send(e, PointerPress{{1, 599}, PointerButton::Primary, {}, 1}).consumed);

  // Keyboard: Tab focuses, Enter activates; unfocused Enter is not taken.
  EXPECT_FALSE(h.send(e, key(Key::Enter)).consumed);
  // Tab takes focus and is consumed; a second Tab would give focus up and pass on unconsumed.
  EXPECT_TRUE(h.send(e, key(Key::Tab)).consumed);
  EXPECT_TRUE(e.button_focused());
  // Space activates just like Enter.
  EXPECT_TRUE(h.send(e, key(Key::Space)).consumed);
  EXPECT_TRUE(e.take_activated());
  EXPECT_FALSE(h.send(e, key(Key::Enter, {.control = true})).consumed) << "shortcuts pass on";

  // Accessibility and semantic actions.
  auto node = e.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->label, "No connection yet");
  const AccessNode* button = node->find("db.new-connection");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role, AccessRole::Button);
  // The access node carries the same rect as button_rect().
  EXPECT_EQ(button->bounds, b);
  UiContext ui = h.ui();
  EXPECT_TRUE(e.perform_semantic_action("db.new-connection", {}, ui));
  EXPECT_TRUE(e.take_activated());
  EXPECT_FALSE(e.perform_semantic_action("db.other", {}, ui));
  // Toggle is neither Activate nor Focus, so it is refused.
  EXPECT_FALSE(e.perform_semantic_action("db.new-connection", {ActionKind::Toggle, {}}, ui));
  EXPECT_EQ(e.cursor_shape(b.center()), CursorShape::Pointer);
  EXPECT_EQ(e.cursor_shape({1, 599}), std::nullopt);
}

TEST(EmptyState, LaysOutThroughTheLayoutTree) {
  Harness h;
  EmptyState e("Title", "Description");
  e.with_action("Go", "go");
  LayoutTree tree;
  UiContext ui = h.ui();
  NodeId n = e.build_layout(tree, ui);
  NodeId root = tree.container({}, {n});
  tree.compute(root, {600, 400});
  e.apply_layout(tree, n, {10, 20}, ui);
  // The growing leaf fills the whole 600 × 400 root, and apply_layout offsets it by the parent
  // origin (10, 20).
  EXPECT_EQ(e.rect(), (Rect{10, 20, 610, 420}));
}

}  // namespace
}  // namespace vorn_ui
