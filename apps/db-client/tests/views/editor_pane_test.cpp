// The Query tab's controls on the recording scene with fixed text metrics (a code point advances
// half its font size).
#include "views/editor_pane.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/sample.h"
#include "document/doc.h"
#include "vorn_ui/clock.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {
namespace {

using vorn_ui::Key;
using vorn_ui::PointerButton;
using vorn_ui::RecordingScene;
using vorn_ui::Rect;

// Every fixture starts with a 100 px editor, which puts the divider at (8, 178, 792, 188).
struct PaneFixture {
  vorn_ui::FixedTextRenderer text;
  vorn_ui::Theme theme = vorn_ui::Theme::default_theme();
  QueryEditorPane pane;
  Rect main{0, 0, 800, 600};
  Rect band{0, 38, 800, 78};

  PaneFixture() { place(100); }

  vorn_ui::UiContext ui() { return {text, theme, vorn_ui::Clock::now(), {0, 0, 800, 600}}; }
  // The stack as the layout pass would hand it over, with an editor `h` high.
  void place(double h) { pane.place({8, 78, 792, 78 + h}, {8, 78 + h, 792, 88 + h}, main); }
  // Drawing is what records run_rect and snippets_rect, so presses and hovers need a toolbar()
  // call first.
  RecordingScene toolbar() {
    RecordingScene scene;
    vorn_ui::DrawContext ctx(ui(), scene);
    pane.draw_toolbar(ctx, band);
    return scene;
  }
  // Keys go only to the divider's handler, which ignores them unless the divider is focused.
  bool key(Key k, std::string character = {}) {
    vorn_ui::EventContext ctx{ui()};
    vorn_ui::KeyPress press;
    press.key = k;
    press.character = std::move(character);
    return pane.divider_key(ctx, press);
  }
  bool press(vorn_ui::Point p, PointerButton button = PointerButton::Primary) {
    vorn_ui::UiContext ctx = ui();
    vorn_ui::PointerPress press;
    press.pos = p;
    press.button = button;
    return pane.press_divider(press, ctx);
  }
  // Both hover and drag_to are fed, so hover flags and any active drag follow the same pointer.
  void move(vorn_ui::Point p) {
    pane.hover(p);
    pane.drag_to(p);
  }
  // The kind defaults to Activate.
  bool semantic(std::string_view id, vorn_ui::ActionKind kind = vorn_ui::ActionKind::Activate) {
    vorn_ui::UiContext ctx = ui();
    return pane.perform_semantic_action(id, {kind, {}}, ctx);
  }
};

// A state on an in-memory document, with the editor bound to the document's text.
struct StateFixture : PaneFixture {
  vorn_ui::doc::Document doc;
  std::unique_ptr<DbClientState> state;
  StateFixture() {
    state = std::make_unique<DbClientState>(Session(), Workspace::Sample, doc, SaveDialog{});
    // Binding the editor to the document's text means a snippet choice also lands in the document.
    pane.editor.editor.bind_text(doc, ensure_editor_text(doc));
    toolbar();  // hit rectangles come from drawing
  }
  bool click(vorn_ui::Point p) {
    vorn_ui::UiContext ctx = ui();
    vorn_ui::PointerPress press;
    press.pos = p;
    return pane.press_toolbar(press, *state, ctx);
  }
};

TEST(QueryToolbar, ButtonsKeepTheirMinimumWidths) {
  PaneFixture f;
  auto scene = f.toolbar();
  // The minimum widths set the sizes: Run is 150 wide from x 10, and Snippets 110 wide after an 8
  // px gap.
  EXPECT_EQ(f.pane.run_rect, (Rect{10, 44, 160, 72}));
  EXPECT_EQ(f.pane.snippets_rect, (Rect{168, 44, 278, 72}));
  const auto* run = scene.find_text("▶  Run");
  const auto* shortcut = scene.find_text("⌘↵");
  const auto* snippets = scene.find_text("Snippets ▾");
  ASSERT_TRUE(run && shortcut && snippets);
  // The label sits 14 px in and is centred in the 28 px height with a 16.25 px text height.
  EXPECT_EQ(run->origin, (vorn_ui::Point{24, 44 + (28 - 16.25) / 2}));
  EXPECT_EQ(run->style.color, vorn_ui::Color::white());
  // "⌘↵" is two code points at 12 px, 6 each, so it is 12 wide and right-aligned 14 px inside
  // Run's right edge.
  EXPECT_DOUBLE_EQ(shortcut->origin.x, 160 - 14 - 12);
  EXPECT_DOUBLE_EQ(shortcut->style.px, 12);
  EXPECT_EQ(shortcut->style.color, f.theme.colors.on_surface(f.theme.colors.accent5));
  // The Snippets label starts 12 px into its button.
  EXPECT_DOUBLE_EQ(snippets->origin.x, 180);
  EXPECT_DOUBLE_EQ(snippets->style.px, 12.5);
  auto fills = scene.all<vorn_ui::cmd::FillRoundedRect>();
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, f.theme.colors.accent5);
  EXPECT_DOUBLE_EQ(fills[0].radius, 6);
  EXPECT_EQ(fills[1].color, f.theme.colors.control_background);

