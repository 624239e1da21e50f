/*
 * Tests TextInput, the one-line field widget, by sending it events through Harness and reading
 * back its text, selection, drawing and accessibility node. Fixed text metrics let the helpers
 * turn a column into a point: at(col) lands just inside character `col`, so a press there puts the
 * caret before it. The tests cover editing and undo shared with the edit core, pointer and word
 * selection, the primary selection clipboard, a masked field with copying blocked, input method
 * preedit and commit, and what losing focus resets.
 */
#include "vorn_ui/text_input.h"

#include <gtest/gtest.h>

#include "text_widget_harness.h"

namespace vorn_ui {
namespace {

using namespace vorn_ui::testing;

// Fixed metrics at 13 px: a character is 6.5 wide, the line 16.25 high.
constexpr double kChar = 6.5;
// Spans x 20..220 and y 30..58: 200 px wide, which the scroll test below depends on.
constexpr Rect kRect{20, 30, 220, 58};

// One pixel right of the column's left edge, so a press resolves to the caret before that
// character. For example, at(5) = 20 + 5 × 6.5 + 1 = 53.5. The y value 44 lies inside the field's
// 30..58.
Point at(size_t col) { return {kRect.x0 + static_cast<double>(col) * kChar + 1, 44}; }

PointerPress press(Point p, int clicks = 1, Modifiers m = {}) {
  return PointerPress{p, PointerButton::Primary, m, clicks};
}

// The layout must be applied before pointer events, since hits are measured against kRect. The
// initial value leaves the caret at the end.
TextInput field(std::string_view value = {}) {
  TextInput t = TextInput::local().with_id("db_connection_host").with_initial_value(value);
  t.apply_layout_external(kRect);
  return t;
}

std::string marked(const TextInput& t) { return format_marked(t.text(), t.selection()); }

TEST(TextInput, EditsLikeOneLineOfTheEditor) {
  Harness h;
  TextInput t = field("localhost");
  EXPECT_EQ(marked(t), "localhost|");
  // Line height is 13 × 1.25 = 16.25.
  EXPECT_EQ(t.content_height(), 13 * 1.25);
  EXPECT_FALSE(h.consumed(t, typed("x")));  // keys need focus
  // A press both focuses the field and places the caret, here before "host".
  EXPECT_TRUE(h.consumed(t, press(at(5))));
  EXPECT_TRUE(t.focused());
  EXPECT_EQ(marked(t), "local|host");
  h.type(t, "-db");
  h.send(t, key(Key::End, shift()));
  EXPECT_EQ(marked(t), "local-db^host|");
  h.send(t, chord("x"));
  EXPECT_EQ(h.clipboard.text(), "host");
  h.send(t, key(Key::Left, ctrl()));
  EXPECT_EQ(marked(t), "local-|db");
  h.send(t, chord("v"));
  EXPECT_EQ(marked(t), "local-host|db");
  // Undo walks back the paste, then the cut, then the whole typed "-db" run as one step.
  h.send(t, chord("z"));
  EXPECT_EQ(marked(t), "local-|db");
  h.send(t, chord("z"));
  EXPECT_EQ(t.text(), "local-dbhost");
  h.send(t, chord("z"));
  EXPECT_EQ(t.text(), "localhost");
  h.send(t, chord("y"));
  EXPECT_EQ(t.text(), "local-dbhost");
  // Keys that mean something to the form are left to it.
  for (Key k : {Key::Enter, Key::Tab, Key::Escape, Key::Up, Key::Down, Key::PageDown})
    EXPECT_FALSE(h.consumed(t, key(k))) << key_name(k);
  EXPECT_TRUE(h.consumed(t, key(Key::Home)));
  EXPECT_EQ(t.selection().caret, 0u);
  // Pasted line feeds become spaces.
  h.clipboard.set_text("a\nb");
  h.send(t, chord("v"));
  // The paste happens at offset 0 after Home, and its line feed is turned into a space.
  EXPECT_EQ(t.text(), "a blocal-dbhost");

  std::optional<AccessNode> node = t.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, AccessRole::TextInput);
  EXPECT_EQ(node->value, "a blocal-dbhost");
  EXPECT_EQ(node->identifier, "db_connection_host");
  EXPECT_TRUE(node->focused);
}

TEST(TextInput, PointerSelectsAndDoubleClickTakesAWord) {
  Harness h;
  TextInput t = field("my_db.public");
  // A press at column 2 followed by a release at column 8 selects bytes 2..8, "_db.pu". The
  // release offers that text as the primary selection.
  h.send(t, press(at(2)));
  h.send(t, PointerMove{at(8), {}});
  h.send(t, PointerRelease{at(8), PointerButton::Primary, {}});
  EXPECT_EQ(marked(t), "my^_db.pu|blic");
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), "_db.pu");
  // A double click selects the word around column 8. It stops at the "." but not at the "_".
  h.send(t, press(at(8), 2));
  EXPECT_EQ(marked(t), "my_db.^public|");
  h.send(t, PointerRelease{at(8), PointerButton::Primary, {}});
  h.send(t, press(at(1), 3));
  EXPECT_EQ(marked(t), "^my_db.public|");
  EXPECT_EQ(t.cursor_shape(at(1)), CursorShape::Text);
  // Outside the field no cursor shape is claimed.
  EXPECT_EQ(t.cursor_shape({0, 0}), std::nullopt);
}

