/*
 * Tests TextEditCore through key handling, undo grouping, the clipboard, outside changes and
 * splice reports. Each text and selection is written in the harness notation, where "^" is the
 * anchor and "|" is the caret. Most cases go through run(), which loads a marked text into a core,
 * replays key presses against an EditEnv and formats the result back into the notation. Because
 * run() resets the core first, one core can serve a whole table. The other tests call insert_text,
 * undo, apply_external, perform and the line queries directly, then check the text, the selection
 * and the undo/redo state.
 */
#include "vorn_ui/text_edit_core.h"

#include <gtest/gtest.h>

#include "text_widget_harness.h"

namespace vorn_ui {
namespace {

using namespace vorn_ui::testing;

// One table row: a label printed when the row fails, the marked text before, the keys sent in
// order, and the marked text expected after.
struct KeyCase {
  const char* name;
  const char* before;
  std::vector<KeyPress> keys;
  const char* after;
};

// Builds the text and selection from `before` anew, so leftovers from an earlier row do not leak
// in. It then applies every key in order, ignoring whether each was consumed, and returns the
// outcome in marked form.
std::string run(TextEditCore& core, const char* before, const std::vector<KeyPress>& keys,
                Clipboard* clipboard = nullptr) {
  Marked m = parse_marked(before);
  core.reset(m.text);
  core.set_selection(m.sel.anchor, m.sel.caret);
  // The last field is true so copy and cut reach `clipboard`; the refusal test below passes false
  // and shows both leaving the clipboard alone.
  EditEnv env{clipboard, nullptr, 2, true};
  for (const KeyPress& k : keys) core.handle_key(k, env);
  return format_marked(core.text(), core.selection());
}

// Each row pins one behaviour. "Enter inside indentation" puts the caret at column 1 of "  foo",
// so only the one space left of it is carried to the new line. In "tab ignores a last line reached
// only at its start", the selection ends at offset 3, the start of "cd", so only "ab" is indented.
// "Up through a short line" passes the one-character line "x" and still lands at column 3 two
// lines up.
TEST(TextEditCore, KeyCommandsOnAMultiLineText) {
  const std::vector<KeyCase> cases = {
      {"type", "ab|", {typed("c")}, "abc|"},
      {"type replaces the selection", "a^bc|d", {typed("X")}, "aX|d"},
      {"backspace", "ab|c", {key(Key::Backspace)}, "a|c"},
      {"backspace joins lines", "ab\n|cd", {key(Key::Backspace)}, "ab|cd"},
      {"delete", "a|bc", {key(Key::Delete)}, "a|c"},
      {"delete a selection", "^abc|d", {key(Key::Delete)}, "|d"},
      {"enter keeps indentation", "  foo|", {key(Key::Enter)}, "  foo\n  |"},
      {"enter inside indentation keeps what is left of the caret",
       " | foo",
       {key(Key::Enter)},
       " \n | foo"},
      {"tab to the next indent stop", "a|", {key(Key::Tab)}, "a |"},
      {"tab at line start", "|x", {key(Key::Tab)}, "  |x"},
      {"tab indents selected lines", "^ab\n\ncd|", {key(Key::Tab)}, "  ^ab\n\n  cd|"},
      {"tab ignores a last line reached only at its start",
       "^ab\n|cd",
       {key(Key::Tab)},
       "  ^ab\n|cd"},
      {"shift+tab outdents", "  ab|\n  cd", {key(Key::Tab, shift())}, "ab|\n  cd"},
      {"backtab outdents a tab", "\tab|", {key(Key::Backtab)}, "ab|"},
      {"shift+tab outdents selected lines", "^  ab\n   cd|", {key(Key::Tab, shift())}, "^ab\n cd|"},
      {"left", "ab|c", {key(Key::Left)}, "a|bc"},
      {"left collapses a selection to its start", "a^bc|", {key(Key::Left)}, "a|bc"},
      {"right collapses a selection to its end", "a|bc^", {key(Key::Right)}, "abc|"},
      {"shift+right extends",
       "a|bc",
       {key(Key::Right, shift()), key(Key::Right, shift())},
       "a^bc|"},
      {"left at the start stays", "|ab", {key(Key::Left)}, "|ab"},
      {"left over a combining mark", "e\xCC\x81|", {key(Key::Left)}, "|e\xCC\x81"},
      {"backspace a two-byte character", "x\xC3\xA9|", {key(Key::Backspace)}, "x|"},
      {"ctrl+left by word", "select foo.bar|", {key(Key::Left, ctrl())}, "select foo.|bar"},
      {"ctrl+left over punctuation",
       "select foo.|bar",
       {key(Key::Left, ctrl())},
       "select foo|.bar"},
      {"ctrl+left skips blanks", "select   |foo", {key(Key::Left, ctrl())}, "|select   foo"},
      {"ctrl+right by word", "|select foo", {key(Key::Right, ctrl())}, "select| foo"},
      {"ctrl+right crosses a line end", "ab|\ncd", {key(Key::Right, ctrl())}, "ab\n|cd"},
      {"ctrl+shift+right selects a word",
       "|select foo",
       {key(Key::Right, ctrl_shift())},
       "^select| foo"},
      {"home goes to the indentation first", "  ab|c", {key(Key::Home)}, "  |abc"},
      {"home twice goes to column 0", "  ab|c", {key(Key::Home), key(Key::Home)}, "|  abc"},
      {"end", "|abc\nde", {key(Key::End)}, "abc|\nde"},
      {"shift+end", "a|bc\nde", {key(Key::End, shift())}, "a^bc|\nde"},
      {"up keeps the column", "abcd\nabc|d", {key(Key::Up)}, "abc|d\nabcd"},
      {"up through a short line keeps the goal column",
       "abcd\nx\nabc|d",
       {key(Key::Up), key(Key::Up)},
       "abc|d\nx\nabcd"},
      {"up on the first line goes to the start", "ab|c", {key(Key::Up)}, "|abc"},
      {"down on the last line goes to the end", "a|bc", {key(Key::Down)}, "abc|"},
      {"shift+down selects", "a|b\ncd", {key(Key::Down, shift())}, "a^b\nc|d"},
      {"page down", "|a\nb\nc\nd", {key(Key::PageDown)}, "a\nb\n|c\nd"},
      {"page up", "a\nb\nc\n|d", {key(Key::PageUp)}, "a\n|b\nc\nd"},
      {"ctrl+home", "ab\nc|d", {key(Key::Home, ctrl())}, "|ab\ncd"},
      {"ctrl+shift+end", "a|b\ncd", {key(Key::End, ctrl_shift())}, "a^b\ncd|"},
      {"ctrl+a", "a|bc", {chord("a")}, "^abc|"},
      {"ctrl+backspace deletes a word", "foo bar|", {key(Key::Backspace, ctrl())}, "foo |"},
      {"ctrl+delete deletes a word", "|foo bar", {key(Key::Delete, ctrl())}, "| bar"},
      {"ctrl+/ comments", "SELECT 1|", {chord("/")}, "-- SELECT 1|"},
      {"ctrl+/ uncomments", "  -- SELECT 1|", {chord("/")}, "  SELECT 1|"},
      {"ctrl+/ comments all selected lines at one column",
       "^  a\n    b|",
       {chord("/")},
       "^  -- a\n  --   b|"},
      {"control characters are not typed", "a|", {typed("\x1b")}, "a|"},
      {"ctrl+enter is left to the window", "a|", {key(Key::Enter, ctrl())}, "a|"},
  };
  // Shared by every row; run() resets its text and selection each time.
  TextEditCore core;
  for (const KeyCase& c : cases) EXPECT_EQ(run(core, c.before, c.keys), c.after) << c.name;
}

// Passing true builds a single-line core. Line-structure keys do nothing to the text, while Home
// and word jumps still work.
TEST(TextEditCore, SingleLineRefusesLineStructure) {
  TextEditCore core(true);
  const std::vector<KeyCase> cases = {
      {"enter", "ab|", {key(Key::Enter)}, "ab|"},
      {"tab", "ab|", {key(Key::Tab)}, "ab|"},
      {"up", "ab|", {key(Key::Up)}, "ab|"},
      {"home", "ab|", {key(Key::Home)}, "|ab"},
      {"word jump", "foo bar|", {key(Key::Left, ctrl())}, "foo |bar"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(run(core, c.before, c.keys), c.after) << c.name;
  // A default EditEnv is enough here. Enter, Tab and Down report false (not handled), so the key
  // can go to whoever owns the field.
  EditEnv env;
  EXPECT_FALSE(core.handle_key(key(Key::Enter), env));
  EXPECT_FALSE(core.handle_key(key(Key::Tab), env));
  EXPECT_FALSE(core.handle_key(key(Key::Down), env));
  // Pasted line feeds become spaces; a trailing one is dropped.
  core.reset("");
  // The "\r\n" pair yields one space, not two, and the final "\n" adds nothing, giving five bytes.
  core.insert_text("a\nb\r\nc\n", false);
  EXPECT_EQ(core.text(), "a b c");
}

// Typing "select", then the space, then "1" forms a single undo step. That is why, after the caret
// move and the "0", the first undo removes only the "0" and the second empties the text.
TEST(TextEditCore, UndoGroupsTypedRunsAndRestoresSelections) {
  TextEditCore core;
  EditEnv env;
  for (char c : std::string("select")) core.handle_key(typed(std::string(1, c)), env);
  core.handle_key(typed(" "), env);
  core.handle_key(typed("1"), env);
  EXPECT_EQ(core.text(), "select 1");
  core.handle_key(key(Key::Left), env);  // a caret move ends the run
  core.handle_key(typed("0"), env);
  EXPECT_EQ(core.text(), "select 01");
  core.handle_key(chord("z"), env);
  EXPECT_EQ(format_marked(core.text(), core.selection()), "select |1");
  core.handle_key(chord("z"), env);
  EXPECT_EQ(core.text(), "");
  // Undo reports false once the history is used up, with nothing changed.
  EXPECT_FALSE(core.undo());
  core.handle_key(chord("z", true), env);  // ctrl+shift+z
  // Redo restores both the text and the caret at the end of the run, offset 8.
  EXPECT_EQ(format_marked(core.text(), core.selection()), "select 1|");
  core.handle_key(chord("y"), env);
  EXPECT_EQ(core.text(), "select 01");

  // A run of backspaces is one step; a new edit after an undo drops the redo branch.
  core.reset("abcdef");
  core.set_caret(6, false);
  // Three backspaces from offset 6 leave "abc". One undo brings back all three bytes and the caret
  // at 6.
  for (int i = 0; i < 3; ++i) core.handle_key(key(Key::Backspace), env);
  EXPECT_EQ(core.text(), "abc");
  EXPECT_TRUE(core.undo());
  EXPECT_EQ(format_marked(core.text(), core.selection()), "abcdef|");
  EXPECT_TRUE(core.can_redo());
  core.insert_text("!", true);
  EXPECT_FALSE(core.can_redo());

  // Typing over a selection, then undo, brings the selection back.
  core.reset("one two");
  // Offsets 4..7 cover "two". The two inserts below replace it and then extend one typed run, so a
  // single undo returns both the text and this selection.
  core.set_selection(4, 7);
  core.insert_text("x", true);
  core.insert_text("y", true);
  EXPECT_EQ(core.text(), "one xy");
  core.undo();
  EXPECT_EQ(format_marked(core.text(), core.selection()), "one ^two|");

  // An indent of several lines is one step.
  core.reset("a\nb\nc");
  // Offsets 0..5 span the whole five-byte "a\nb\nc". Tab adds two spaces to each of the three
  // lines, and one undo removes all six.
  core.set_selection(0, 5);
  core.handle_key(key(Key::Tab), env);
  EXPECT_EQ(core.text(), "  a\n  b\n  c");
  core.undo();
  EXPECT_EQ(core.text(), "a\nb\nc");
}

TEST(TextEditCore, ClipboardCopyCutPasteAndRefusal) {
  TextEditCore core;
  MemoryClipboard clip;
  // Copy puts "name" on the clipboard and leaves both the text and the selection as they were.
  EXPECT_EQ(run(core, "SELECT ^name| FROM t", {chord("c")}, &clip), "SELECT ^name| FROM t");
  EXPECT_EQ(clip.text(), "name");
  // The cut removes "bc" and collapses the caret to where it was. The pastes that follow insert
  // that same "bc".
  EXPECT_EQ(run(core, "a ^bc| d", {chord("x")}, &clip), "a | d");
  EXPECT_EQ(clip.text(), "bc");
  EXPECT_EQ(run(core, "x|y", {chord("v")}, &clip), "xbc|y");
  EXPECT_EQ(run(core, "x|y", {key(Key::Insert, shift())}, &clip), "xbc|y");
  clip.set_text("a\r\nb");
  // The clipboard's "\r\n" arrives as a single "\n", so the caret ends at offset 3.
  EXPECT_EQ(run(core, "|", {chord("v")}, &clip), "a\nb|");

  // Copy refused: the selection stays, the clipboard is untouched, cut deletes nothing.
  clip.set_text("before");
  core.reset("secret");
  core.set_selection(0, 6);
  // The false last field refuses copying. The keys below are still reported as handled, so they
  // are not passed on, yet nothing is copied or deleted.
  EditEnv refused{&clip, nullptr, 1, false};
  EXPECT_TRUE(core.handle_key(chord("c"), refused));
  EXPECT_TRUE(core.handle_key(chord("x"), refused));
  EXPECT_EQ(clip.text(), "before");
  EXPECT_EQ(core.text(), "secret");
}

// For example, "hello |world" has its caret at 6. Three bytes are inserted before it, so the caret
// moves to 9 and still sits before "w". When the caret's own character is deleted, the caret stays
// at the place of the deletion. A two-byte character replaced by another two-byte character leaves
// the offset alone.
TEST(TextEditCore, OutsideChangesKeepTheCaretOnItsCharacter) {
  struct Case {
    const char* before;
    const char* outside;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"hello |world", "XX hello world", "XX hello |world"},           // inserted before
      {"hello |world", "hello world!", "hello |world!"},               // inserted after
      {"SELECT ^a|, b", "-- c\nSELECT a, b", "-- c\nSELECT ^a|, b"},   // selection moves along
      {"abc d|ef", "abc ef", "abc |ef"},                               // its character deleted
      {"caf\xC3\xA9 |x", "caf\xC3\xA8 x", "caf\xC3\xA8 |x"},           // a changed character
      {"SELECT * FROM |albums", "-- r\nSELECT * FROM albums LIMIT 5",  // changes on both sides
       "-- r\nSELECT * FROM |albums LIMIT 5"},
  };
  for (const Case& c : cases) {
    TextEditCore core;
    Marked m = parse_marked(c.before);
    core.reset(m.text);
    core.set_selection(m.sel.anchor, m.sel.caret);
    // Returns true because the new text differs; the final case shows false for an identical text.
    EXPECT_TRUE(core.apply_external(c.outside));
    EXPECT_EQ(format_marked(core.text(), core.selection()), c.after) << c.before;
    // The outside change is a step of its own.
    EXPECT_TRUE(core.undo());
    // One undo restores exactly the text from before the outside change, whatever the selection
    // did.
    EXPECT_EQ(core.text(), m.text);
  }
  TextEditCore same;
  same.reset("x");
  EXPECT_FALSE(same.apply_external("x"));
}

TEST(TextEditCore, ReportsMinimalSplicesWithTheirLines) {
  struct Recorder : TextSpliceObserver {
    std::vector<std::tuple<size_t, size_t, std::string, size_t, size_t, size_t>> seen;
    void on_splice(const TextSplice& s) override {
      seen.emplace_back(s.pos, s.del, std::string(s.insert), s.first_line, s.removed_lines,
                        s.added_lines);
    }
  } rec;
  TextEditCore core;
  std::string text;
  // A thousand lines each ending in "\n", so the trailing empty line makes 1001 lines.
  for (int i = 0; i < 1000; ++i) text += "SELECT " + std::to_string(i) + ";\n";
  core.reset(text);
  core.set_observer(&rec);
  size_t mid = core.line_start(500) + 7;
  core.set_caret(mid, false);
  core.insert_text("x", true);
  core.insert_text("\n", false);
  ASSERT_EQ(rec.seen.size(), 2u);
  // The report covers only the one inserted byte. With no line feed involved, no lines are removed
  // or added.
  EXPECT_EQ(rec.seen[0],
            std::make_tuple(mid, size_t{0}, std::string("x"), size_t{500}, size_t{0}, size_t{0}));
  EXPECT_EQ(rec.seen[1], std::make_tuple(mid + 1, size_t{0}, std::string("\n"), size_t{500},
                                         size_t{0}, size_t{1}));
  EXPECT_EQ(core.line_count(), 1002u);
  EXPECT_EQ(core.line_text(501), "500;");
  EXPECT_EQ(core.line_text(1000), "SELECT 999;");
  core.undo();
  core.undo();
  EXPECT_EQ(core.text(), text);
  // After two undos both the text and the line count are back to the original.
  EXPECT_EQ(core.line_count(), 1001u);
}

// Each malformed byte becomes its own three-byte replacement sequence. That gives two for the
// overlong pair and three for the surrogate triple, while a well-formed three-byte character
// passes through unchanged.
TEST(TextEditCore, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(sanitize_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(sanitize_utf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(sanitize_utf8("\xE6\x97\xA5"), "\xE6\x97\xA5");
  TextEditCore core;
  // Two bytes of an unfinished three-byte character count as two malformed bytes, hence two
  // replacement sequences after "x".
  core.insert_text("x\xE6\x97", false);  // cut mid-character
  EXPECT_EQ(core.text(), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Every listed action name must be accepted on the same starting state. That state is two lines
// with the selection 2..4 over "ab".
TEST(TextEditCore, DocumentsEveryKeyActionItPerforms) {
  TextEditCore core;
  EditEnv env;
  for (std::string_view name : TextEditCore::action_names()) {
    core.reset("  ab\ncd");
    core.set_selection(2, 4);
    EXPECT_TRUE(core.perform(name, env)) << name;
  }
  // A name outside the list is refused.
  EXPECT_FALSE(core.perform("no-such-action", env));
}

}  // namespace
}  // namespace vorn_ui
