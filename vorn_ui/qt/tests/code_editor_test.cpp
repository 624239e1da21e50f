#include "vorn_ui/code_editor.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <random>

#include "qt_app.h"
#include "text_widget_harness.h"
#include "vorn_ui/doc.h"

namespace vorn_ui {
namespace {

using namespace vorn_ui::testing;
using std::chrono::milliseconds;

// Fixed metrics at 13.5 px: a column is 6.75 wide, a line 16.875 high; the gutter of a text
// under 100 lines is 2 columns + 20, the text starts 6 after it, the first line 8 below the top.
constexpr double kCol = 6.75;
constexpr double kLine = 16.875;
constexpr Rect kRect{100, 50, 700, 400};
constexpr double kTextX = 100 + 2 * kCol + 20 + 6;

Point at(size_t line, size_t col) {
  return {kTextX + static_cast<double>(col) * kCol + 1,
          kRect.y0 + 8 + static_cast<double>(line) * kLine + kLine / 2};
}

CodeEditor sql_editor(std::string_view text) {
  CodeEditor e = CodeEditor::local(text).with_language(Language::Sql).with_id("sql-editor");
  e.set_rect(kRect);
  return e;
}

PointerPress press(Point p, int clicks = 1, Modifiers m = {},
                   PointerButton b = PointerButton::Primary) {
  return PointerPress{p, b, m, clicks};
}

std::string marked(const CodeEditor& e) { return format_marked(e.text(), e.selection()); }

TEST(CodeEditor, BuiltLikeTheQueryPane) {
  Harness h;
  CodeEditor e = sql_editor("SELECT 1;\nSELECT 2;");
  EXPECT_EQ(e.font_size(), 13.5);
  EXPECT_EQ(e.line_height(), 13.5 * 1.25);
  EXPECT_EQ(e.content_height(), 2 * kLine);
  EXPECT_EQ(e.language(), Language::Sql);
  std::optional<AccessNode> node = e.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, AccessRole::TextEditor);
  EXPECT_EQ(node->identifier, "sql-editor");
  EXPECT_EQ(node->value, "SELECT 1;\nSELECT 2;");
  EXPECT_EQ(node->bounds, kRect);
  EXPECT_TRUE(node->focusable);
  EXPECT_EQ(e.cursor_shape({150, 60}), CursorShape::Text);
  EXPECT_EQ(e.cursor_shape({50, 60}), std::nullopt);
  EXPECT_FALSE(e.needs_commit());
  UiContext ui = h.ui();
  EXPECT_EQ(e.measure(ui, {300, 1000}), (Size{300, 2 * kLine + 16}));
}

TEST(CodeEditor, KeysEditOnlyWhileFocused) {
  Harness h;
  CodeEditor e = sql_editor("");
  EXPECT_FALSE(h.consumed(e, typed("x")));
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(h.consumed(e, press(at(0, 0))));
  EXPECT_TRUE(e.focused());
  EXPECT_TRUE(e.needs_commit());
  e.take_dirty();
  h.type(e, "SELECT *");
  EXPECT_TRUE(e.take_dirty());
  EXPECT_FALSE(e.take_dirty());
  h.send(e, key(Key::Enter));
  h.send(e, key(Key::Tab));
  h.type(e, "FROM t");
  h.send(e, key(Key::Enter));
  h.type(e, "WHERE x");
  EXPECT_EQ(e.text(), "SELECT *\n  FROM t\n  WHERE x");
  // Control+Enter runs the statement: the window's shortcut, not an edit.
  EXPECT_FALSE(h.consumed(e, key(Key::Enter, ctrl())));
  EXPECT_TRUE(h.consumed(e, key(Key::Tab, shift())));
  EXPECT_EQ(e.text(), "SELECT *\n  FROM t\nWHERE x");
  EXPECT_TRUE(h.consumed(e, chord("a")));
  EXPECT_EQ(e.selection(), (TextSelection{0, e.text().size()}));
  // The primary selection follows keyboard selections (X11).
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), e.text());
  EXPECT_TRUE(h.redraw);
}

