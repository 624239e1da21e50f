#pragma once
// What the two text widgets (CodeEditor, TextInput) share around their editing core: focus and
// the caret's blink, clicks counted into character, word and line selections and their drags,
// middle-click paste and the primary selection, input-method text, and the answers to
// accessibility, semantic actions and frame queries. Each widget's Impl derives from it and
// supplies where a point falls in its text, how a key action runs and how a value is set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_line_geometry.h"
#include "vorn_ui/text_edit_core.h"
#include "vorn_ui/widget.h"

namespace vorn_ui {

// What a pointer drag extends the selection by, after a single, double or triple click.
enum class DragUnit : std::uint8_t { None, Chars, Words, Lines };

// Which semantic key actions ("vorn.key-action:" + name) a field answers.
enum class KeyActionGate : std::uint8_t { Always, WhileFocused };

// What one event did, beyond the text the core holds.
struct FieldEventOutcome {
  bool edited = false;        // text, selection or composition changed
  bool reveal = false;        // a key, typing or a drag moved the caret: keep it in view
  bool changed_view = false;  // anything to redraw (includes `edited`)
};

struct TextField {
  TextField(bool single_line, double font_size) : core(single_line), px(font_size) {}
  virtual ~TextField() = default;
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;

  TextEditCore core;
  std::string id;
  std::string label;
  double px;
  Rect rect;
  bool focused = false;
  bool window_active = true;
  bool dirty = true;
  bool copy_blocked = false;  // password entries: nothing leaves by copy or primary selection
  std::string preedit;
  std::size_t preedit_cursor = 0;
  CaretBlink blink;
  Rect caret_rect;  // kept from the last layout-aware call, for the input method

  DragUnit drag = DragUnit::None;
  TextSelection drag_origin;  // the word or line the drag started on
  Point drag_pos;             // last pointer position of the drag

  // ---- what each widget supplies ----
  // Byte offset under a window point (nearest character boundary).
  virtual std::size_t offset_at(const LineGeometry& g, Point pos) const = 0;
  // Runs a key action by name; false when unknown or refused.
  virtual bool perform_key(std::string_view name, UiContext& ctx) = 0;
  // Replaces the whole text, as a semantic "set value" does.
  virtual void set_value(std::string_view text) = 0;
  // Extra work on losing focus (after the shared part).
  virtual void on_focus_lost() {}

  EditEnv edit_env(Clipboard* clipboard, const LineMetrics* metrics, std::size_t page_lines) const {
    return {clipboard, metrics, page_lines, !copy_blocked};
  }
  void mark(UiContext& ctx);
  void set_focused(bool focused);
  // Extends the drag's selection to the character, word or line at `pos`.
  void drag_to(const LineGeometry& g, Point pos);

  // Pointer (a press, a drag, a release), key and input-method events and the window's focus.
  // The widget handles what is its own (wheel, hover) and then reveals and redraws as the
  // outcome says.
  FieldEventOutcome handle_event(EventContext& ctx, const Event& event, const LineGeometry& g,
                                 const EditEnv& env);

  // ---- the Widget answers both widgets give alike ----
  AccessNode access_node(AccessRole role, std::string value) const;
  bool perform_action(const SemanticAction& action, UiContext& ctx);
  bool perform_semantic_action(std::string_view id, const SemanticAction& action, UiContext& ctx,
                               KeyActionGate gate);
  std::optional<CursorShape> cursor_shape(Point pos) const;
  std::optional<Rect> ime_cursor_rect() const;
  std::optional<Instant> wake_at() const;

 private:
  bool press(EventContext& ctx, const PointerPress& press, const LineGeometry& g);
  // Offers the selection to other programs as the primary selection (X11), unless blocked.
  void offer_primary(Clipboard* clipboard) const;
};

}  // namespace vorn_ui