  // Wide glyphs: the labels decide. Run: 156 + 14 + 16 + 48 + 14; Snippets: 250 + 24.
  f.text = vorn_ui::FixedTextRenderer(2.0);
  f.toolbar();
  EXPECT_EQ(f.pane.run_rect, (Rect{10, 44, 258, 72}));
  EXPECT_EQ(f.pane.snippets_rect, (Rect{266, 44, 540, 72}));
}

// Hovering Run swaps its fill to accent5_hover; hovering Snippets gives its fill the foreground at
// alpha 18.
TEST(QueryToolbar, HoverShadesRunAndSnippets) {
  PaneFixture f;
  f.toolbar();
  f.move({20, 50});
  EXPECT_TRUE(f.pane.run_hover);
  EXPECT_EQ(f.toolbar().all<vorn_ui::cmd::FillRoundedRect>()[0].color,
            f.theme.colors.accent5_hover);
  f.move({200, 50});
  EXPECT_FALSE(f.pane.run_hover);
  EXPECT_TRUE(f.pane.snippets_hover);
  EXPECT_EQ(f.toolbar().all<vorn_ui::cmd::FillRoundedRect>()[1].color,
            f.theme.colors.foreground.with_alpha(18));
}

TEST(SnippetsMenu, TogglesChoosesAndClosesOnAMiss) {
  StateFixture f;
  EXPECT_TRUE(f.click({200, 50}));
  EXPECT_TRUE(f.pane.snippets_open);
  // The menu opens 2 px below the button, 240 wide, with five 28 px rows, so 140 high.
  EXPECT_EQ(f.pane.snippets_menu_rect(), (Rect{168, 74, 408, 214}));

  RecordingScene scene;
  vorn_ui::DrawContext ctx(f.ui(), scene);
  // y 103 falls in row 1, which spans 102 to 130.
  f.move({170, 74 + 28 + 1});
  EXPECT_EQ(f.pane.snippet_hover, 1u);
  f.pane.draw_snippets_menu(ctx);
  auto snippets = sample_snippets();
  ASSERT_EQ(snippets.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    const auto* name = scene.find_text(std::string(snippets[k].name));
    ASSERT_NE(name, nullptr);
    EXPECT_DOUBLE_EQ(name->origin.x, 180);
    // Each name sits 12 px in and 6.5 px below its row top.
    EXPECT_DOUBLE_EQ(name->origin.y, 74 + 28.0 * k + 6.5);
  }
  auto hover = scene.all<vorn_ui::cmd::FillRect>();
  // Only the hovered row gets a plain FillRect.
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].rect, (Rect{168, 102, 408, 130}));

  // Typing first: a choice replaces the whole text.
  f.pane.editor.editor.set_text("select 1 -- unsaved");
  // x 407.9 is still inside the 408 right edge, and y 130 opens row 2 ((130 − 74) / 28 = 2), so
  // the third snippet replaces the typed text.
  EXPECT_TRUE(f.click({407.9, 74 + 28 * 2}));
  EXPECT_FALSE(f.pane.snippets_open);
  EXPECT_EQ(f.pane.editor.editor.text(), snippets[2].sql);
  EXPECT_EQ(read_editor_text(f.doc), snippets[2].sql);

  EXPECT_TRUE(f.click({200, 50}));
  // The right edge itself is outside the menu.
  EXPECT_FALSE(f.click({408, 80}));  // right of the menu: closes, not consumed
  EXPECT_FALSE(f.pane.snippets_open);
  EXPECT_TRUE(f.click({200, 50}));
  EXPECT_TRUE(f.click({200, 50}));  // the button toggles it shut
  EXPECT_FALSE(f.pane.snippets_open);
  EXPECT_TRUE(f.click({200, 50}));
  // close_snippets reports whether the menu was open, so a second call returns false.
  EXPECT_TRUE(f.pane.close_snippets());
  EXPECT_FALSE(f.pane.close_snippets());
}

