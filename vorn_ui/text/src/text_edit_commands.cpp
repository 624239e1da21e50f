// The named editing commands of TextEditCore: block edits (indent, comment), clipboard,
// movement, and the mapping from keys to command names.
#include <algorithm>

#include "text_offsets.h"
#include "vorn_ui/text_edit_core.h"

namespace vorn_ui {

using namespace text_offsets;

// Copies only the spaces and tabs that lie before the caret, so the new line is indented like this
// one. On "    x" a caret at column 2 gives two spaces and a caret at column 6 gives all four. The
// text goes through insert_text as a non-typing step, so it replaces any selection and is never
// merged with typed characters.
void TextEditCore::newline() {
  size_t line = line_of(m_sel.begin());
  std::string_view lt = line_text(line);
  size_t col = m_sel.begin() - m_starts[line];
  size_t blank = 0;
  while (blank < lt.size() && blank < col && (lt[blank] == ' ' || lt[blank] == '\t')) ++blank;
  insert_text("\n" + std::string(lt.substr(0, blank)), false);
}

// Lines a block command works on: those the selection touches, without a last line the
// selection only reaches at its very start.
static std::pair<size_t, size_t> touched_lines(const TextEditCore& core) {
  const TextSelection& s = core.selection();
  size_t a = core.line_of(s.begin());
  size_t b = core.line_of(s.end());
  if (b > a && core.line_start(b) == s.end()) --b;
  return {a, b};
}

// One change per line from `first` to `last` (lines `change` answers with none stay as they
// are), applied as one undo step; the selection follows the text.
template <class Change>
void TextEditCore::edit_lines(size_t first, size_t last, Change change) {
  Step step;
  step.before = m_sel;
  TextSelection sel = m_sel;
  // Lines are edited top to bottom on the live text, and each call to change reads m_starts after
  // the edits before it. Line numbers stay valid because indent and comment edits add or remove no
  // line feeds.
  for (size_t line = first; line <= last; ++line) {
    std::optional<LineEdit> e = change(line);
    if (!e) continue;
    edit(step, e->pos, e->del, e->ins);
    // Anchor and caret are shifted through every edit in turn so they stay on the same characters;
    // m_sel is replaced only after the loop.
    sel.anchor = map_through(sel.anchor, e->pos, e->del, e->ins.size());
    sel.caret = map_through(sel.caret, e->pos, e->del, e->ins.size());
  }
  m_sel = sel;
  m_goal_x.reset();
  // commit_step drops a step with no edits, so a command that changes no line leaves no empty undo
  // entry.
  commit_step(std::move(step));
}

void TextEditCore::indent_lines(bool outdent) {
  auto [a, b] = touched_lines(*this);
  // Compares the lines of the selection's ends, not touched_lines, so a selection that ends at the
  // start of the next line takes the block path below.
  if (!outdent && line_of(m_sel.begin()) == line_of(m_sel.end())) {
    // Inside one line Tab inserts spaces up to the next indent stop.
    size_t ls = m_starts[line_of(m_sel.begin())];
    size_t col = code_points(std::string_view(m_text).substr(ls, m_sel.begin() - ls));
    // With a four-character kIndent, a caret at column 6 gets 4 - 6 % 4 = 2 spaces and one at
    // column 8 gets a full 4. The column counts code points, not bytes.
    size_t n = kIndent.size() - col % kIndent.size();
    // insert_text replaces a selection inside the line with these spaces.
    insert_text(std::string(n, ' '), false);
    return;
  }
  edit_lines(a, b, [&](size_t line) -> std::optional<LineEdit> {
    std::string_view lt = line_text(line);
    if (!outdent) {
      // Blank lines are skipped only in blocks of several lines. When the block path runs for one
      // line, as with a selection from a line's start to the start of the next, an empty line
      // still gets its indent.
      if (lt.empty() && a != b) return std::nullopt;
      return LineEdit{m_starts[line], 0, kIndent};
    }
    size_t del = 0;
    // Outdent removes one leading tab, or else up to one indent's worth of spaces. With a
    // four-character kIndent, "      x" loses four spaces and "  x" loses two.
    if (!lt.empty() && lt[0] == '\t') {
      del = 1;
    } else {
      while (del < lt.size() && del < kIndent.size() && lt[del] == ' ') ++del;
    }
    if (del == 0) return std::nullopt;
    return LineEdit{m_starts[line], del, {}};
  });
}

void TextEditCore::toggle_comment() {
  auto [a, b] = touched_lines(*this);
  bool all_commented = true;
  size_t min_indent = SIZE_MAX;
  // First pass: finds the smallest indentation among the non-blank lines and whether every one of
  // them already starts with "--".
  for (size_t line = a; line <= b; ++line) {
    std::string_view lt = line_text(line);
    size_t i = lt.find_first_not_of(" \t");
    if (i == std::string_view::npos) continue;
    min_indent = std::min(min_indent, i);
    if (lt.substr(i, 2) != "--") all_commented = false;
  }
  if (min_indent == SIZE_MAX) return;  // only blank lines
  edit_lines(a, b, [&](size_t line) -> std::optional<LineEdit> {
    std::string_view lt = line_text(line);
    size_t i = lt.find_first_not_of(" \t");
    if (i == std::string_view::npos) return std::nullopt;
    // Uncommenting removes the marker and also one space after it when there is one: "  -- x" and
    // "  --x" both become "  x".
    if (all_commented) return LineEdit{m_starts[line] + i, lt.substr(i, 3) == "-- " ? 3u : 2u, {}};
    // Commenting puts "-- " at the block's smallest indentation so the markers line up: "  a" and
    // "    b" become "  -- a" and "  --   b".
    return LineEdit{m_starts[line] + min_indent, 0, "-- "};
  });
}

bool TextEditCore::copy(const EditEnv& env, bool cut) {
  // Returns true in every case, so the key counts as handled even when copying is refused or
  // nothing is selected.
  if (!env.allow_copy || m_sel.empty()) return true;
  if (env.clipboard) env.clipboard->set_text(selected_text());
  // Cut deletes as an Other step, which commit_step never merges into a run of typing or deletes.
  if (cut) delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
  return true;
}

void TextEditCore::paste(const EditEnv& env) {
  if (!env.clipboard) return;
  std::string text = env.clipboard->text();
  // insert_text cleans the text first, so line breaks and control characters are normalized, and
  // in single-line mode line breaks and tabs become spaces.
  if (!text.empty()) insert_text(text, false);
}

// ---- movement ----

size_t TextEditCore::vertical_target(long lines, const EditEnv& env) {
  // Finds where the caret lands after moving by `lines` lines. The x position comes from the
  // stored goal if a vertical move set one, else from the metrics for the caret's column, else
  // from its code-point column.
  size_t c = m_sel.caret;
  size_t line = line_of(c);
  std::string_view lt = line_text(line);
  size_t col = c - m_starts[line];
  double x = m_goal_x      ? *m_goal_x
             : env.metrics ? env.metrics->x_of(lt, col)
                           : static_cast<double>(code_points(lt.substr(0, col)));
  long target = static_cast<long>(line) + lines;
  size_t result;
  if (target < 0) {
    result = 0;
  } else if (target >= static_cast<long>(m_starts.size())) {
    result = m_text.size();
  } else {
    std::string_view tt = line_text(static_cast<size_t>(target));
    size_t b = env.metrics ? env.metrics->byte_at(tt, x)
                           : byte_at_column(tt, static_cast<size_t>(x + 0.5));
    result = m_starts[static_cast<size_t>(target)] + std::min(b, tt.size());
  }
  // The x is stored even when the target was clamped, so the next Up or Down aims for the same
  // column.
  m_goal_x = x;
  return result;
}

// Where a move or select command takes the caret.
enum class TextEditCore::Motion : std::uint8_t {
  None,  // not a caret motion
  Left,
  Right,
  WordLeft,
  WordRight,
  LineStart,
  LineEnd,
  DocStart,
  DocEnd,
  Up,
  Down,
  PageUp,
  PageDown,  // vertical: refused on a single line
};

namespace {

using Motion = TextEditCore::Motion;

// Each command once: its name, and for the caret motions where it goes and whether it selects.
struct CommandRow {
  EditCommand command;
  std::string_view name;
  Motion motion = Motion::None;
  bool extend = false;
};

// Rows are listed in EditCommand order, which the static_assert below checks, so row_of indexes
// the table directly. edit_command_named scans the table by name, and action_names lists the names
// in the same order.
constexpr CommandRow kCommands[] = {
    {EditCommand::MoveLeft, "move-left", Motion::Left},
    {EditCommand::MoveRight, "move-right", Motion::Right},
    {EditCommand::MoveWordLeft, "move-word-left", Motion::WordLeft},
    {EditCommand::MoveWordRight, "move-word-right", Motion::WordRight},
    {EditCommand::MoveUp, "move-up", Motion::Up},
    {EditCommand::MoveDown, "move-down", Motion::Down},
    {EditCommand::MoveLineStart, "move-line-start", Motion::LineStart},
    {EditCommand::MoveLineEnd, "move-line-end", Motion::LineEnd},
    {EditCommand::MovePageUp, "move-page-up", Motion::PageUp},
    {EditCommand::MovePageDown, "move-page-down", Motion::PageDown},
    {EditCommand::MoveDocStart, "move-doc-start", Motion::DocStart},
    {EditCommand::MoveDocEnd, "move-doc-end", Motion::DocEnd},
    {EditCommand::SelectLeft, "select-left", Motion::Left, true},
    {EditCommand::SelectRight, "select-right", Motion::Right, true},
    {EditCommand::SelectWordLeft, "select-word-left", Motion::WordLeft, true},
    {EditCommand::SelectWordRight, "select-word-right", Motion::WordRight, true},
    {EditCommand::SelectUp, "select-up", Motion::Up, true},
    {EditCommand::SelectDown, "select-down", Motion::Down, true},
    {EditCommand::SelectLineStart, "select-line-start", Motion::LineStart, true},
    {EditCommand::SelectLineEnd, "select-line-end", Motion::LineEnd, true},
    {EditCommand::SelectPageUp, "select-page-up", Motion::PageUp, true},
    {EditCommand::SelectPageDown, "select-page-down", Motion::PageDown, true},
    {EditCommand::SelectDocStart, "select-doc-start", Motion::DocStart, true},
    {EditCommand::SelectDocEnd, "select-doc-end", Motion::DocEnd, true},
    {EditCommand::SelectAll, "select-all"},
    {EditCommand::SelectWord, "select-word"},
    {EditCommand::SelectLine, "select-line"},
    {EditCommand::DeleteBackward, "delete-backward"},
    {EditCommand::DeleteForward, "delete-forward"},
    {EditCommand::DeleteWordBackward, "delete-word-backward"},
    {EditCommand::DeleteWordForward, "delete-word-forward"},
    {EditCommand::Newline, "newline"},
    {EditCommand::Indent, "indent"},
    {EditCommand::Outdent, "outdent"},
    {EditCommand::ToggleComment, "toggle-comment"},
    {EditCommand::Copy, "copy"},
    {EditCommand::Cut, "cut"},
    {EditCommand::Paste, "paste"},
    {EditCommand::Undo, "undo"},
    {EditCommand::Redo, "redo"},
};

constexpr bool rows_in_command_order() {
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    if (static_cast<std::size_t>(kCommands[i].command) != i) return false;
  // The count must also equal Redo's index plus one, so together with the loop the rows match the
  // enumerators exactly, from the first up to Redo.
  return std::size(kCommands) == static_cast<std::size_t>(EditCommand::Redo) + 1;
}
static_assert(rows_in_command_order(), "one row per EditCommand, in its order");

const CommandRow& row_of(EditCommand command) {
  // The command's numeric value is the row index, which the row order checked above makes valid.
  return kCommands[static_cast<std::size_t>(command)];
}

// Control or Super + a character.
std::optional<EditCommand> command_for_chord(std::string_view character, bool shift) {
  static constexpr std::pair<std::string_view, EditCommand> kChords[] = {
      {"a", EditCommand::SelectAll}, {"c", EditCommand::Copy}, {"x", EditCommand::Cut},
      {"v", EditCommand::Paste},     {"y", EditCommand::Redo}, {"/", EditCommand::ToggleComment},
  };
  // Z is checked first because Shift changes its meaning: Control+Z undoes and Control+Shift+Z
  // redoes. The other chords ignore Shift, so Control+Shift+C still copies.
  if (character == "z") return shift ? EditCommand::Redo : EditCommand::Undo;
  for (const auto& [c, command] : kChords)
    if (c == character) return command;
  return std::nullopt;
}

}  // namespace

std::string_view edit_command_name(EditCommand command) { return row_of(command).name; }

std::optional<EditCommand> edit_command_named(std::string_view name) {
  // A linear search over the table; an unknown name gives nullopt.
  for (const CommandRow& row : kCommands)
    if (row.name == name) return row.command;
  return std::nullopt;
}

bool TextEditCore::move(Motion motion, bool extend, const EditEnv& env) {
  size_t c = m_sel.caret;
  size_t target = c;
  bool vertical = false;
  switch (motion) {
    case Motion::Left:
      // Without Shift, Left with a selection collapses it to its start. With Shift, or with no
      // selection, the caret steps back one cluster of a character and its attached marks.
      target = !extend && !m_sel.empty() ? m_sel.begin() : prev_boundary(c);
      break;
    case Motion::Right:
      target = !extend && !m_sel.empty() ? m_sel.end() : next_boundary(c);
      break;
    case Motion::WordLeft:
      target = word_left(c);
      break;
    case Motion::WordRight:
      target = word_right(c);
      break;
    case Motion::LineStart: {
      size_t ls = m_starts[line_of(c)];
      std::string_view lt = line_text(line_of(c));
      size_t first = lt.find_first_not_of(" \t");
      size_t home = ls + (first == std::string_view::npos ? lt.size() : first);
      // On "    foo" a caret at column 6 goes to column 4, and a caret already at column 4 goes to
      // column 0. On a blank line, home is the line's end.
      target = c == home ? ls : home;  // smart home: indentation first, then column 0
      break;
    }
    case Motion::LineEnd:
      target = line_end(line_of(c));
      break;
    case Motion::DocStart:
      target = 0;
      break;
    case Motion::DocEnd:
      target = m_text.size();
      break;
    case Motion::Up:
    case Motion::Down:
    case Motion::PageUp:
    case Motion::PageDown: {
      // Vertical motions return false in a single-line editor, so the key stays unhandled.
      if (m_single_line) return false;
      bool page = motion == Motion::PageUp || motion == Motion::PageDown;
      // A page is env.page_lines lines, and at least one.
      long n = page ? static_cast<long>(std::max<size_t>(env.page_lines, 1)) : 1;
      if (motion == Motion::Up || motion == Motion::PageUp) n = -n;
      // For Up and Down without Shift, a selection collapses from its edge in the direction of
      // travel. The caret is written back because vertical_target reads its start from
      // m_sel.caret. Page motions start from the caret itself.
      if (!extend && !m_sel.empty() && !page) c = n < 0 ? m_sel.begin() : m_sel.end();
      m_sel.caret = c;
      target = vertical_target(n, env);
      vertical = true;
      break;
    }
    case Motion::None:
      return false;
  }
  // This is the goal that vertical_target just stored. It is put back after set_selection for
  // vertical moves, so a run of Up presses returns to the same x after passing shorter lines;
  // every other motion drops it.
  std::optional<double> goal = m_goal_x;
  // With extend the anchor stays and only the caret moves; otherwise both go to the target and the
  // selection collapses.
  set_selection(extend ? m_sel.anchor : target, target);
  if (vertical)
    m_goal_x = goal;
  else
    m_goal_x.reset();
  return true;
}

const std::vector<std::string_view>& TextEditCore::action_names() {
  // Built on the first call, from the table in command order; the returned reference stays valid
  // for the rest of the program.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const CommandRow& row : kCommands) out.push_back(row.name);
    return out;
  }();
  return names;
}