TEST(CodeEditor, PointerPlacesTheCaretAndSelectsWordsAndLines) {
  Harness h;
  CodeEditor e = sql_editor("SELECT name\nFROM tracks\nLIMIT 5");
  h.send(e, press(at(1, 3)));
  EXPECT_EQ(marked(e), "SELECT name\nFRO|M tracks\nLIMIT 5");
  h.send(e, press(at(2, 2), 1, shift()));
  EXPECT_EQ(marked(e), "SELECT name\nFRO^M tracks\nLI|MIT 5");
  // Drag from line 0 col 7 to line 1 col 4.
  h.send(e, press(at(0, 7)));
  EXPECT_TRUE(e.has_pointer_capture());
  h.send(e, PointerMove{at(1, 4), {}});
  h.send(e, PointerRelease{at(1, 4), PointerButton::Primary, {}});
  EXPECT_FALSE(e.has_pointer_capture());
  EXPECT_EQ(marked(e), "SELECT ^name\nFROM| tracks\nLIMIT 5");
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), "name\nFROM");
  // Double click: the word; dragging on extends by words.
  h.send(e, press(at(1, 7), 2));
  EXPECT_EQ(marked(e), "SELECT name\nFROM ^tracks|\nLIMIT 5");
  h.send(e, PointerMove{at(0, 2), {}});
  EXPECT_EQ(marked(e), "|SELECT name\nFROM tracks^\nLIMIT 5");
  h.send(e, PointerRelease{at(0, 2), PointerButton::Primary, {}});
  // Triple click: the line with its line feed.
  h.send(e, press(at(1, 1), 3));
  EXPECT_EQ(marked(e), "SELECT name\n^FROM tracks\n|LIMIT 5");
  // Middle click pastes the primary selection where it lands.
  h.clipboard.set_text("x", ClipboardMode::Selection);
  h.send(e, press(at(2, 7), 1, {}, PointerButton::Middle));
  EXPECT_EQ(e.text(), "SELECT name\nFROM tracks\nLIMIT 5x");
  // A click past the end of a line lands at its end; below the last line, on the last line.
  h.send(e, press({kRect.x1 - 5, at(0, 0).y}));
  EXPECT_EQ(e.selection().caret, 11u);
  h.send(e, press({kTextX + 1, kRect.y1 - 2}));
  EXPECT_EQ(e.selection().caret, e.core().line_start(2));
}

// The desktop clipboard through Qt (offscreen platform in tests).
class QtClipboard final : public Clipboard {
 public:
  std::string text(ClipboardMode) const override {
    return QGuiApplication::clipboard()->text().toStdString();
  }
  void set_text(const std::string& text, ClipboardMode) override {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  }
  bool supports_selection() const override { return false; }
};

TEST(CodeEditor, ClipboardRoundTripThroughTheSystemClipboard) {
  app();
  QtClipboard clipboard;
  Harness h;
  CodeEditor e = sql_editor("SELECT name FROM t");
  h.send(e, press(at(0, 0)));
  e.set_selection(7, 11);
  EventContext ctx{h.ui()};
  ctx.clipboard = &clipboard;
  e.handle_event(ctx, chord("c"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "name");
  e.handle_event(ctx, chord("x"));
  EXPECT_EQ(e.text(), "SELECT  FROM t");
  QGuiApplication::clipboard()->setText(QString::fromUtf8("title, \xC3\xA9t\xC3\xA9"));
  e.handle_event(ctx, chord("v"));
  EXPECT_EQ(e.text(), "SELECT title, \xC3\xA9t\xC3\xA9 FROM t");
}

TEST(CodeEditor, UndoAndRedoKeysFollowTheBoundText) {
  Harness h;
  auto obj = std::make_shared<MemoryTextObject>("SELECT ");
  CodeEditor e = CodeEditor::local().with_language(Language::Sql);
  e.set_rect(kRect);
  e.bind_text(obj);
  h.send(e, press(at(0, 7)));
  h.type(e, "name");
  h.send(e, key(Key::Backspace));
  h.send(e, key(Key::Backspace));
  EXPECT_EQ(obj->text(), "SELECT na");
  h.send(e, chord("z"));
  EXPECT_EQ(obj->text(), "SELECT name");
  h.send(e, chord("z"));
  EXPECT_EQ(obj->text(), "SELECT ");
  h.send(e, chord("z", true));
  EXPECT_EQ(obj->text(), "SELECT name");
  h.send(e, chord("y"));
  EXPECT_EQ(marked(e), "SELECT na|");
  EXPECT_EQ(obj->text(), e.text());
}

std::string long_sql(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i)
    s += "SELECT id, name FROM tracks WHERE id = " + std::to_string(i) + "; -- row\n";
  return s;
}