TEST(QueryDividerKeys, ResizeResetAndMenu) {
  struct Case {
    Key key;
    std::string character;
    bool consumed;
    std::optional<double> manual;  // nullopt: automatic
    bool menu;
  };
  // Steps are 24 px from the placed 100; Home goes back to automatic; Enter, Menu, Space and a
  // typed space open the resize menu on its first item.
  const std::vector<Case> cases = {
      {Key::Down, "", true, 124, false},
      {Key::Up, "", true, 76, false},
      {Key::Home, "", true, std::nullopt, false},
      {Key::Enter, "", true, std::nullopt, true},
      {Key::Menu, "", true, std::nullopt, true},
      {Key::Space, "", true, std::nullopt, true},
      {Key::Character, " ", true, std::nullopt, true},
      {Key::Left, "", false, std::nullopt, false},
      {Key::Character, "a", false, std::nullopt, false},
  };
  // Each case gets a fresh fixture, so no step carries over.
  for (const auto& c : cases) {
    PaneFixture f;
    f.pane.divider.focused = true;
    EXPECT_EQ(f.key(c.key, c.character), c.consumed) << vorn_ui::key_name(c.key);
    EXPECT_EQ(f.pane.requested_height(), c.manual) << vorn_ui::key_name(c.key);
    EXPECT_EQ(f.pane.resize_menu.is_open(), c.menu) << vorn_ui::key_name(c.key);
    if (c.menu) {
      EXPECT_EQ(f.pane.resize_menu.menu.focused_item(), 0u);
    }
  }
  // Without divider focus no key is taken and no manual height is set.
  PaneFixture unfocused;
  EXPECT_FALSE(unfocused.key(Key::Down));
  EXPECT_FALSE(unfocused.pane.manual);
}

TEST(QueryDividerKeys, StepsBuildOnTheManualHeightAndHomeRestoresAutomatic) {
  PaneFixture f;
  f.pane.divider.focused = true;
  f.key(Key::Down);
  // Later steps start from the placed height, so 124 + 24 gives 148.
  f.place(124);
  f.key(Key::Down);
  EXPECT_EQ(f.pane.requested_height(), 148);
  for (int i = 0; i < 10; ++i) f.key(Key::Up);
  // Ten Up steps from 148 stop at 0.
  EXPECT_EQ(f.pane.requested_height(), 0);  // never negative; the layout raises it
  f.key(Key::Home);
  EXPECT_FALSE(f.pane.manual);
  // Placing passes the automatic state on to the divider.
  f.place(100);
  EXPECT_TRUE(f.pane.divider.automatic);
}

TEST(QueryDividerDrag, FollowsThePointerAndNeverGoesNegative) {
  PaneFixture f;  // divider (8, 178, 792, 188)
  // x 5 lies left of the divider's x 8 edge, so the press is not taken.
  EXPECT_FALSE(f.press({5, 180}));
  // A primary press on the divider takes focus from the editor and captures the pointer.
  EXPECT_TRUE(f.press({400, 180}));
  EXPECT_TRUE(f.pane.divider.focused);
  EXPECT_FALSE(f.pane.editor.focused);
  EXPECT_TRUE(f.pane.has_pointer_capture());
  f.move({400, 230});
  // The height follows the pointer's travel from the press: 100 + (230 − 180) = 150.
  EXPECT_EQ(f.pane.requested_height(), 150);
  f.move({400, -500});  // above the editor's top
  EXPECT_EQ(f.pane.requested_height(), 0);
  // end_drag returns true only while a drag is active; once it ends, moves no longer change the
  // height.
  EXPECT_TRUE(f.pane.end_drag());
  EXPECT_FALSE(f.pane.end_drag());
  f.move({400, 400});
  EXPECT_EQ(f.pane.requested_height(), 0);

  PaneFixture g;
  // A secondary press opens the resize menu and starts no drag.
  EXPECT_TRUE(g.press({400, 180}, PointerButton::Secondary));
  EXPECT_TRUE(g.pane.resize_menu.is_open());
  EXPECT_FALSE(g.pane.drag.active);
}

