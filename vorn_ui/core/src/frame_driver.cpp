/*
 * Drives the root widget frame by frame. Calls that change state set m_pending, and also
 * m_relayout when layout must be rebuilt. frame() clears m_pending, runs the hook, lays out if
 * due, draws, then stores in m_animating and m_wake whether another frame or a timed wake is
 * wanted. Every call builds a fresh UiContext, and after() folds its requests back into these
 * flags.
 */
#include "vorn_ui/frame_driver.h"

namespace vorn_ui {

FrameDriver::FrameDriver(Widget& root, TextRenderer& text, Theme theme, NowFn now)
    : m_root(root), m_text(text), m_theme(std::move(theme)), m_now(std::move(now)) {}

void FrameDriver::resize(Size logical) {
  // An unchanged size schedules nothing, so repeated resizes to one size cost no relayout.
  if (logical == m_size) return;
  m_size = logical;
  m_relayout = true;
  m_pending = true;
}

void FrameDriver::set_theme(Theme theme) {
  m_theme = std::move(theme);
  m_relayout = true;
  m_pending = true;
}

UiContext FrameDriver::context() {
  UiContext ctx{m_text,  m_theme,    m_now(), Rect{0, 0, m_size.width, m_size.height},
                m_scale, m_clipboard};
  return ctx;
}

void FrameDriver::after(const UiContext& ctx) {
  if (ctx.relayout_requested) m_relayout = true;
  if (ctx.redraw_requested || ctx.relayout_requested) m_pending = true;
}

void FrameDriver::dispatch(const Event& event) {
  EventContext ctx{context()};
  m_root.handle_event(ctx, event);
  after(ctx);
  // Each event schedules a frame, whether or not a widget consumed it.
  m_pending = true;
}

bool FrameDriver::semantic_action(std::string_view id, const SemanticAction& action) {
  UiContext ctx = context();
  bool handled = dispatch_semantic_action(m_root, id, action, ctx);
  after(ctx);
  m_pending = true;
  return handled;
}

bool FrameDriver::any_needs_frame(Instant now) {
  // Reset on each walk, so a wake time from a widget that stopped asking does not linger.
  m_wake.reset();
  bool again = false;
  walk_widgets(m_root, [&](Widget& w) {
    if (w.needs_frame(now)) again = true;
    // Keeps the earliest wake time still in the future. The visitor returns false, so every widget
    // is visited.
    if (auto t = w.wake_at(); t && *t > now && (!m_wake || *t < *m_wake)) m_wake = t;
    return false;
  });
  return again;
}

void FrameDriver::frame(Scene& scene) {
  // Cleared first, so requests made during this frame set it again.
  m_pending = false;
  FrameContext fctx{context()};
  m_root.frame_update(fctx);
  after(fctx);

  bool asked = m_root.needs_relayout();  // always asked: it may clear the root's own flags
  if (m_relayout || asked) {
    m_relayout = false;
    UiContext lctx = context();
    // Node ids are indices into the tree, so the tree is rebuilt from empty.
    m_tree.clear();
    NodeId node = m_root.build_layout(m_tree, lctx);
    m_tree.compute(node, m_size);
    m_root.apply_layout(m_tree, node, {0, 0}, lctx);
    ++m_layouts;
    // A relayout asked for during layout waits for the next frame rather than looping here.
    if (lctx.relayout_requested) {
      m_relayout = true;
      m_pending = true;
    }
  }

  DrawContext dctx(context(), scene);
  m_root.draw(dctx);
  ++m_frames;
  if (dctx.relayout_requested) m_relayout = true;
  if (dctx.redraw_requested || dctx.relayout_requested) m_pending = true;
  m_animating = any_needs_frame(dctx.now);
}

AccessNode FrameDriver::accessibility() const {
  std::optional<AccessNode> node = m_root.accessibility();
  if (node) return *node;
  // The root has nothing of its own (an empty state): expose its children under a window node.
  AccessNode window(AccessRole::Window, "");
  window.bounds = {0, 0, m_size.width, m_size.height};
  for (const Widget* child : m_root.children())
    if (child)
      if (auto c = child->accessibility()) window.push_child(std::move(*c));
  return window;
}

}  // namespace vorn_ui
