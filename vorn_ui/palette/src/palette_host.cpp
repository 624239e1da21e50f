// A root widget with the command palette over it.
#include "vorn_ui/palette.h"

namespace vorn_ui {

namespace va = vorn_actions;

// The palette's initializer dereferences m_root, so this constructor relies on m_root being
// initialized before m_palette. That means m_root must be declared first in the class; otherwise
// from_root would read an empty pointer.
PaletteHost::PaletteHost(std::unique_ptr<Widget> root)
    : m_root(std::move(root)), m_palette(PaletteServices::from_root(*m_root)) {}

// Uses the services the caller hands in, so the root need not implement any of the service
// interfaces that from_root looks for.
PaletteHost::PaletteHost(std::unique_ptr<Widget> root, PaletteServices services)
    : m_root(std::move(root)), m_palette(std::move(services)) {}

// The root updates before the palette in every frame, so anything the palette does in its update
// sees the root's state for that same frame.
void PaletteHost::frame_update(FrameContext& ctx) {
  m_root->frame_update(ctx);
  m_palette.frame_update(ctx);
}

NodeId PaletteHost::build_layout(LayoutTree& tree, UiContext& ctx) {
  return m_root->build_layout(tree, ctx);
}

Size PaletteHost::measure(UiContext& ctx, Size available) {
  return m_root->measure(ctx, available);
}

void PaletteHost::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                               UiContext& ctx) {
  m_root->apply_layout(tree, node, parent_origin, ctx);
}

// Drawing the palette second puts its card on top of everything the root drew.
void PaletteHost::draw(DrawContext& ctx) {
  m_root->draw(ctx);
  m_palette.draw(ctx);
}

void PaletteHost::handle_event(EventContext& ctx, const Event& event) {
  // The shortcut opens the palette only while it is closed. Once it is open, the same shortcut
  // reaches the palette's own key routing, which closes it. Consuming the event here keeps the
  // opening key from reaching the root.
  if (!m_palette.is_open() && CommandPalette::is_open_shortcut(event)) {
    m_palette.open();
    ctx.request_redraw();
    ctx.consume();
    return;
  }
  if (m_palette.is_open()) {
    m_palette.handle_event(ctx, event);
    // Releases still reach the root so a press it saw before the palette opened ends cleanly.
    if (std::holds_alternative<PointerRelease>(event) ||
        std::holds_alternative<KeyRelease>(event) || std::holds_alternative<WindowFocus>(event)) {
      // The copy starts unconsumed, so the root handles the release as if it were fresh. Only the
      // redraw request is merged back, so whatever the root consumes does not change the host's
      // context.
      EventContext inner = ctx;
      inner.consumed = false;
      m_root->handle_event(inner, event);
      ctx.redraw_requested = ctx.redraw_requested || inner.redraw_requested;
    }
    return;
  }
  m_root->handle_event(ctx, event);
}

std::optional<AccessNode> PaletteHost::accessibility() const {
  // Either tree may be absent. When both exist, the palette's node becomes the last child of the
  // root's node, and the root's node is returned.
  auto tree = m_root->accessibility();
  auto palette = m_palette.accessibility();
  if (!palette) return tree;
  if (!tree) return palette;
  tree->push_child(std::move(*palette));
  return tree;
}

bool PaletteHost::perform_action(const SemanticAction& action, UiContext& ctx) {
  return m_root->perform_action(action, ctx);
}

bool PaletteHost::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                          UiContext& ctx) {
  // Ids under the palette's prefix go to the palette even while it is closed. This is how the
  // "vorn.palette" activate action opens it.
  if (id.starts_with("vorn.palette")) return m_palette.perform_semantic_action(id, action, ctx);
  if (m_palette.is_open()) return false;  // the window under the palette is not reachable
  return m_root->perform_semantic_action(id, action, ctx);
}

std::optional<CursorShape> PaletteHost::cursor_shape(Point pos) const {
  // While the palette is open, it alone answers for the cursor, the IME rectangle, pending commits
  // and text review; the root is asked only when it is closed.
  if (m_palette.is_open()) return m_palette.cursor_shape(pos);
  return m_root->cursor_shape(pos);
}

