#pragma once
// TextInput: a single-line text field with the editor's caret, selection,
// word jumps, clipboard, undo and input-method behaviour (one TextEditCore).
// Its owner places it (apply_layout_external), routes events to it while it
// has focus and tells it when focus changes.
//
// Password entries use two settings: with_masked_echo shows a bullet per
// character (and keeps the text out of accessibility and input-method
// queries), with_copy_blocked refuses copy, cut and the primary selection.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vorn_ui/text_edit_core.h"
#include "vorn_ui/widget.h"

namespace vorn_ui {

class TextInput final : public Widget {
 public:
  static constexpr double kDefaultFontSize = 13;
  static constexpr double kLineFactor = 1.25;

  static TextInput local();
  TextInput();
  ~TextInput() override;
  TextInput(TextInput&&) noexcept;
  TextInput& operator=(TextInput&&) noexcept;

  TextInput with_id(std::string id) &&;
  TextInput with_initial_value(std::string_view text) &&;
  TextInput with_masked_echo(bool masked = true) &&;
  TextInput with_copy_blocked(bool blocked = true) &&;
  TextInput with_font_size(double px) &&;
  TextInput with_label(std::string label) &&;  // accessibility label

  const std::string& id() const;
  bool masked() const;
  bool copy_blocked() const;

  const std::string& text() const;
  // Replaces the text (not undoable; caret at the end).
  void set_text(std::string_view text);
  const TextSelection& selection() const;
  void set_selection(std::size_t anchor, std::size_t caret);
  const TextEditCore& core() const;
  // What is shown: the text, or one bullet per character when masked.
  std::string display_text() const;
  // Height of its one line (font size × 1.25).
  double content_height() const;
  double font_size() const;

  // The rectangle the text lives in (the owner draws any frame around it).
  void apply_layout_external(const Rect& rect);
  const Rect& rect() const;
  double scroll_x() const;
  bool focused() const;
  bool hovered() const;
  // Runs a key action by name (text_edit_core.h); false when unknown or refused.
  bool perform_key_action(std::string_view name, UiContext& ctx);
  // True once after anything shown changed.
  bool take_dirty();
  const std::string& preedit() const;

  // ---- Widget ----
  Size measure(UiContext& ctx, Size available) override;
  void apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                    UiContext& ctx) override;
  void draw(DrawContext& ctx) override;
  void handle_event(EventContext& ctx, const Event& event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_action(const SemanticAction& action, UiContext& ctx) override;
  // Answers "vorn.key-action:" + name while focused, and its own identifier.
  bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                               UiContext& ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  std::optional<Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<TextReview> text_review() const override;
  std::optional<Instant> wake_at() const override;
  bool has_keyboard_focus() const override;
  bool has_pointer_capture() const override;
  // Gaining focus shows the caret at once; losing it drops the selection and
  // scrolls back to the start.
  void set_focused(bool focused) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> m;
};

}  // namespace vorn_ui