TEST(QueryResizeMenu, ItemsIdentifiersAndChoices) {
  PaneFixture f;
  f.pane.divider.focused = true;
  f.key(Key::Enter);
  auto tree = f.pane.resize_menu.accessibility();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->identifier, "db.query-resize-menu");
  ASSERT_EQ(tree->children.size(), 3u);
  const char* labels[] = {"Increase query height", "Decrease query height",
                          "Reset automatic query height"};
  const char* ids[] = {"db.increase-query-height", "db.decrease-query-height",
                       "db.reset-query-height"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tree->children[i].label, labels[i]);
    EXPECT_EQ(tree->children[i].identifier, ids[i]);
  }
  // Keyboard: Down moves to the second item, Enter chooses it.
  vorn_ui::EventContext ctx{f.ui()};
  vorn_ui::KeyPress down;
  down.key = Key::Down;
  // Down moves to the decrease item, and Enter picks it: 100 − 24 = 76.
  EXPECT_TRUE(f.pane.route_to_resize_menu(ctx, down));
  vorn_ui::EventContext ctx2{f.ui()};
  vorn_ui::KeyPress enter;
  enter.key = Key::Enter;
  EXPECT_TRUE(f.pane.route_to_resize_menu(ctx2, enter));
  EXPECT_FALSE(f.pane.resize_menu.is_open());
  EXPECT_EQ(f.pane.requested_height(), 76);

  // Semantic actions work whether the menu is open or not.
  EXPECT_TRUE(f.semantic("db.increase-query-height"));
  EXPECT_EQ(f.pane.requested_height(), 100);
  EXPECT_TRUE(f.semantic("db.reset-query-height"));
  EXPECT_FALSE(f.pane.manual);
  EXPECT_FALSE(f.semantic("db.unknown"));
}

TEST(QueryDividerAccessibility, NodeActionsAndValue) {
  PaneFixture f;
  auto node = f.pane.divider.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, vorn_ui::AccessRole::Splitter);
  EXPECT_EQ(node->label, "Query editor height");
  EXPECT_EQ(node->description,
            "Arrow keys resize. Home resets automatic height. Enter opens resize actions.");
  // The value text pairs the mode with the current height.
  EXPECT_EQ(node->value, "Automatic, 100 pixels");
  EXPECT_EQ(node->identifier, "db.query-divider");
  EXPECT_TRUE(node->focusable);

  EXPECT_TRUE(f.semantic("db.query-divider", vorn_ui::ActionKind::Increment));
  EXPECT_EQ(f.pane.requested_height(), 124);
  EXPECT_TRUE(f.semantic("db.query-divider", vorn_ui::ActionKind::Decrement));
  EXPECT_EQ(f.pane.requested_height(), 100);
  // Both ShowContextMenu and Activate open the resize menu; leave_tab closes it; Toggle is
  // refused.
  EXPECT_TRUE(f.semantic("db.query-divider", vorn_ui::ActionKind::ShowContextMenu));
  EXPECT_TRUE(f.pane.resize_menu.is_open());
  f.pane.leave_tab();
  EXPECT_FALSE(f.pane.resize_menu.is_open());
  EXPECT_TRUE(f.semantic("db.query-divider", vorn_ui::ActionKind::Activate));
  EXPECT_TRUE(f.pane.resize_menu.is_open());
  EXPECT_FALSE(f.semantic("db.query-divider", vorn_ui::ActionKind::Toggle));
}

TEST(QueryDividerAccessibility, ValueRoundsHalvesToEven) {
  struct Case {
    bool automatic;
    double height;
    const char* text;
  };
  // Halves round to even: 180.5 gives 180, 181.5 gives 182, 2.5 gives 2 and 0.5 gives 0.
  for (auto c :
       {Case{true, 180.0, "Automatic, 180 pixels"}, Case{true, 180.6, "Automatic, 181 pixels"},
        Case{true, 180.4, "Automatic, 180 pixels"}, Case{true, 180.5, "Automatic, 180 pixels"},
        Case{true, 181.5, "Automatic, 182 pixels"}, Case{false, 0.5, "Manual, 0 pixels"},
        Case{false, 2.5, "Manual, 2 pixels"}, Case{false, 0, "Manual, 0 pixels"}})
    EXPECT_EQ(divider_value_text(c.automatic, c.height), c.text) << c.height;
}

