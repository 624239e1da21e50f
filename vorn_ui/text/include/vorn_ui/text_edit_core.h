#pragma once
// The editing core shared by CodeEditor and TextInput: the text with its line
// index, the caret and selection, every editing command by name, and undo/redo
// with typed runs grouped. It knows nothing of drawing; the widgets give it
// line metrics (for vertical moves and clicks) and the clipboard.
//
// The editing commands are EditCommand below; each has one name (edit_command_name), which is
// also the key action the widgets answer as "vorn.key-action:" + name ("select-all").
// Single-line cores refuse the vertical, line-structure and page commands.
//
// Offsets are bytes into the UTF-8 text, always on character boundaries.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/clipboard.h"
#include "vorn_ui/event.h"

namespace vorn_ui {

enum class EditCommand : std::uint8_t {
  MoveLeft,
  MoveRight,
  MoveWordLeft,
  MoveWordRight,
  MoveUp,
  MoveDown,
  MoveLineStart,
  MoveLineEnd,
  MovePageUp,
  MovePageDown,
  MoveDocStart,
  MoveDocEnd,
  SelectLeft,
  SelectRight,
  SelectWordLeft,
  SelectWordRight,
  SelectUp,
  SelectDown,
  SelectLineStart,
  SelectLineEnd,
  SelectPageUp,
  SelectPageDown,
  SelectDocStart,
  SelectDocEnd,
  SelectAll,
  SelectWord,
  SelectLine,
  DeleteBackward,
  DeleteForward,
  DeleteWordBackward,
  DeleteWordForward,
  Newline,
  Indent,
  Outdent,
  ToggleComment,
  Copy,
  Cut,
  Paste,
  Undo,
  Redo,
};

// "move-left", "select-all", ...
std::string_view edit_command_name(EditCommand command);
std::optional<EditCommand> edit_command_named(std::string_view name);

struct TextSelection {
  std::size_t anchor = 0;
  std::size_t caret = 0;
  std::size_t begin() const { return anchor < caret ? anchor : caret; }
  std::size_t end() const { return anchor < caret ? caret : anchor; }
  bool empty() const { return anchor == caret; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// x positions inside one line (no line feed), for vertical moves and clicks.
class LineMetrics {
 public:
  virtual ~LineMetrics() = default;
  virtual double x_of(std::string_view line, std::size_t byte) const = 0;
  virtual std::size_t byte_at(std::string_view line, double x) const = 0;
};

// One change of the text, reported before it is applied (so `before` is the
// text it applies to).
struct TextSplice {
  std::size_t pos = 0;
  std::size_t del = 0;
  std::string_view insert;
  std::string_view before;
  std::size_t first_line = 0;     // line holding `pos`
  std::size_t removed_lines = 0;  // line feeds in the deleted bytes
  std::size_t added_lines = 0;    // line feeds in `insert`
  bool external = false;          // came from apply_external: the source has it already
};

class TextSpliceObserver {
 public:
  virtual ~TextSpliceObserver() = default;
  virtual void on_splice(const TextSplice& splice) = 0;
};

struct EditEnv {
  Clipboard* clipboard = nullptr;
  const LineMetrics* metrics = nullptr;  // null: columns count code points
  std::size_t page_lines = 10;           // lines a page move travels
  bool allow_copy = true;                // false for password entries
};

class TextEditCore {
 public:
  static constexpr std::string_view kIndent = "  ";
  static constexpr std::size_t kUndoLimit = 1000;

  explicit TextEditCore(bool single_line = false);

  // ---- contents ----
  const std::string& text() const { return m_text; }
  bool single_line() const { return m_single_line; }
  std::size_t line_count() const { return m_starts.size(); }
  std::size_t line_start(std::size_t line) const { return m_starts[line]; }
  // Offset of the line's end (before its line feed).
  std::size_t line_end(std::size_t line) const;
  std::string_view line_text(std::size_t line) const;
  std::size_t line_of(std::size_t pos) const;
  // Bytes of the longest line (a cheap bound for the horizontal extent).
  std::size_t max_line_bytes() const;
  // Grows on every change of the text.
  std::uint64_t revision() const { return m_revision; }

  // ---- caret and selection ----
  const TextSelection& selection() const { return m_sel; }
  std::size_t caret() const { return m_sel.caret; }
  // Clamped to the text and snapped to character boundaries; ends a typed run.
  void set_selection(std::size_t anchor, std::size_t caret);
  void set_caret(std::size_t pos, bool extend);
  std::string selected_text() const;
  // The x the caret keeps across vertical moves (none after a horizontal one).
  std::optional<double> goal_x() const { return m_goal_x; }

  // Word and line ranges around a position, for double and triple clicks.
  TextSelection word_range(std::size_t pos) const;
  TextSelection line_range(std::size_t line) const;  // with its line feed

  void set_observer(TextSpliceObserver* observer) { m_observer = observer; }

  // ---- loading and outside changes (no observer call marked local) ----
  // Replaces everything, forgets undo history, caret at the start.
  void reset(std::string_view text);
  // Makes the text `new_text` with one splice around the changed middle,
  // recorded as an undo step of its own; caret and selection stay on the same
  // characters. False when nothing changed. With `local` the change is the
  // user's own (a whole-text replacement): reported as a local splice.
  bool apply_external(std::string_view new_text, bool local = false);

  // ---- editing ----
  // Replaces the selection by `text` (cleaned: valid UTF-8, line feeds
  // normalised, or turned into spaces on a single line). `typed` joins
  // consecutive typing into one undo step.
  void insert_text(std::string_view text, bool typed);
  // Runs an editing command; false when refused here.
  bool perform(EditCommand command, const EditEnv& env);
  // Runs an editing command by name; false when unknown or refused here.
  bool perform(std::string_view name, const EditEnv& env);
  // The command a key press maps to (none for text and unmapped keys).
  std::optional<EditCommand> command_for_key(const KeyPress& key) const;
  // Maps and performs a key press, or inserts the text it types. True when
  // consumed.
  bool handle_key(const KeyPress& key, const EditEnv& env);
  // Every command's name, in EditCommand order.
  static const std::vector<std::string_view>& action_names();

  bool undo();
  bool redo();
  bool can_undo() const { return !m_undo.empty(); }
  bool can_redo() const { return !m_redo.empty(); }
  // The next edit starts a new undo step (after a click, focus change, ...).
  void break_undo_group() { m_group_open = false; }
  void clear_history();

  // Where a move or select command takes the caret (defined beside the commands).
  enum class Motion : std::uint8_t;

  // Character boundaries (a code point with the combining marks after it).
  std::size_t next_boundary(std::size_t pos) const;
  std::size_t prev_boundary(std::size_t pos) const;
  std::size_t word_left(std::size_t pos) const;
  std::size_t word_right(std::size_t pos) const;

 private:
  enum class StepKind : std::uint8_t { Other, Typing, DeleteBackward, DeleteForward, External };
  struct Edit {
    std::size_t pos = 0;
    std::string removed;
    std::string inserted;
  };
  struct Step {
    std::vector<Edit> edits;
    TextSelection before;
    TextSelection after;
    StepKind kind = StepKind::Other;
  };

  void raw_replace(std::size_t pos, std::size_t del, std::string_view ins, bool external);
  // Records and applies one edit inside the step being built.
  void edit(Step& step, std::size_t pos, std::size_t del, std::string_view ins);
  void commit_step(Step step);
  void delete_range(std::size_t from, std::size_t to, StepKind kind);
  bool move(Motion motion, bool extend, const EditEnv& env);
  std::size_t vertical_target(long lines, const EditEnv& env);
  void newline();
  // One line's change in a block edit.
  struct LineEdit {
    std::size_t pos = 0;
    std::size_t del = 0;
    std::string_view ins;
  };
  template <class Change>
  void edit_lines(std::size_t first, std::size_t last, Change change);
  void indent_lines(bool outdent);
  void toggle_comment();
  bool copy(const EditEnv& env, bool cut);
  void paste(const EditEnv& env);
  std::size_t clamp_boundary(std::size_t pos) const;
  std::string clean(std::string_view text) const;

  bool m_single_line;
  std::string m_text;
  std::vector<std::size_t> m_starts{0};
  TextSelection m_sel;
  std::optional<double> m_goal_x;
  std::uint64_t m_revision = 0;
  TextSpliceObserver* m_observer = nullptr;
  std::vector<Step> m_undo;
  std::vector<Step> m_redo;
  bool m_group_open = false;
};

// Valid UTF-8 with every malformed byte replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace vorn_ui
