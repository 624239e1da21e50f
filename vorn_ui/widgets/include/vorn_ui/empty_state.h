#pragma once
// A centred placeholder for a view with nothing to show: icon, title, description and one action
// button. The button is reached by pointer, by keyboard (Tab focuses it, Enter or Space activates)
// and by semantic action on its identifier; the owner asks take_activated() after each event or
// action.
#include <string>

#include "vorn_ui/icon.h"
#include "vorn_ui/widget.h"

namespace vorn_ui {

class EmptyState final : public Widget {
 public:
  EmptyState(std::string title, std::string description);
  EmptyState &with_action(std::string label, std::string id);
  EmptyState &with_icon(Icon icon);

  // Lays out into `area` directly (owners that do their own layout).
  void set_rect(const Rect &area, const TextRenderer &text);
  const Rect &rect() const { return m_area; }
  const Rect &button_rect() const { return m_button; }
  // True once after the action button fired.
  bool take_activated();
  bool button_focused() const { return m_focused; }

  NodeId build_layout(LayoutTree &tree, UiContext &ctx) override;
  Size measure(UiContext &ctx, Size available) override;
  void apply_layout(const LayoutTree &tree, NodeId node, Point parent_origin,
                    UiContext &ctx) override;
  void draw(DrawContext &ctx) override;
  void handle_event(EventContext &ctx, const Event &event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_action(const SemanticAction &action, UiContext &ctx) override;
  bool perform_semantic_action(std::string_view id, const SemanticAction &action,
                               UiContext &ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  bool has_keyboard_focus() const override { return m_focused; }

  static constexpr double kTitlePx = 17;
  static constexpr double kDescriptionPx = 13;
  static constexpr double kButtonPx = 13;

 private:
  void relayout(const TextRenderer &text);

  std::string m_title;
  std::string m_description;
  std::string m_action_label;
  std::string m_action_id;
  Icon m_icon = Icon::Info;
  Rect m_area;
  Rect m_icon_box;
  Point m_title_at;
  std::vector<std::pair<std::string, Point>> m_description_lines;
  Rect m_button;
  bool m_hovered = false;
  bool m_pressed = false;
  bool m_focused = false;
  bool m_activated = false;
};

}  // namespace vorn_ui