TEST(QueryDividerDraw, LineAndGrip) {
  PaneFixture f;  // divider (8, 178, 792, 188), centre (400, 183)
  RecordingScene scene;
  vorn_ui::DrawContext ctx(f.ui(), scene);
  f.pane.divider.draw(ctx);
  auto line = scene.all<vorn_ui::cmd::FillRect>();
  auto grip = scene.all<vorn_ui::cmd::FillRoundedRect>();
  ASSERT_EQ(line.size(), 1u);
  ASSERT_EQ(grip.size(), 1u);
  // The 1 px line is centred on y 183 and inset 8 px from each divider end.
  EXPECT_EQ(line[0].rect, (Rect{16, 182.5, 784, 183.5}));
  EXPECT_EQ(line[0].color, f.theme.colors.border);
  // The grip is 48 by 3, centred at (400, 183), and turns accent5 when the divider is focused.
  EXPECT_EQ(grip[0].rect, (Rect{376, 181.5, 424, 184.5}));
  EXPECT_EQ(grip[0].color, f.theme.colors.text_secondary);
  f.pane.divider.focused = true;
  scene.clear();
  f.pane.divider.draw(ctx);
  EXPECT_EQ(scene.all<vorn_ui::cmd::FillRoundedRect>()[0].color, f.theme.colors.accent5);
  // The divider's top edge already shows the row-resize cursor.
  EXPECT_EQ(f.pane.cursor_shape({400, 178}), vorn_ui::CursorShape::RowResize);
}

TEST(ResultsHeader, TextPerStatus) {
  Session session;
  struct Case {
    StatusLine status;
    bool has_result;
    ResultsHeaderText expected;
  };
  // An error with an older result still present says that result stays visible; without one it
  // shows only the message.
  const std::vector<Case> cases = {
      {StatusLine::idle(), false, {"Ready", HeaderTone::Muted}},
      {StatusLine::busy("Running…"), true, {"Running…", HeaderTone::Busy}},
      {StatusLine::success("3 rows · 0.4 ms"), true, {"3 rows · 0.4 ms", HeaderTone::Success}},
      {StatusLine::error("no such table: x"),
       true,
       {"✕ Query failed — previous result remains visible: no such table: x", HeaderTone::Error}},
      {StatusLine::error("no such table: x"), false, {"✕ no such table: x", HeaderTone::Error}},
  };
  for (const auto& c : cases) {
    session.status = c.status;
    session.query_result = c.has_result ? std::optional<QueryResult>(QueryResult{}) : std::nullopt;
    EXPECT_EQ(results_header_text(session), c.expected) << c.expected.text;
  }

  PaneFixture f;
  RecordingScene scene;
  vorn_ui::DrawContext ctx(f.ui(), scene);
  session.status = StatusLine::success("ok");
  f.pane.draw_results_header(ctx, {8, 188, 792, 214}, 0, session);
  ASSERT_EQ(scene.texts().size(), 1u);
  const auto t = scene.all<vorn_ui::cmd::Text>()[0];
  // The text sits 4 px in and is centred in the 26 px band, with a 15 px text height at 12 px.
  EXPECT_EQ(t.origin, (vorn_ui::Point{12, 188 + (26 - 15) / 2.0}));
  EXPECT_EQ(t.style.color, f.theme.colors.accent1);
  EXPECT_DOUBLE_EQ(t.style.px, 12);
}

TEST(QueryGrid, TopFollowsTheEditorButNeverPassesTheBottom) {
  // The offset below the editor bottom grows with the third argument (28 at 1.0, 38 at 1.5), and
  // the result is capped at the bottom value: 190.
  EXPECT_DOUBLE_EQ(query_grid_top(178, 592, 1.0f), 206);
  EXPECT_DOUBLE_EQ(query_grid_top(178, 592, 1.5f), 216);
  EXPECT_DOUBLE_EQ(query_grid_top(178, 190, 1.0f), 190);
}