bool TextEditCore::perform(std::string_view name, const EditEnv& env) {
  std::optional<EditCommand> command = edit_command_named(name);
  // An unknown name returns false without doing anything.
  return command && perform(*command, env);
}

bool TextEditCore::perform(EditCommand command, const EditEnv& env) {
  const CommandRow& row = row_of(command);
  if (row.motion != Motion::None) return move(row.motion, row.extend, env);
  // Deleting with a selection deletes the selection, whatever the command's own range.
  auto delete_or = [&](size_t from, size_t to, StepKind kind) {
    if (!m_sel.empty())
      delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
    else
      delete_range(from, to, kind);
    return true;
  };
  const size_t c = m_sel.caret;
  switch (command) {
    case EditCommand::SelectAll:
      set_selection(0, m_text.size());
      return true;
    case EditCommand::SelectWord: {
      TextSelection w = word_range(c);
      set_selection(w.anchor, w.caret);
      return true;
    }
    case EditCommand::SelectLine: {
      TextSelection l = line_range(line_of(c));
      set_selection(l.anchor, l.caret);
      return true;
    }
    case EditCommand::DeleteBackward:
      return delete_or(prev_boundary(c), c, StepKind::DeleteBackward);
    case EditCommand::DeleteForward:
      return delete_or(c, next_boundary(c), StepKind::DeleteForward);
    case EditCommand::DeleteWordBackward:
      return delete_or(word_left(c), c, StepKind::Other);
    case EditCommand::DeleteWordForward:
      return delete_or(c, word_right(c), StepKind::Other);
    case EditCommand::Copy:
      return copy(env, false);
    case EditCommand::Cut:
      return copy(env, true);
    case EditCommand::Paste:
      paste(env);
      return true;
    case EditCommand::Undo:
      undo();
      return true;
    case EditCommand::Redo:
      redo();
      return true;
    default:
      break;
  }
  // The rest change the structure of lines.
  if (m_single_line) return false;
  switch (command) {
    case EditCommand::Newline:
      newline();
      return true;
    case EditCommand::Indent:
    case EditCommand::Outdent:
      indent_lines(command == EditCommand::Outdent);
      return true;
    case EditCommand::ToggleComment:
      toggle_comment();
      return true;
    default:
      return false;
  }
}

