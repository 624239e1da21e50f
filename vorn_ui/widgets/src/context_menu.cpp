/*
 * Runs a floating menu of labelled items with identifiers, keeping an open flag, a hover index, a
 * keyboard focus index and a pending choice. open_anchored() resets those indices and place() puts
 * the panel next to an anchor inside some bounds; draw() widens the panel to fit the longest label
 * and places it again when the width changes. Pointer presses, keys and semantic actions all end
 * in click_item(), which records the choice and closes the menu; the owner reads that choice once
 * through take_chosen().
 */
#include "vorn_ui/context_menu.h"

namespace vorn_ui {

// Adding an item while open places the panel again, since its height counts the items.
ContextMenu& ContextMenu::push(std::string label, std::string id) {
  m_items.push_back(Item{std::move(label), std::move(id)});
  if (m_open) place();
  return *this;
}

ContextMenu& ContextMenu::with_id(std::string id) {
  m_id = std::move(id);
  return *this;
}

void ContextMenu::open_anchored(const Rect& anchor, const Rect& bounds) {
  m_open = true;
  m_anchor = anchor;
  m_bounds = bounds;
  m_hover.reset();
  m_focus.reset();
  // A choice left over from an earlier opening is dropped, so take_chosen() reports only picks
  // made after this call.
  m_chosen.reset();
  place();
}

void ContextMenu::reanchor(const Rect& anchor, const Rect& bounds) {
  // Only an open menu moves; a closed one keeps its old anchor and stays closed.
  if (!m_open) return;
  m_anchor = anchor;
  m_bounds = bounds;
  place();
}

void ContextMenu::close() {
  // m_chosen is kept, so a choice made just before closing can still be taken.
  m_open = false;
  m_hover.reset();
  m_focus.reset();
}

void ContextMenu::place() {
  double w = m_width;
  double h = 2 * kPadding + kItemHeight * static_cast<double>(m_items.size());
  const Rect& a = m_anchor;
  const Rect& b = m_bounds;
  // Under the anchor's left edge; centred under an anchor much wider than the menu (a splitter).
  double x = a.width() > 2 * w ? a.center().x - w / 2 : a.x0;
  double y = a.y1 + 4;
  // No room below: flip above the anchor with the same 4 px gap.
  if (y + h > b.y1) y = a.y0 - 4 - h;
  // If the flipped panel also leaves the top, it is pinned to the bottom of the bounds, or to
  // their top when it is taller than they are.
  if (y < b.y0) y = std::max(b.y0, b.y1 - h);
  // The right edge is clamped first and the left edge second, so a menu wider than the bounds
  // starts at their left edge.
  x = std::max(b.x0, std::min(x, b.x1 - w));
  m_rect = {x, y, x + w, y + h};
}

void ContextMenu::focus_first_action() {
  // With no items, focus stays empty.
  if (!m_items.empty()) m_focus = 0;
}

void ContextMenu::click_item(size_t index) {
  // An index past the end is ignored; a valid one is recorded and closes the menu.
  if (index >= m_items.size()) return;
  m_chosen = index;
  close();
}

std::optional<size_t> ContextMenu::take_chosen() {
  // The choice is reported at most once; later calls return nothing until another item is clicked.
  auto c = m_chosen;
  m_chosen.reset();
  return c;
}

Rect ContextMenu::item_rect(size_t index) const {
  // A closed menu reports an empty rect for every item.
  if (!m_open || index >= m_items.size()) return {};
  double top = m_rect.y0 + kPadding + kItemHeight * static_cast<double>(index);
  return {m_rect.x0 + kPadding, top, m_rect.x1 - kPadding, top + kItemHeight};
}

std::optional<size_t> ContextMenu::item_at(Point p) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (item_rect(i).contains(p)) return i;
  return std::nullopt;
}

NodeId ContextMenu::build_layout(LayoutTree& tree, UiContext& ctx) {
  LayoutStyle style;
  // The leaf takes its width and height from the rect that place() last computed.
  style.absolute = true;
  style.width = m_rect.width();
  style.height = m_rect.height();
  return tree.leaf(style);
}

void ContextMenu::draw(DrawContext& ctx) {
  if (!m_open) return;
  double widest = 0;
  for (const auto& item : m_items)
    widest = std::max(widest, ctx.text.measure(item.label, kLabelPx).width);
  // Width fits the widest label plus padding on both sides and 32 px more, never below kMinWidth;
  // a change places the panel again, so the wider menu still stays inside the bounds.
  double w = std::max(kMinWidth, widest + 2 * kPadding + 32);
  if (w != m_width) {
    m_width = w;
    place();
  }
  const Theme& theme = ctx.theme;
  // A soft shadow under the panel so it reads as floating.
  ctx.scene.fill_rounded_rect(m_rect.translated(0, 2).inset(-1), 9, Color::black().with_alpha(24));
  double r = clamp_radius(m_rect, 8);
  ctx.scene.fill_rounded_rect(m_rect, r, chrome::shell::panel_ground(theme));
  surface::edge_outline(ctx.scene, m_rect, r, chrome::shell::panel_border(theme));
  for (size_t i = 0; i < m_items.size(); ++i) {
    Rect ir = item_rect(i);
    // Keyboard focus wins over hover when both fall on the same item.
    if (m_focus == i)
      ctx.scene.fill_rounded_rect(ir, clamp_radius(ir, 5), theme.colors.accent5.with_alpha(60));
    else if (m_hover == i)
      ctx.scene.fill_rounded_rect(ir, clamp_radius(ir, 5), theme.colors.foreground.with_alpha(18));
    ctx.text.draw_text_centered_v(ctx.scene, ir, 12, m_items[i].label,
                                  TextStyle{kLabelPx, theme.colors.text, FontFamily::Sans, false});
  }
}