TEST(QueryTabDraw, OrderAndTheConfirmationHidingTheHeader) {
  PaneFixture f;
  Session session;
  session.status = StatusLine::success("1 rows · 0.1 ms");
  ResultGrid grid;
  grid.rect = {8, 214, 792, 592};
  QueryTabFrame frame{f.band, {8, 188, 792, 214}, 0, false};
  RecordingScene scene;
  vorn_ui::DrawContext ctx(f.ui(), scene);
  f.pane.draw(ctx, frame, session, grid);
  EXPECT_NE(scene.find_text("1 rows · 0.1 ms"), nullptr);
  // Without a result the grid is neither drawn nor moved.
  EXPECT_DOUBLE_EQ(grid.rect.y0, 214);  // no result: the grid is neither drawn nor moved

  QueryResult result;
  result.columns = {"a"};
  result.returns_rows = true;
  session.query_result = result;
  grid.rebuild(result, f.text);
  f.pane.snippets_open = true;
  frame.confirmation_pending = true;
  scene.clear();
  f.pane.draw(ctx, frame, session, grid);
  // A pending confirmation hides the header text, while the grid still rises to 28 below the
  // editor bottom.
  EXPECT_EQ(scene.find_text("1 rows · 0.1 ms"), nullptr);
  EXPECT_DOUBLE_EQ(grid.rect.y0, 178 + 28);
  // With a grid the header text centres above the grid's raised top: (188, 206).
  frame.confirmation_pending = false;
  scene.clear();
  f.pane.draw(ctx, frame, session, grid);
  // The band from 188 to 206 is 18 high, so the 15 px text starts 1.5 px down.
  EXPECT_DOUBLE_EQ(scene.find_text("1 rows · 0.1 ms")->origin.y, 188 + (18 - 15) / 2.0);
  frame.confirmation_pending = true;
  scene.clear();
  f.pane.draw(ctx, frame, session, grid);
  auto texts = scene.texts();
  ASSERT_FALSE(texts.empty());
  // The open snippets menu draws after everything else, so it ends with the last snippet's name.
  EXPECT_EQ(texts.back(), std::string(sample_snippets().back().name));  // the menu comes last
}

TEST(QueryEditorChild, ForwardsFocusBlinkAndCapture) {
  PaneFixture f;
  auto& child = f.pane.editor;
  EXPECT_TRUE(child.focused);
  EXPECT_TRUE(child.has_keyboard_focus());
  // A focused editor asks to wake for the caret blink; once unfocused it asks for no wake time.
  EXPECT_TRUE(child.wake_at().has_value());  // the caret blinks
  child.set_focused(false);
  EXPECT_FALSE(child.editor.focused());
  EXPECT_FALSE(child.wake_at().has_value());
  EXPECT_EQ(child.editor.id(), "sql-editor");
  EXPECT_DOUBLE_EQ(child.editor.font_size(), 13.5);

  // focus_press inside the editor (y 100 < 178) focuses it; one below it, at y 300, unfocuses it.
  f.pane.focus_press({100, 100});
  EXPECT_TRUE(child.focused);
  child.editor.set_text("select 1;\nselect 2;\nselect 3;");
  vorn_ui::EventContext press_ctx{f.ui()};
  vorn_ui::PointerPress press;
  press.pos = {100, 90};
  child.handle_event(press_ctx, press);
  vorn_ui::EventContext move_ctx{f.ui()};
  // Dragging past the editor's bottom keeps capture in the child and in the pane and asks for
  // another frame.
  child.handle_event(move_ctx, vorn_ui::PointerMove{{100, 400}, {}});  // past the bottom edge
  EXPECT_TRUE(child.has_pointer_capture());
  EXPECT_TRUE(f.pane.has_pointer_capture());
  EXPECT_TRUE(child.needs_frame(vorn_ui::Clock::now()));

  f.pane.focus_press({100, 300});
  EXPECT_FALSE(child.focused);

  // Key actions by name reach the editor through the child.
  vorn_ui::UiContext ctx = f.ui();
  // A named key action passed to the child selects the whole text, from 0 to its size.
  EXPECT_TRUE(child.perform_semantic_action("vorn.key-action:select-all", {}, ctx));
  EXPECT_EQ(child.editor.selection().anchor, 0u);
  EXPECT_EQ(child.editor.selection().caret, child.editor.text().size());
}

TEST(QueryEditorPane, PlaceReportsWidthChangesAndReanchorsTheMenu) {
  PaneFixture f;
  // Moving the right edge by 0.4 reports no width change; narrowing it to 500 does, and the
  // editor's last_width becomes 500 − 8.
  EXPECT_FALSE(f.pane.place({8, 78, 792.4, 178}, {8, 178, 792, 188}, f.main));
  EXPECT_TRUE(f.pane.place({8, 78, 500, 178}, {8, 178, 500, 188}, f.main));
  EXPECT_FLOAT_EQ(f.pane.editor.last_width, 492);
  f.pane.divider.focused = true;
  f.key(Key::Enter);
  Rect before = f.pane.resize_menu.menu.menu_rect();
  // Moving the divider down 100 moves an open resize menu by the same 100.
  f.pane.place({8, 78, 500, 278}, {8, 278, 500, 288}, f.main);
  EXPECT_DOUBLE_EQ(f.pane.resize_menu.menu.menu_rect().y0 - before.y0, 100);
}

}  // namespace
}  // namespace db_client