TEST(TextInput, PrimarySelectionWordDragsAndSemanticActions) {
  Harness h;
  TextInput t = field("alpha beta gamma");
  // A word drag grows by whole words; a triple click takes everything and captures nothing.
  h.send(t, press(at(8), 2));
  EXPECT_TRUE(t.has_pointer_capture());
  h.send(t, PointerMove{at(13), {}});
  EXPECT_EQ(marked(t), "alpha ^beta gamma|");
  h.send(t, PointerRelease{at(13), PointerButton::Primary, {}});
  EXPECT_FALSE(t.has_pointer_capture());
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), "beta gamma");
  h.send(t, press(at(2), 3));
  EXPECT_EQ(marked(t), "^alpha beta gamma|");
  EXPECT_FALSE(t.has_pointer_capture());
  // Selecting from the keyboard offers the selection as well.
  h.send(t, key(Key::Home));
  h.send(t, key(Key::Right, ctrl_shift()));
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), "alpha");
  // The middle button pastes the primary selection where it lands, without moving focus.
  h.send(t, key(Key::End));
  // Home, Ctrl+Shift+Right made "alpha" the primary selection, and End moved the caret away. The
  // middle press at column 5 inserts it there, leaving the caret at 10.
  EXPECT_TRUE(h.consumed(t, PointerPress{at(5), PointerButton::Middle, {}, 1}));
  EXPECT_EQ(marked(t), "alphaalpha| beta gamma");
  // A drag in progress ends when the window loses focus.
  h.send(t, press(at(0)));
  EXPECT_TRUE(t.has_pointer_capture());
  h.send(t, WindowFocus{false});
  EXPECT_FALSE(t.has_pointer_capture());

  UiContext ui = h.ui();
  t.set_focused(false);
  // While unfocused, the key-action is refused. The SetValue below still works without taking
  // focus, and turns its line feed into a space.
  EXPECT_FALSE(t.perform_semantic_action("vorn.key-action:select-all", {}, ui));
  SemanticAction set{ActionKind::SetValue, {}};
  set.text = "db\nhost";
  EXPECT_TRUE(t.perform_semantic_action("db_connection_host", set, ui));
  EXPECT_EQ(marked(t), "db host|");
  EXPECT_FALSE(t.focused());
  EXPECT_TRUE(t.perform_semantic_action("db_connection_host", {ActionKind::Focus, {}}, ui));
  EXPECT_TRUE(t.focused());
  EXPECT_TRUE(t.perform_semantic_action("vorn.key-action:select-all", {}, ui));
  EXPECT_EQ(marked(t), "^db host|");
  EXPECT_EQ(t.accessibility()->text_selection, (AccessTextSelection{0, 7}));
  // A screen reader moves the caret or selects; offsets inside a character fall back to its start.
  t.set_text("h\xC3\xA9 host");
  // Offset 8 becomes the anchor at the end. The caret's offset 2 falls inside the two-byte
  // character (bytes 1..2), so it is moved back to 1.
  EXPECT_TRUE(t.perform_semantic_action(
      "db_connection_host", {ActionKind::SetSelection, {}, AccessTextSelection{8, 2}}, ui));
  EXPECT_EQ(marked(t), "h|\xC3\xA9 host^");
  EXPECT_TRUE(t.perform_semantic_action(
      "db_connection_host", {ActionKind::SetSelection, {}, AccessTextSelection{2, 2}}, ui));
  EXPECT_EQ(t.accessibility()->text_selection, (AccessTextSelection{1, 1}));
  // Actions aimed at another identifier are not handled.
  EXPECT_FALSE(t.perform_semantic_action("other_field", {ActionKind::Focus, {}}, ui));
}