TEST(CodeEditor, LocalEditsReachTheBoundTextAsMinimalSplices) {
  Harness h;
  std::string text = long_sql(10000);
  auto obj = std::make_shared<MemoryTextObject>(text);
  CodeEditor e = sql_editor("");
  e.bind_text(obj);
  h.send(e, press(at(0, 0)));
  size_t mid = e.core().line_start(5000) + 7;
  e.set_selection(mid, mid);
  size_t before = obj->splice_count();
  h.type(e, "x");
  EXPECT_EQ(obj->splice_count(), before + 1);
  EXPECT_EQ(obj->text(), e.text());
  EXPECT_EQ(obj->text().substr(mid - 7, 9), "SELECT xi");

  // The document binding counts positions in code points: text with two-byte characters
  // before the edit must land in the same place.
  doc::Document d;
  doc::ObjId sql = *d.put_object(doc::ROOT, "sql", doc::ObjKind::Text);
  ASSERT_TRUE(d.splice_text(sql, 0, 0, "-- caf\xC3\xA9 \xC3\xA9t\xC3\xA9\nSELECT 1"));
  CodeEditor de = sql_editor("");
  de.bind_text(d, sql);
  EXPECT_EQ(de.text(), d.text(sql));
  h.send(de, press(at(1, 8)));
  h.type(de, "0");
  h.send(de, key(Key::Left, ctrl()));
  h.send(de, key(Key::Backspace));
  EXPECT_EQ(de.text(), "-- caf\xC3\xA9 \xC3\xA9t\xC3\xA9\nSELECT10");
  EXPECT_EQ(d.text(sql), de.text());
  EXPECT_FALSE(de.pull());  // its own edits are not outside changes
  // Binding again every frame keeps the editor as it is.
  size_t caret = de.selection().caret;
  de.bind_text(d, sql);
  EXPECT_EQ(de.selection().caret, caret);
  EXPECT_TRUE(de.core().can_undo());
}

TEST(CodeEditor, PullShowsOutsideChangesKeepingTheCaret) {
  Harness h;
  auto obj = std::make_shared<MemoryTextObject>("SELECT a FROM t");
  CodeEditor e = sql_editor("");
  e.bind_text(obj);
  h.send(e, press(at(0, 9)));
  ASSERT_EQ(e.text()[e.selection().caret], 'F');
  obj->replace("-- first\nSELECT a, b FROM t");
  EXPECT_TRUE(e.pull());
  EXPECT_EQ(e.text(), "-- first\nSELECT a, b FROM t");
  EXPECT_EQ(e.text()[e.selection().caret], 'F');
  EXPECT_FALSE(e.pull());
  // A key that arrives before the frame's pull still applies to the current text.
  obj->replace("-- first\nSELECT a, b, c FROM t");
  h.type(e, "x");
  EXPECT_EQ(obj->text(), "-- first\nSELECT a, b, c xFROM t");
  EXPECT_EQ(e.text(), obj->text());

  // Another replica's edit, merged into our document.
  doc::Document mine;
  doc::ObjId sql = *mine.put_object(doc::ROOT, "sql", doc::ObjKind::Text);
  ASSERT_TRUE(mine.splice_text(sql, 0, 0, "SELECT * FROM albums"));
  mine.commit();
  doc::Document theirs;
  theirs.merge(mine);
  CodeEditor de = sql_editor("");
  de.bind_text(mine, sql);
  h.send(de, press(at(0, 14)));
  ASSERT_EQ(de.text().substr(de.selection().caret), "albums");
  // Object ids are local to a document: find the text again on their side.
  std::optional<doc::ObjId> their_sql =
      doc::as_object(theirs.get(doc::ROOT, "sql"), doc::ObjKind::Text);
  ASSERT_TRUE(their_sql);
  ASSERT_TRUE(theirs.splice_text(*their_sql, 0, 0, "-- r\xC3\xA9plica\n"));
  ASSERT_TRUE(theirs.splice_text(*their_sql, theirs.length(*their_sql), 0, " LIMIT 5"));
  mine.merge(theirs);
  EXPECT_TRUE(de.pull());
  EXPECT_EQ(de.text(), "-- r\xC3\xA9plica\nSELECT * FROM albums LIMIT 5");
  EXPECT_EQ(de.text().substr(de.selection().caret), "albums LIMIT 5");
  // Typing goes on from there and reaches the document.
  h.type(de, "x");
  EXPECT_EQ(mine.text(sql), "-- r\xC3\xA9plica\nSELECT * FROM xalbums LIMIT 5");
}

