#pragma once
// Inside CodeEditor: shared by code_editor.cpp (state, binding, input) and
// code_editor_draw.cpp.
#include <optional>
#include <string>
#include <vector>

#include "text_field.h"
#include "vorn_ui/code_editor.h"

namespace vorn_ui {

struct CodeEditor::Impl final : TextField, TextSpliceObserver {
  Impl() : TextField(false, CodeEditor::kDefaultFontSize) { core.set_observer(this); }

  std::shared_ptr<TextObject> bound;
  std::uint64_t seen_version = 0;
  bool resync = false;  // the bound text may differ from ours: re-read on the next pull

  Language language = Language::Plain;
  Point scroll;
  double gutter = 0;  // width at the last draw, for the const frame query

  // Start state of every line; lines [0, states_valid) are known. Lines after
  // changed_until kept their text, so re-lexing stops once a state matches again.
  std::vector<LexState> states{LexState::Normal};
  std::size_t states_valid = 1;
  std::size_t changed_until = 0;

  struct Restore {
    std::size_t caret = 0;
    std::size_t anchor = 0;
    Point scroll;
  };
  std::optional<Restore> restore;

  double line_height() const { return px * CodeEditor::kLineFactor; }
  void on_splice(const TextSplice& s) override;
  // Reloads from the bound text when someone else changed it; true when ours changed.
  bool pull();
  bool perform_key(std::string_view name, UiContext& ctx) override;
  void set_value(std::string_view text) override;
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
  std::size_t offset_at(const LineGeometry& g, Point pos) const override;
  Rect caret_rect_at(const LineGeometry& g, std::size_t offset) const;
  void clamp_scroll(const LineGeometry& g);
  void reveal_caret(const LineGeometry& g);
  void apply_restore();
  // How far the dragging pointer is beyond the text area (negative: above or left), per axis.
  Point drag_overshoot(const LineGeometry& g) const;
};

}  // namespace vorn_ui
