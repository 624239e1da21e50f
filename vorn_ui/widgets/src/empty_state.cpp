/*
 * Lays out and runs an empty-state placeholder. relayout() stacks the icon, the bold title, the
 * wrapped description and an optional button into one block, centred across the area and down it,
 * and stores every position so that draw(), hit tests and accessibility read them without
 * measuring again. Events keep hover, press and focus flags. A release over a pressed button,
 * Enter or Space while focused, or an Activate action sets m_activated, which the owner collects
 * with take_activated(). An empty action label means no button: m_button stays empty and semantic
 * actions are refused.
 */
#include "vorn_ui/empty_state.h"

#include "vorn_ui/button.h"

namespace vorn_ui {

namespace {
// The side of the square icon box; the icon is drawn 6 px inside it and the halo 6 px outside it.
constexpr double kIconSide = 44;
constexpr double kMaxTextWidth = 420;

// Greedy word wrap at spaces; a word wider than the line stays on a line of its own.
std::vector<std::string> wrap(const TextRenderer& text, const std::string& s, double px,
                              double width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < s.size()) {
    // Every space ends a word, so two spaces in a row give an empty word, and the extra space is
    // kept in the line.
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    std::string word = s.substr(i, j - i);
    std::string candidate = line.empty() ? word : line + " " + word;
    // The first word of a line is taken without measuring, which is how a word wider than the line
    // gets a line of its own.
    if (!line.empty() && text.measure(candidate, px).width > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    // j + 1 skips the space; after the last word it passes the end and ends the loop.
    i = j + 1;
  }
  // An empty description gives no lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}
}  // namespace

EmptyState::EmptyState(std::string title, std::string description)
    : m_title(std::move(title)), m_description(std::move(description)) {}

EmptyState& EmptyState::with_action(std::string label, std::string id) {
  m_action_label = std::move(label);
  m_action_id = std::move(id);
  return *this;
}

EmptyState& EmptyState::with_icon(Icon icon) {
  m_icon = icon;
  return *this;
}

bool EmptyState::take_activated() {
  bool a = m_activated;
  m_activated = false;
  return a;
}

void EmptyState::set_rect(const Rect& area, const TextRenderer& text) {
  m_area = area;
  relayout(text);
}

void EmptyState::relayout(const TextRenderer& text) {
  const Rect& a = m_area;
  // Wrap width is the area less 24 px on each side, capped at kMaxTextWidth and never below 40: an
  // 800 px area wraps at 420, a 60 px one at 40.
  double text_w = std::max(40.0, std::min(kMaxTextWidth, a.width() - 48));
  Size title = text.measure(m_title, kTitlePx, FontFamily::Sans, true);
  std::vector<std::string> lines = wrap(text, m_description, kDescriptionPx, text_w);
  // One line height serves every description line, measured on a sample with an ascender and a
  // descender so the lines are spaced alike.
  double line_h = text.measure("Ag", kDescriptionPx).height;
  Size label = text.measure(m_action_label, kButtonPx);
  // The button is at least 32 × 120; past that it is the label plus 8 px above and below and 18 px
  // on each side.
  double button_h = std::max(32.0, label.height + 16);
  double button_w = std::max(120.0, label.width + 36);
  bool has_button = !m_action_label.empty();

  // Height of the block: icon, 16 gap, title, 8 gap, the description lines, then a 20 gap and the
  // button if there is one.
  double total = kIconSide + 16 + title.height + 8 + line_h * static_cast<double>(lines.size()) +
                 (has_button ? 20 + button_h : 0);
  double cx = a.center().x;
  // When the block is taller than the area it starts at the top edge instead of going above it.
  double y = a.y0 + std::max(0.0, (a.height() - total) * 0.5);
  m_icon_box = {cx - kIconSide / 2, y, cx + kIconSide / 2, y + kIconSide};
  y += kIconSide + 16;
  // Each text item is centred on cx by its own measured width.
  m_title_at = {cx - title.width / 2, y};
  y += title.height + 8;
  m_description_lines.clear();
  for (auto& l : lines) {
    double w = text.measure(l, kDescriptionPx).width;
    m_description_lines.emplace_back(std::move(l), Point{cx - w / 2, y});
    y += line_h;
  }
  // Without a label the button rect stays empty, which draw(), handle_event() and cursor_shape()
  // read as no button.
  m_button =
      has_button ? Rect{cx - button_w / 2, y + 20, cx + button_w / 2, y + 20 + button_h} : Rect{};
}

NodeId EmptyState::build_layout(LayoutTree& tree, UiContext& ctx) {
  LayoutStyle style;
  style.flex_grow = 1;
  // The leaf grows into the parent's free space; the measure callback only gives a preferred size.
  return tree.leaf(style, [this, &ctx](Size available) { return measure(ctx, available); });
}

Size EmptyState::measure(UiContext& ctx, Size available) {
  Size title = ctx.text.measure(m_title, kTitlePx, FontFamily::Sans, true);
  // Preferred width is the available width capped at kMaxTextWidth but never narrower than the
  // title; the height is a fixed 200.
  return {std::max(title.width, std::min(kMaxTextWidth, available.width)), 200};
}

void EmptyState::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                              UiContext& ctx) {
  // Positions are worked out again from the computed rect on every layout pass.
  set_rect(tree.rect(node, parent_origin), ctx.text);
}

void EmptyState::draw(DrawContext& ctx) {
  const Colors& c = ctx.theme.colors;
  Rect halo = m_icon_box.inset(-6);
  ctx.scene.fill_circle(halo.center(), halo.width() / 2, c.foreground.with_alpha(12));
  draw_icon(ctx.scene, m_icon, m_icon_box.inset(6), c.text_secondary);
  ctx.text.draw_text(ctx.scene, m_title_at, m_title,
                     TextStyle{kTitlePx, c.text, FontFamily::Sans, true});
  for (const auto& [line, at] : m_description_lines)
    ctx.text.draw_text(ctx.scene, at, line, kDescriptionPx, c.text_secondary);
  if (!m_button.is_empty()) {
    ButtonLook look;
    look.hovered = m_hovered;
    look.pressed = m_pressed;
    look.focused = m_focused;
    look.label_px = kButtonPx;
    Button::paint(ctx.scene, ctx.text, ctx.theme, m_button, m_action_label, ButtonStyle::Primary,
                  look);
  }
}

void EmptyState::handle_event(EventContext& ctx, const Event& event) {
  bool has_button = !m_button.is_empty();
  if (auto* m = std::get_if<PointerMove>(&event)) {
    bool h = has_button && m_button.contains(m->pos);
    if (h != m_hovered) ctx.request_redraw();
    m_hovered = h;
  } else if (std::get_if<PointerLeave>(&event)) {
    if (m_hovered) ctx.request_redraw();
    // Leaving clears the press as well as the hover, so a press dragged out of the widget never
    // activates on release.
    m_hovered = m_pressed = false;
  } else if (auto* p = std::get_if<PointerPress>(&event)) {
    // Only a primary press on the button arms it; a press anywhere else is not consumed and only
    // takes keyboard focus away.
    if (p->button == PointerButton::Primary && has_button && m_button.contains(p->pos)) {
      m_pressed = true;
      ctx.consume();
      ctx.request_redraw();
    } else if (m_focused) {
      m_focused = false;  // a press elsewhere takes focus away
      ctx.request_redraw();
    }
  } else if (auto* r = std::get_if<PointerRelease>(&event)) {
    if (r->button == PointerButton::Primary && m_pressed) {
      m_pressed = false;
      // Activation needs the release to land on the button; a release elsewhere disarms the press
      // but is still consumed.
      if (m_button.contains(r->pos)) m_activated = true;
      ctx.consume();
      ctx.request_redraw();
    }
  } else if (auto* k = std::get_if<KeyPress>(&event)) {
    if (!has_button) return;
    bool plain = !k->modifiers.command() && !k->modifiers.alt;
    // Plain Tab toggles focus: taking focus consumes the key, while giving it up lets Tab pass on.
    // Shift+Tab is not handled here.
    if (k->key == Key::Tab && plain && !k->modifiers.shift) {
      m_focused = !m_focused;
      if (m_focused) ctx.consume();
      ctx.request_redraw();
    } else if (m_focused && plain && (k->key == Key::Enter || k->key == Key::Space)) {
      m_activated = true;
      ctx.consume();
      ctx.request_redraw();
    } else if (m_focused && k->key == Key::Escape) {
      m_focused = false;
      ctx.consume();
      ctx.request_redraw();
    }
  } else if (auto* f = std::get_if<WindowFocus>(&event)) {
    // The press is dropped so that a release after focus returns does not activate.
    if (!f->gained) m_pressed = false;
  }
}

std::optional<AccessNode> EmptyState::accessibility() const {
  // The group is labelled with the title and described by the description; the button child exists
  // only when there is a label.
  AccessNode group =
      AccessNode(AccessRole::Group, m_title).with_description(m_description).with_bounds(m_area);
  if (!m_action_label.empty()) {
    AccessNode button =
        AccessNode(AccessRole::Button, m_action_label).with_id(m_action_id).with_bounds(m_button);
    button.focusable = true;
    button.focused = m_focused;
    group.push_child(std::move(button));
  }
  return group;
}

bool EmptyState::perform_action(const SemanticAction& action, UiContext& ctx) {
  // Routes to the button's own identifier, so with no identifier set nothing is performed.
  return !m_action_id.empty() && perform_semantic_action(m_action_id, action, ctx);
}

bool EmptyState::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                         UiContext& ctx) {
  if (m_action_label.empty() || id != m_action_id) return false;
  if (action.kind == ActionKind::Activate) {
    m_activated = true;
  } else if (action.kind == ActionKind::Focus) {
    // Focus by action turns on the focus ring and lets Enter and Space act.
    m_focused = true;
  } else {
    return false;
  }
  ctx.request_redraw();
  return true;
}

std::optional<CursorShape> EmptyState::cursor_shape(Point pos) const {
  if (!m_button.is_empty() && m_button.contains(pos)) return CursorShape::Pointer;
  return std::nullopt;
}

}  // namespace vorn_ui