void ContextMenu::handle_event(EventContext& ctx, const Event& event) {
  if (!m_open) return;
  size_t n = m_items.size();
  if (auto* m = std::get_if<PointerMove>(&event)) {
    // Hover is updated on every move and becomes empty off the items, but only moves over the
    // panel are consumed.
    auto h = item_at(m->pos);
    if (h != m_hover) ctx.request_redraw();
    m_hover = h;
    if (m_rect.contains(m->pos)) ctx.consume();
  } else if (std::get_if<PointerLeave>(&event)) {
    if (m_hover) ctx.request_redraw();
    m_hover.reset();
  } else if (auto* p = std::get_if<PointerPress>(&event)) {
    ctx.request_redraw();
    if (!m_rect.contains(p->pos)) {
      close();  // the press still reaches whatever lies under it
      return;
    }
    // Every press inside the panel is consumed, even on the padding or with other buttons, so it
    // never reaches the content below.
    ctx.consume();
    if (p->button == PointerButton::Primary)
      if (auto i = item_at(p->pos)) click_item(*i);
  } else if (auto* r = std::get_if<PointerRelease>(&event)) {
    if (m_rect.contains(r->pos)) ctx.consume();
  } else if (auto* w = std::get_if<Wheel>(&event)) {
    if (m_rect.contains(w->pos)) ctx.consume();
  } else if (auto* k = std::get_if<KeyPress>(&event)) {
    // Keys with Command or Alt, and every key when the menu is empty, pass through unconsumed.
    if (k->modifiers.command() || k->modifiers.alt || n == 0) return;
    auto step = [&](int d) {
      // With nothing focused, a forward step starts at the first item and a backward step at the
      // last.
      if (!m_focus)
        m_focus = d > 0 ? 0 : n - 1;
      else
        m_focus = (*m_focus + (d > 0 ? 1 : n - 1)) % n;
    };
    switch (k->key) {
      case Key::Down:
        step(1);
        break;
      case Key::Up:
        step(-1);
        break;
      case Key::Tab:
        step(k->modifiers.shift ? -1 : 1);
        break;
      case Key::Backtab:
        step(-1);
        break;
      case Key::Home:
        m_focus = 0;
        break;
      case Key::End:
        m_focus = n - 1;
        break;
      case Key::Enter:
      case Key::Space:
        if (m_focus) click_item(*m_focus);
        break;
      case Key::Escape:
        close();
        break;
      default:
        // Unhandled keys return before they are consumed, so they reach other widgets.
        return;
    }
    ctx.consume();
    ctx.request_redraw();
  } else if (auto* f = std::get_if<WindowFocus>(&event)) {
    // Losing window focus closes the menu without choosing anything.
    if (!f->gained) {
      close();
      ctx.request_redraw();
    }
  }
}

std::optional<AccessNode> ContextMenu::accessibility() const {
  // A closed menu exposes no node at all.
  if (!m_open) return std::nullopt;
  AccessNode menu = AccessNode(AccessRole::Menu, "").with_id(m_id).with_bounds(m_rect);
  for (size_t i = 0; i < m_items.size(); ++i) {
    AccessNode item = AccessNode(AccessRole::MenuItem, m_items[i].label)
                          .with_id(m_items[i].id)
                          .with_bounds(item_rect(i));
    item.focusable = true;
    item.focused = m_focus == i;
    menu.push_child(std::move(item));
  }
  return menu;
}

bool ContextMenu::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                          UiContext& ctx) {
  // An empty identifier matches nothing, so items with empty ids cannot be driven this way.
  if (id.empty()) return false;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].id != id) continue;
    // Activate works whether or not the menu is open, Focus works only while it is open, and any
    // other kind is refused with false.
    if (action.kind == ActionKind::Activate) {
      click_item(i);
    } else if (action.kind == ActionKind::Focus && m_open) {
      m_focus = i;
    } else {
      return false;
    }
    ctx.request_redraw();
    return true;
  }
  return false;
}

std::optional<CursorShape> ContextMenu::cursor_shape(Point pos) const {
  // The pointer cursor shows only over an item of an open menu, not over its padding.
  if (m_open && item_at(pos)) return CursorShape::Pointer;
  return std::nullopt;
}

}  // namespace vorn_ui