TEST(CodeEditor, InputMethodPreeditAndCommit) {
  Harness h;
  CodeEditor e = sql_editor("SELECT '';");
  EXPECT_FALSE(h.consumed(e, ImeCommit{"x"}));  // not focused
  h.send(e, press(at(0, 8)));
  EXPECT_TRUE(h.consumed(e, ImePreedit{"\xE3\x81\xAB\xE3\x81\xBB", 6}));
  EXPECT_EQ(e.text(), "SELECT '';");
  EXPECT_EQ(e.preedit(), "\xE3\x81\xAB\xE3\x81\xBB");
  RecordingScene scene = h.draw(e);
  EXPECT_NE(scene.find_text("\xE3\x81\xAB\xE3\x81\xBB"), nullptr);
  EXPECT_TRUE(h.consumed(e, ImeCommit{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}));
  EXPECT_EQ(e.text(), "SELECT '\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E';");
  EXPECT_EQ(e.preedit(), "");
  EXPECT_EQ(e.selection().caret, 17u);
  std::optional<TextReview> review = e.text_review();
  ASSERT_TRUE(review);
  EXPECT_EQ(review->text, e.text());
  EXPECT_EQ(review->cursor, 17u);
  std::optional<Rect> ime = e.ime_cursor_rect();
  ASSERT_TRUE(ime);
  // Three wide characters of one column each in the fixed metrics.
  EXPECT_DOUBLE_EQ(ime->center().x, kTextX + 11 * kCol);
  h.send(e, chord("z"));
  EXPECT_EQ(e.text(), "SELECT '';");
}

TEST(CodeEditor, DrawsOnlyTheVisibleLinesHighlighted) {
  Harness h;
  CodeEditor e = sql_editor(long_sql(10000));
  RecordingScene scene = h.draw(e);
  size_t selects = 0;
  for (const cmd::Text& t : scene.all<cmd::Text>()) {
    if (t.text != "SELECT") continue;
    ++selects;
    EXPECT_EQ(t.style.color, h.theme.colors.accent5);
    EXPECT_EQ(t.style.family, FontFamily::Mono);
    EXPECT_EQ(t.style.px, 13.5);
  }
  // 350 px show 20 lines of 16.875 px, plus one partly cut off at each end at most.
  EXPECT_GE(selects, 20u);
  EXPECT_LE(selects, 22u);
  const cmd::Text* comment = scene.find_text("-- row");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->style.color, h.theme.colors.text_secondary);
  EXPECT_NE(scene.find_text("10"), nullptr);  // line numbers in the gutter
  // The first visible "SELECT" starts at the text's left edge on the first line (after a
  // gutter of five digits).
  const cmd::Text* first = scene.find_text("SELECT");
  EXPECT_DOUBLE_EQ(first->origin.x, kRect.x0 + 5 * kCol + 20 + 6);
  EXPECT_DOUBLE_EQ(first->origin.y, kRect.y0 + 8);

  h.theme = Theme::dark_theme();
  scene = h.draw(e);
  EXPECT_EQ(scene.find_text("SELECT")->style.color, h.theme.colors.accent5);
}

TEST(CodeEditor, MarksTheBracketMatchingTheOneAtTheCaret) {
  Harness h;
  CodeEditor e = sql_editor("SELECT COUNT(x)\nFROM t WHERE id IN (1, ')',\n  (2))");
  h.send(e, press(at(0, 0)));
  auto marks = [&] {
    std::vector<Point> out;
    for (const cmd::FillRect& f : h.draw(e).all<cmd::FillRect>())
      if (f.color == h.theme.colors.accent5.with_alpha(40)) out.push_back({f.rect.x0, f.rect.y0});
    return out;
  };
  EXPECT_TRUE(marks().empty());
  auto mark = [](size_t line, size_t col) {
    return Point{kTextX + static_cast<double>(col) * kCol, kRect.y0 + 8 + line * kLine + 1};
  };
  e.set_selection(13, 13);  // after "COUNT("
  EXPECT_EQ(marks(), (std::vector<Point>{mark(0, 12), mark(0, 14)}));
  // The ")" inside the string is not a partner; the match is two lines down.
  size_t open = e.text().find("IN (") + 3;
  e.set_selection(open, open);
  EXPECT_EQ(marks(), (std::vector<Point>{mark(1, 19), mark(2, 5)}));
  // From the closing side too.
  e.set_selection(e.text().size(), e.text().size());
  EXPECT_EQ(marks(), (std::vector<Point>{mark(1, 19), mark(2, 5)}));
}