std::optional<Rect> PaletteHost::ime_cursor_rect() const {
  return m_palette.is_open() ? m_palette.ime_cursor_rect() : m_root->ime_cursor_rect();
}

bool PaletteHost::needs_commit() const {
  return m_palette.is_open() ? m_palette.needs_commit() : m_root->needs_commit();
}

std::optional<TextReview> PaletteHost::text_review() const {
  return m_palette.is_open() ? m_palette.text_review() : m_root->text_review();
}

// The palette is reached through the host's own calls; listing only the root keeps the
// framework's walks (frame requests, semantic actions) from reaching the palette twice.
std::vector<Widget*> PaletteHost::children() { return {m_root.get()}; }
std::vector<const Widget*> PaletteHost::children() const { return {m_root.get()}; }

bool PaletteHost::needs_frame(Instant now) const {
  // The palette is asked even while closed, so a cancelled operation that is still winding down
  // keeps frames coming.
  return m_palette.needs_frame(now) || m_root->needs_frame(now);
}

std::optional<Instant> PaletteHost::wake_at() const {
  // Returns the earlier of the two wake times, or whichever one exists. For example, a palette
  // wake at 5 ms and none from the root yields 5 ms. A closed palette contributes nothing.
  auto a = m_palette.is_open() ? m_palette.wake_at() : std::nullopt;
  auto b = m_root->wake_at();
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

bool PaletteHost::has_keyboard_focus() const {
  // An open palette claims keyboard focus and hides any pointer capture the root holds, because it
  // takes every input event.
  return m_palette.is_open() || m_root->has_keyboard_focus();
}

bool PaletteHost::has_pointer_capture() const {
  return !m_palette.is_open() && m_root->has_pointer_capture();
}

bool PaletteHost::has_work_in_flight() const {
  return m_palette.has_work_in_flight() || m_root->has_work_in_flight();
}

va::OperationTarget* PaletteHost::root_operations() const {
  // Operation calls are forwarded only when the root implements OperationTarget. Otherwise each
  // one answers with its empty reply: no types, not_handled, not_mine or no resources.
  return dynamic_cast<va::OperationTarget*>(m_root.get());
}

std::vector<std::string> PaletteHost::operation_types() const {
  auto* t = root_operations();
  return t ? t->operation_types() : std::vector<std::string>{};
}

va::StartReply PaletteHost::start_operation(va::InvocationId id, va::ExecutionMode mode,
                                            const va::EncodedAction& action) {
  auto* t = root_operations();
  return t ? t->start_operation(id, mode, action) : va::StartReply::not_handled();
}

va::PollReply PaletteHost::poll_operation(va::InvocationId id, bool cancel) {
  auto* t = root_operations();
  return t ? t->poll_operation(id, cancel) : va::PollReply::not_mine();
}

va::HandleReply PaletteHost::handle_operation(va::ExecutionMode mode,
                                              const va::EncodedAction& action) {
  auto* t = root_operations();
  return t ? t->handle_operation(mode, action) : va::HandleReply::not_handled();
}

std::vector<va::Resource> PaletteHost::resources(const va::ResourceRequest& request) {
  auto* t = root_operations();
  return t ? t->resources(request) : std::vector<va::Resource>{};
}

std::vector<std::unique_ptr<SearchProvider>> PaletteHost::search_providers() {
  // Search providers come only from a root that is a SearchProviderSource; any other root gives
  // the palette none.
  auto* source = dynamic_cast<SearchProviderSource*>(m_root.get());
  return source ? source->search_providers() : std::vector<std::unique_ptr<SearchProvider>>{};
}

va::ActionResult<void> PaletteHost::dispatch_document_action(const va::EncodedAction& action) {
  // Document actions reach the root only if it is a DocumentActionTarget; any other root gets a
  // "no_document" error back.
  if (auto* target = dynamic_cast<DocumentActionTarget*>(m_root.get())) {
    return target->dispatch_document_action(action);
  }
  return va::action_error("no_document", "document actions cannot be sent from here");
}

}  // namespace vorn_ui