std::optional<EditCommand> TextEditCore::command_for_key(const KeyPress& key) const {
  using C = EditCommand;
  const Modifiers& m = key.modifiers;
  bool cmd = m.command();
  bool shift = m.shift;
  // Chooses the Select variant of a motion when Shift is held.
  auto pick = [&](C move, C select) { return std::optional<C>(shift ? select : move); };
  switch (key.key) {
    case Key::Left:
      return cmd ? pick(C::MoveWordLeft, C::SelectWordLeft) : pick(C::MoveLeft, C::SelectLeft);
    case Key::Right:
      return cmd ? pick(C::MoveWordRight, C::SelectWordRight) : pick(C::MoveRight, C::SelectRight);
    case Key::Up:
      return pick(C::MoveUp, C::SelectUp);
    case Key::Down:
      return pick(C::MoveDown, C::SelectDown);
    case Key::Home:
      return cmd ? pick(C::MoveDocStart, C::SelectDocStart)
                 : pick(C::MoveLineStart, C::SelectLineStart);
    case Key::End:
      return cmd ? pick(C::MoveDocEnd, C::SelectDocEnd) : pick(C::MoveLineEnd, C::SelectLineEnd);
    case Key::PageUp:
      return pick(C::MovePageUp, C::SelectPageUp);
    case Key::PageDown:
      return pick(C::MovePageDown, C::SelectPageDown);
    case Key::Backspace:
      return cmd ? C::DeleteWordBackward : C::DeleteBackward;
    case Key::Delete:
      // Shift+Delete cuts, Control+Insert copies and Shift+Insert pastes. Insert with both
      // modifiers, or with neither, maps to nothing.
      if (shift && !cmd) return C::Cut;
      return cmd ? C::DeleteWordForward : C::DeleteForward;
    case Key::Insert:
      if (cmd && !shift) return C::Copy;
      if (shift && !cmd) return C::Paste;
      return std::nullopt;
    case Key::Enter:
      if (cmd || m.alt) return std::nullopt;  // Control+Enter belongs to the window (run)
      return C::Newline;
    case Key::Tab:
      // Tab with Control or Alt stays unhandled. Shift+Tab outdents, as Backtab does.
      if (cmd || m.alt) return std::nullopt;
      return shift ? C::Outdent : C::Indent;
    case Key::Backtab:
      return C::Outdent;
    case Key::Character:
      // Only chords with the command modifier and without Alt map here; plain characters reach
      // text input in handle_key.
      return cmd && !m.alt ? command_for_chord(key.character, shift) : std::nullopt;
    default:
      return std::nullopt;
  }
}

bool TextEditCore::handle_key(const KeyPress& key, const EditEnv& env) {
  // A mapped key runs its command and reports that command's result. Otherwise, text from a
  // character or space key without the command modifier is cleaned and inserted as Typing, so
  // consecutive keystrokes merge into one undo step. Text that cleans to nothing is reported as
  // not handled.
  if (auto command = command_for_key(key)) return perform(*command, env);
  if ((key.key == Key::Character || key.key == Key::Space) && !key.modifiers.command() &&
      !key.text.empty()) {
    std::string cleaned = clean(key.text);
    if (cleaned.empty()) return false;
    insert_text(cleaned, true);
    return true;
  }
  return false;
}

}  // namespace vorn_ui