TEST(CodeEditor, ScrollsWithTheWheelAndToKeepTheCaretVisible) {
  Harness h;
  CodeEditor e = sql_editor(std::string(150, 'x') + "\n" + long_sql(200));
  h.send(e, press(at(0, 0)));
  EXPECT_TRUE(h.consumed(e, Wheel{at(0, 0), WheelKind::Lines, 0, -3, {}}));
  EXPECT_DOUBLE_EQ(e.scroll().y, 3 * kLine);
  h.send(e, Wheel{at(0, 0), WheelKind::Pixels, 0, 10, {}});
  EXPECT_DOUBLE_EQ(e.scroll().y, 3 * kLine - 10);
  EXPECT_FALSE(h.consumed(e, Wheel{{10, 10}, WheelKind::Lines, 0, -3, {}}));  // outside
  h.send(e, key(Key::End, ctrl()));
  Rect caret = *e.ime_cursor_rect();
  EXPECT_GE(caret.y0, kRect.y0);
  EXPECT_LE(caret.y1, kRect.y1);
  EXPECT_DOUBLE_EQ(e.scroll().y, 202 * kLine - (kRect.height() - 16));
  h.send(e, key(Key::Home, ctrl()));
  EXPECT_EQ(e.scroll().y, 0);
  // Shift turns the wheel sideways; the end of a long line scrolls into view.
  h.send(e, key(Key::End));
  EXPECT_GT(e.scroll().x, 0);
  h.send(e, key(Key::Home));
  EXPECT_EQ(e.scroll().x, 0);
  h.send(e, Wheel{at(0, 0), WheelKind::Lines, 0, -2, shift()});
  EXPECT_DOUBLE_EQ(e.scroll().x, 2 * kLine);
  // Page Down moves a page of lines.
  h.send(e, key(Key::PageDown));
  // 334 px of lines hold 19 of them; a page keeps one line of context.
  EXPECT_EQ(e.core().line_of(e.selection().caret), 18u);
}

TEST(CodeEditor, DraggingPastTheEdgeKeepsScrolling) {
  Harness h;
  CodeEditor e = sql_editor(long_sql(200));
  h.draw(e);
  h.send(e, press(at(2, 0)));
  EXPECT_FALSE(e.needs_frame(h.now));
  h.send(e, PointerMove{{300, kRect.y1 + 40}, {}});  // below the editor
  EXPECT_TRUE(e.needs_frame(h.now));
  double y = e.scroll().y;
  size_t caret = e.selection().caret;
  h.now += std::chrono::milliseconds(100);
  h.draw(e);
  EXPECT_GT(e.scroll().y, y);
  EXPECT_GT(e.selection().caret, caret);
  EXPECT_EQ(e.selection().anchor, e.core().line_start(2));
  h.send(e, PointerRelease{{300, kRect.y1 + 40}, PointerButton::Primary, {}});
  EXPECT_FALSE(e.needs_frame(h.now));
  y = e.scroll().y;
  h.now += std::chrono::milliseconds(100);
  h.draw(e);
  EXPECT_EQ(e.scroll().y, y);
}

TEST(CodeEditor, CaretBlinksThenRestsWithoutFrames) {
  Harness h;
  CodeEditor e = sql_editor("SELECT 1");
  auto caret_drawn = [&] {
    for (const cmd::FillRect& f : h.draw(e).all<cmd::FillRect>())
      if (std::abs(f.rect.width() - 1.5) < 1e-9 && f.color == h.theme.colors.text) return true;
    return false;
  };
  EXPECT_FALSE(caret_drawn());
  EXPECT_EQ(e.wake_at(), std::nullopt);
  h.send(e, press(at(0, 3)));
  Instant t0 = h.now;
  EXPECT_TRUE(caret_drawn());
  ASSERT_TRUE(e.wake_at());
  EXPECT_EQ(*e.wake_at(), t0 + milliseconds(500));
  h.now = t0 + milliseconds(600);
  EXPECT_FALSE(caret_drawn());
  EXPECT_EQ(*e.wake_at(), t0 + milliseconds(1000));
  h.send(e, key(Key::Right));  // activity shows the caret at once
  EXPECT_TRUE(caret_drawn());
  Instant t1 = h.now;
  h.now = t1 + std::chrono::seconds(10);
  EXPECT_TRUE(caret_drawn());
  EXPECT_EQ(e.wake_at(), std::nullopt);  // idle: no more frames
  h.now += std::chrono::seconds(30);
  EXPECT_TRUE(caret_drawn());
  h.send(e, WindowFocus{false});
  EXPECT_FALSE(caret_drawn());
  EXPECT_EQ(e.wake_at(), std::nullopt);
}

