#pragma once
// A small popup menu anchored to a rectangle. Items are added with push(); the owner opens it,
// routes events to it while open, and asks take_chosen() afterwards. Keyboard: Up/Down (and
// Tab/Shift+Tab) move, Home/End jump, Enter/Space choose, Escape closes. Pointer: hover highlights,
// a primary press on an item chooses it, a press outside closes the menu without consuming the
// press.
#include <optional>
#include <string>
#include <vector>

#include "vorn_ui/widget.h"

namespace vorn_ui {

class ContextMenu final : public Widget {
 public:
  static constexpr double kItemHeight = 28;
  static constexpr double kPadding = 6;
  static constexpr double kMinWidth = 200;
  static constexpr double kLabelPx = 12.5;

  // Adds an item; `id` becomes its element identifier (accessibility, semantic actions).
  ContextMenu &push(std::string label, std::string id = {});
  size_t item_count() const { return m_items.size(); }
  const std::string &item_label(size_t index) const { return m_items.at(index).label; }
  void set_item_id(size_t index, std::string id) { m_items.at(index).id = std::move(id); }
  // Identifier of the menu itself.
  ContextMenu &with_id(std::string id);

  // Opens below `anchor` (above when there is no room below), kept inside `bounds`.
  void open_anchored(const Rect &anchor, const Rect &bounds);
  // Moves an open menu to a new anchor (after a layout change); no-op when closed.
  void reanchor(const Rect &anchor, const Rect &bounds);
  void close();
  bool is_open() const { return m_open; }
  void focus_first_action();
  std::optional<size_t> focused_item() const { return m_focus; }
  // Chooses an item as a press on it would: records it and closes.
  void click_item(size_t index);
  // The item chosen since the last call, once.
  std::optional<size_t> take_chosen();
  // Item geometry of the open menu (empty rectangle when closed or out of range).
  Rect item_rect(size_t index) const;
  Rect menu_rect() const { return m_rect; }

  NodeId build_layout(LayoutTree &tree, UiContext &ctx) override;
  void draw(DrawContext &ctx) override;
  void handle_event(EventContext &ctx, const Event &event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view id, const SemanticAction &action,
                               UiContext &ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  bool has_keyboard_focus() const override { return m_open; }

 private:
  struct Item {
    std::string label;
    std::string id;
  };
  void place();
  std::optional<size_t> item_at(Point p) const;

  std::vector<Item> m_items;
  std::string m_id;
  bool m_open = false;
  Rect m_anchor;
  Rect m_bounds;
  Rect m_rect;
  double m_width = kMinWidth;
  std::optional<size_t> m_focus;
  std::optional<size_t> m_hover;
  std::optional<size_t> m_chosen;
};

}  // namespace vorn_ui
