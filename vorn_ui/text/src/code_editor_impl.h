#pragma once
// Inside CodeEditor: shared by code_editor.cpp (state, binding, input) and
// code_editor_draw.cpp.
#include <optional>
#include <string>
#include <vector>

#include "text_line_geometry.h"
#include "vorn_ui/code_editor.h"

namespace vorn_ui {

struct CodeEditor::Impl final : TextSpliceObserver {
  Impl() { core.set_observer(this); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  TextEditCore core{false};
  std::shared_ptr<TextObject> bound;
  std::uint64_t seen_version = 0;
  bool resync = false;  // the bound text may differ from ours: re-read on the next pull

  Language language = Language::Plain;
  std::string id;
  std::string label;
  double px = CodeEditor::kDefaultFontSize;

  Rect rect;
  Point scroll;
  bool focused = false;
  bool window_active = true;
  bool dirty = true;
  std::string preedit;
  std::size_t preedit_cursor = 0;
  CaretBlink blink;

  enum class Drag { None, Chars, Words, Lines };
  Drag drag = Drag::None;
  TextSelection drag_origin;
  Point drag_pos;     // last pointer position of the drag
  double gutter = 0;  // width at the last draw, for the const frame query

  // Start state of every line; lines [0, states_valid) are known. Lines after
  // changed_until kept their text, so re-lexing stops once a state matches again.
  std::vector<LexState> states{LexState::Normal};
  std::size_t states_valid = 1;
  std::size_t changed_until = 0;

  // Kept from the last layout-aware call for the const queries (input method).
  Rect caret_rect;

  struct Restore {
    std::size_t caret = 0;
    std::size_t anchor = 0;
    Point scroll;
  };
  std::optional<Restore> restore;

  double line_height() const { return px * CodeEditor::kLineFactor; }
  void on_splice(const TextSplice& s) override;
  void reset_caches();
  LexState state_at(std::size_t line);
  void spans_of(std::size_t line, std::vector<HighlightSpan>& out);
  std::optional<std::pair<std::size_t, std::size_t>> bracket_pair();

  // Layout helpers; `g` measures the monospace face at this size.
  double gutter_width(const LineGeometry& g) const;
  double text_x0(const LineGeometry& g) const {
    return rect.x0 + gutter_width(g) + CodeEditor::kPadX;
  }
  double lines_top() const { return rect.y0 + CodeEditor::kPadY - scroll.y; }
  double viewport_height() const { return std::max(0.0, rect.height() - 2 * CodeEditor::kPadY); }
  double viewport_width(const LineGeometry& g) const {
    return std::max(0.0, rect.x1 - text_x0(g) - CodeEditor::kPadX);
  }
  std::size_t page_lines() const;
  std::size_t offset_at(const LineGeometry& g, Point pos) const;
  Rect caret_rect_at(const LineGeometry& g, std::size_t offset) const;
  void clamp_scroll(const LineGeometry& g);
  void reveal_caret(const LineGeometry& g);
  void apply_restore();
  // Extends the drag's selection to the character, word or line at `pos`.
  void drag_to(const LineGeometry& g, Point pos);
  // How far the dragging pointer is beyond the text area (negative: above or left), per axis.
  Point drag_overshoot(const LineGeometry& g) const;
  void mark(UiContext& ctx);
};

}  // namespace vorn_ui
