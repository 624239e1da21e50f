/*
 * GalleryRoot keeps its geometry as rectangles that place fills and that draw, hit,
 * route_text_event and accessibility read. Beside these it holds the navigator, bubble, status and
 * task state that frame_update advances. It owns its child widgets as members and exposes them
 * through children().
 */
#pragma once
// The widget gallery: every framework widget in one window, for eyes, screenshots and the
// automation tests.
#include <optional>
#include <string>

#include "vorn_ui/button.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/context_menu.h"
#include "vorn_ui/empty_state.h"
#include "vorn_ui/flap_state.h"
#include "vorn_ui/status_bubble.h"
#include "vorn_ui/text_input.h"
#include "vorn_ui/widget.h"

namespace gallery {

using namespace vorn_ui;

class GalleryRoot final : public Widget {
 public:
  GalleryRoot();

  void frame_update(FrameContext& ctx) override;
  // The root takes all of the space it is offered.
  Size measure(UiContext& ctx, Size available) override { return available; }
  void apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                    UiContext& ctx) override;
  void draw(DrawContext& ctx) override;
  void handle_event(EventContext& ctx, const Event& event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                               UiContext& ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  std::vector<Widget*> children() override;
  std::vector<const Widget*> children() const override;
  bool needs_frame(Instant now) const override;
  // True from a Run task press until frame_update passes the deadline.
  bool has_work_in_flight() const override { return m_work_until.has_value(); }
  // The text widgets take keys and input-method text while one of them has focus.
  std::optional<Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<TextReview> text_review() const override;
  bool has_keyboard_focus() const override { return focused_text() != nullptr; }

  // Sets the status text (the bubble pokes on the next frame).
  void set_status(std::string text) { m_status = std::move(text); }
  const std::string& status() const { return m_status; }

 private:
  // None means the point or id matches no button.
  enum class Target { None, Neutral, Primary, Destructive, Toggle, MenuButton, Work };
  Target hit(Point p) const;
  void activate(Target t, Instant now);
  void toggle_flap();
  void place(const TextRenderer& text);
  void draw_section(DrawContext& ctx, double x, double y, const char* caption);
  void draw_header(DrawContext& ctx);
  void draw_navigator(DrawContext& ctx);
  void draw_buttons(DrawContext& ctx, double x);
  double draw_text_samples(DrawContext& ctx, double x, double y);
  void draw_icons(DrawContext& ctx, double x, double y);
  void draw_status_bubble(DrawContext& ctx);
  // Text widgets: focus follows primary presses; the focused one gets every other event.
  const Widget* focused_text() const;
  bool route_text_event(EventContext& ctx, const Event& event);
  void draw_text_widgets(DrawContext& ctx);

  Rect m_window;
  Rect m_main;
  Rect m_neutral, m_primary, m_destructive, m_toggle, m_menu_button, m_work, m_empty_area;
  Point m_pointer{-1, -1};
  FlapState m_flap;
  // 1 means shown, 0 hidden; the navigator animates toward this value.
  float m_flap_target = 1.0f;
  // Time of the last frame_update; empty until the first one, which makes the first dt 0.
  std::optional<Instant> m_flap_step;
  StatusBubble m_bubble;
  // The status last handed to the bubble; empty at first, so the first frame always pokes it.
  std::optional<std::string> m_bubble_text;
  std::string m_status = "Ready";
  EmptyState m_empty;
  ContextMenu m_menu;
  int m_value = 0;
  // Deadline of the running task; present only while it runs.
  std::optional<Instant> m_work_until;
  // Set by place, so draw can lay itself out when no layout has run yet.
  bool m_layout_done = false;
  CodeEditor m_editor;
  TextInput m_name;
  TextInput m_password;
  // Filled by place and used both to route pointer input and to draw the fields.
  Rect m_editor_area, m_name_area, m_password_area;
};

}  // namespace gallery
