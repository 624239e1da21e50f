#pragma once
// CodeEditor: the multi-line code editor (SQL highlighting, line numbers, undo,
// clipboard, input methods). It edits a TextObject: local edits reach it as
// minimal splices at once; pull() shows what others changed there, keeping the
// caret on the same character.
//
//   auto editor = CodeEditor::local().with_language(Language::Sql).with_id("sql-editor");
//   editor.bind_text(document, text_obj);   // every frame; cheap when unchanged
//   editor.pull();
//   editor.set_rect(r);
//   editor.draw_embedded(ctx);              // in the caller's paint order
//
// Keys: the actions listed in text_edit_core.h; a semantic action on
// "vorn.key-action:" + name runs one (e.g. "vorn.key-action:select-all").
// The font is monospace, 13.5 px by default; a line is 1.25 × the font size.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/doc.h"
#include "vorn_ui/sql_highlight.h"
#include "vorn_ui/text_edit_core.h"
#include "vorn_ui/text_object.h"
#include "vorn_ui/widget.h"

namespace vorn_ui {

enum class Language : std::uint8_t { Plain, Sql };

// Prefix of the semantic-action identifiers that run a key action by name.
inline constexpr std::string_view kKeyActionPrefix = "vorn.key-action:";

class CodeEditor final : public Widget {
 public:
  static constexpr double kDefaultFontSize = 13.5;
  static constexpr double kLineFactor = 1.25;
  static constexpr double kPadY = 8;  // above the first and below the last line
  static constexpr double kPadX = 6;  // between the gutter and the text

  // An editor on a text of its own (in memory) until bind_text.
  static CodeEditor local(std::string_view initial = {});
  CodeEditor();
  ~CodeEditor() override;
  CodeEditor(CodeEditor&&) noexcept;
  CodeEditor& operator=(CodeEditor&&) noexcept;

  CodeEditor with_language(Language language) &&;
  CodeEditor with_id(std::string id) &&;
  CodeEditor with_font_size(double px) &&;
  // The accessibility label (empty by default).
  CodeEditor with_label(std::string label) &&;

  const std::string& id() const;
  Language language() const;
  double font_size() const;
  double line_height() const;  // font size × 1.25

  // ---- the text and its binding ----
  // Binds to `text`; rebinding to the same object is a no-op, a different one
  // loads its contents (undo history starts afresh).
  void bind_text(std::shared_ptr<TextObject> text);
  // Binds to a text object of the persistent document (which must outlive the
  // binding).
  void bind_text(doc::Document& document, doc::ObjId text);
  const std::shared_ptr<TextObject>& bound_text() const;
  // Reloads from the bound text when someone else changed it. True when the
  // editor's text changed.
  bool pull();
  // True once after anything shown changed (text, caret, selection, scroll).
  bool take_dirty();

  const std::string& text() const;
  // Replaces the whole text as a user edit (undoable, sent as one minimal
  // splice).
  void set_text(std::string_view text);
  const TextSelection& selection() const;
  void set_selection(std::size_t anchor, std::size_t caret);
  const TextEditCore& core() const;
  bool undo();
  bool redo();

  // ---- geometry ----
  void set_rect(const Rect& rect);
  const Rect& rect() const;
  // Height of all lines (without the padding).
  double content_height() const;
  Point scroll() const;
  void set_scroll(Point scroll);
  // The text's left edge inside the rectangle (after the line-number gutter).
  double text_left(const TextRenderer& text) const;
  // Byte offset under a window point (nearest character boundary).
  std::size_t offset_at(const TextRenderer& text, Point pos) const;
  // Caret rectangle in window coordinates for an offset.
  Rect caret_rect_at(const TextRenderer& text, std::size_t offset) const;

  // Runs a key action by name (see text_edit_core.h); false when unknown.
  bool perform_key_action(std::string_view name, UiContext& ctx);
  // Highlight spans of one line (empty for Language::Plain).
  std::vector<HighlightSpan> line_spans(std::size_t line);
  // Input-method composition in progress (empty when none).
  const std::string& preedit() const;
  bool focused() const;

  // ---- Widget ----
  Size measure(UiContext& ctx, Size available) override;
  void apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                    UiContext& ctx) override;
  void draw(DrawContext& ctx) override;
  // Paints into the caller's scene, in the caller's order (same as draw).
  void draw_embedded(DrawContext& ctx);
  void handle_event(EventContext& ctx, const Event& event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_action(const SemanticAction& action, UiContext& ctx) override;
  bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                               UiContext& ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  std::optional<Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<TextReview> text_review() const override;
  // "caret anchor scroll-x scroll-y", offsets in bytes.
  std::optional<std::string> get_state() const override;
  void set_state(std::string_view state) override;
  std::optional<Instant> wake_at() const override;
  // True while a selection is dragged past an edge (the view keeps scrolling).
  bool needs_frame(Instant now) const override;
  bool has_keyboard_focus() const override;
  bool has_pointer_capture() const override;
  void set_focused(bool focused) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> m;
};

}  // namespace vorn_ui