TEST(TextInput, PasswordTextNeverLeavesTheField) {
  Harness h;
  h.clipboard.set_text("clip");
  TextInput t =
      TextInput::local().with_id("db_connection_password").with_masked_echo().with_copy_blocked();
  t.apply_layout_external(kRect);
  EXPECT_TRUE(t.masked());
  EXPECT_TRUE(t.copy_blocked());
  h.send(t, press(at(0)));
  // Six characters in seven bytes; display_text shows one mask per character, six in all.
  h.type(t, "s3cr\xC3\xA9t");
  EXPECT_EQ(t.text(), "s3cr\xC3\xA9t");
  EXPECT_EQ(t.display_text(), "\u2022\u2022\u2022\u2022\u2022\u2022");
  // Select all, then copy, cut, Shift+Delete and Ctrl+Insert. None of them changes the text or the
  // clipboard, and the semantic copy reports handled while doing nothing either.
  h.send(t, chord("a"));
  h.send(t, chord("c"));
  h.send(t, chord("x"));
  h.send(t, key(Key::Delete, shift()));
  h.send(t, key(Key::Insert, ctrl()));
  UiContext ui = h.ui();
  EXPECT_TRUE(t.perform_semantic_action("vorn.key-action:copy", {}, ui));
  EXPECT_EQ(t.text(), "s3cr\xC3\xA9t");
  EXPECT_EQ(h.clipboard.text(), "clip");
  // Neither a drag nor a keyboard selection offers it as the primary selection.
  h.send(t, press(at(0)));
  h.send(t, PointerMove{at(4), {}});
  h.send(t, PointerRelease{at(4), PointerButton::Primary, {}});
  h.send(t, key(Key::End, shift()));
  EXPECT_EQ(h.clipboard.text(ClipboardMode::Selection), "");
  std::optional<AccessNode> node = t.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, AccessRole::PasswordInput);
  EXPECT_EQ(node->value.find("s3cr"), std::string::npos);
  // Even offsets are withheld, since the caret's position would reveal the length.
  EXPECT_EQ(node->text_selection, std::nullopt) << "the caret's place tells the length";
  EXPECT_EQ(t.text_review(), std::nullopt);
  for (const cmd::Text& run : h.draw(t).all<cmd::Text>())
    EXPECT_EQ(run.text.find("s3"), std::string::npos) << run.text;
  // Pasting into it still works.
  h.send(t, key(Key::End));
  h.send(t, chord("v"));
  // Blocking applies only to text leaving the field; pasting "clip" at the end still inserts it.
  EXPECT_EQ(t.text(), "s3cr\xC3\xA9tclip");
}

TEST(TextInput, InputMethodCommitAndPreedit) {
  Harness h;
  TextInput t = field("ab");
  h.send(t, press(at(1)));
  // The three-byte preedit, with its cursor at byte 3, is drawn between "a" and "b" but is not
  // added to the text.
  EXPECT_TRUE(h.consumed(t, ImePreedit{"\xE3\x81\x8B", 3}));
  EXPECT_EQ(t.text(), "ab");
  RecordingScene scene = h.draw(t);
  EXPECT_NE(scene.find_text("\xE3\x81\x8B"), nullptr);
  EXPECT_NE(scene.find_text("a"), nullptr);
  EXPECT_NE(scene.find_text("b"), nullptr);
  EXPECT_TRUE(h.consumed(t, ImeCommit{"\xE6\xBC\xA2\xE5\xAD\x97"}));
  // The commit inserts six bytes at the caret, so the caret ends at byte 1 + 6 = 7, as the review
  // reports.
  EXPECT_EQ(marked(t), "a\xE6\xBC\xA2\xE5\xAD\x97|b");
  EXPECT_EQ(t.preedit(), "");
  std::optional<TextReview> review = t.text_review();
  ASSERT_TRUE(review);
  EXPECT_EQ(review->cursor, 7u);
  ASSERT_TRUE(t.ime_cursor_rect());
  // The caret follows three characters (one byte, then two three-byte ones), so the rectangle
  // centres at 20 + 3 × 6.5 = 39.5.
  EXPECT_DOUBLE_EQ(t.ime_cursor_rect()->center().x, kRect.x0 + 3 * kChar);
  // Backspace removes the whole last committed character, all three bytes.
  h.send(t, key(Key::Backspace));
  EXPECT_EQ(t.text(),
            "a\xE6\xBC\xA2"
            "b");
}

TEST(TextInput, FocusShowsTheCaretAndLosingItResetsTheView) {
  Harness h;
  TextInput t = field(std::string(60, 'x'));  // 390 px in a 200 px field
  t.set_focused(true);
  RecordingScene scene = h.draw(t);
  // 60 × 6.5 = 390 px of text in a 200 px field gives a scroll of 390 − 200 + 2 = 192, which keeps
  // the caret at the end visible.
  EXPECT_DOUBLE_EQ(t.scroll_x(), 60 * kChar - kRect.width() + 2);  // the caret at the end shows
  bool caret = false;
  // The caret is recognised among the drawn rectangles by its 1.5 px width.
  for (const cmd::FillRect& f : scene.all<cmd::FillRect>())
    caret |= std::abs(f.rect.width() - 1.5) < 1e-9;
  EXPECT_TRUE(caret);
  h.send(t, key(Key::Home, shift()));
  EXPECT_FALSE(t.selection().empty());
  // Losing focus collapses the selection, scrolls back to 0, leaves nothing to commit and drops
  // the input method rectangle.
  t.set_focused(false);
  EXPECT_TRUE(t.selection().empty());
  EXPECT_EQ(t.scroll_x(), 0);
  EXPECT_FALSE(t.needs_commit());
  EXPECT_EQ(t.ime_cursor_rect(), std::nullopt);
  // set_text replaces everything and puts the caret at the end.
  t.set_text("5432");
  EXPECT_EQ(marked(t), "5432|");
  // Text set this way leaves no undo step.
  EXPECT_FALSE(t.core().can_undo());
}

}  // namespace
}  // namespace vorn_ui