TEST(CodeEditor, StateKeepsCaretSelectionAndScroll) {
  Harness h;
  CodeEditor e = sql_editor(long_sql(300));
  h.send(e, press(at(0, 0)));
  h.send(e, key(Key::PageDown));
  h.send(e, key(Key::PageDown));
  h.send(e, key(Key::Right, shift()));
  std::optional<std::string> state = e.get_state();
  ASSERT_TRUE(state);

  // Restored before the text arrives (as at start-up), applied once it is bound.
  CodeEditor restored = sql_editor("");
  restored.set_state(*state);
  restored.bind_text(std::make_shared<MemoryTextObject>(long_sql(300)));
  EXPECT_EQ(restored.selection(), e.selection());
  EXPECT_EQ(restored.scroll(), e.scroll());
  // Garbage and out-of-range states do no harm.
  restored.set_state("not a state");
  EXPECT_EQ(restored.selection(), e.selection());
  restored.set_state("999999999 5 0 0");
  EXPECT_EQ(restored.selection().caret, restored.text().size());
}

TEST(CodeEditor, KeyActionsAndValuesBySemanticAction) {
  Harness h;
  auto obj = std::make_shared<MemoryTextObject>("SELECT 1");
  CodeEditor e = sql_editor("");
  e.bind_text(obj);
  UiContext ui = h.ui();
  EXPECT_TRUE(e.perform_semantic_action("vorn.key-action:select-all", {}, ui));
  EXPECT_EQ(e.selection(), (TextSelection{0, 8}));
  EXPECT_TRUE(e.perform_semantic_action("vorn.key-action:move-line-end", {}, ui));
  EXPECT_FALSE(e.perform_semantic_action("vorn.key-action:fly", {}, ui));
  EXPECT_FALSE(e.perform_semantic_action("other", {}, ui));
  EXPECT_TRUE(e.perform_semantic_action("sql-editor", {ActionKind::Focus, ""}, ui));
  EXPECT_TRUE(e.focused());
  EXPECT_TRUE(e.perform_semantic_action("sql-editor", {ActionKind::SetValue, "SELECT 2 -- x"}, ui));
  EXPECT_EQ(obj->text(), "SELECT 2 -- x");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(obj->text(), "SELECT 1");
}

// Random edits, undo, redo and outside changes: the incremental highlight states and the bound
// text must always match a fresh look at the whole text.
TEST(CodeEditor, IncrementalHighlightingAndBindingStayExact) {
  Harness h;
  auto obj = std::make_shared<MemoryTextObject>(long_sql(40));
  CodeEditor e = sql_editor("");
  e.bind_text(obj);
  h.send(e, press(at(0, 0)));
  std::mt19937 rng(7);
  const char* pieces[] = {"'",  "\"", "`",       "/*",       "*/",  "--",
                          "\n", "x ", "SELECT ", "\n'a\nb'", " 1.5"};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int step = 0; step < 400; ++step) {
    size_t size = e.text().size();
    switch (pick(6)) {
      case 0:
      case 1: {
        size_t at = pick(size + 1);
        e.set_selection(at, at);
        h.type(e, pieces[pick(std::size(pieces))]);
        break;
      }
      case 2: {
        size_t a = pick(size + 1), b = pick(size + 1);
        e.set_selection(a, b);
        h.send(e, key(Key::Delete));
        break;
      }
      case 3:
        h.send(e, chord(pick(2) ? "z" : "y"));
        break;
      case 4: {
        std::string outside = obj->text();
        outside.insert(pick(outside.size() + 1), pieces[pick(std::size(pieces))]);
        obj->replace(outside);
        e.pull();
        break;
      }
      default:
        h.send(e, key(pick(2) ? Key::Tab : Key::Enter));
    }
    ASSERT_EQ(obj->text(), e.text()) << "step " << step;
    LexState state = LexState::Normal;
    for (size_t line = 0; line < e.core().line_count(); ++line) {
      std::vector<HighlightSpan> fresh;
      state = highlight_sql_line(e.core().line_text(line), state, &fresh);
      ASSERT_EQ(e.line_spans(line), fresh) << "step " << step << " line " << line;
    }
  }
}

}  // namespace
}  // namespace vorn_ui
