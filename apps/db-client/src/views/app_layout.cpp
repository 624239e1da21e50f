// The root's side of the layout protocol: which children exist, the layout pass over the window,
// the relayout and focus queries the framework asks every frame, and what the embedded editor
// answers on the root's behalf.
#include <cmath>

#include "views/app.h"

namespace db_client {

namespace {
// The framework lays the root out as one node the size of the window; the children are leaves
// whose rectangles the layout pass sets itself.
vorn_ui::LayoutStyle root_style() {
  vorn_ui::LayoutStyle style;
  style.flex_grow = 1;
  return style;
}
}  // namespace

vorn_ui::NodeId DbClientApp::build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) {
  m_editor_node.reset();
  m_divider_node.reset();
  m_menu_node.reset();
  m_empty_node.reset();
  std::vector<vorn_ui::NodeId> nodes;
  if (has_connections() && on_query_tab()) {
    m_editor_node = tree.leaf({});
    nodes.push_back(*m_editor_node);
    m_divider_node = tree.leaf({});
    nodes.push_back(*m_divider_node);
    if (resize_menu_open()) {
      m_menu_node = tree.leaf({});
      nodes.push_back(*m_menu_node);
    }
  }
  if (!has_connections()) {
    m_empty_node = m_empty_state.build_layout(tree, ctx);
    nodes.push_back(*m_empty_node);
  }
  return tree.container(root_style(), std::move(nodes));
}

void DbClientApp::apply_layout(const vorn_ui::LayoutTree& tree, vorn_ui::NodeId node,
                               vorn_ui::Point parent_origin, vorn_ui::UiContext& ctx) {
  m_window = tree.rect(node, parent_origin);
  navigator.step(narrow(), ctx.now);
  run_layout_pass(ctx.text);
  if (m_empty_node) {
    m_empty_state.apply_layout(tree, *m_empty_node, m_window.origin(), ctx);
    m_empty_state.set_rect(m_layout.empty_state, ctx.text);
  }
}

EditorMetrics DbClientApp::editor_metrics() const {
  EditorMetrics m;
  double px = m_editor.font_size();
  m.line_height = px > 0 ? px * vorn_ui::CodeEditor::kLineFactor : FALLBACK_LINE_HEIGHT;
  m.content_height = m_editor.content_height();
  m.manual_height = manual_editor_height();
  return m;
}

void DbClientApp::run_layout_pass(const vorn_ui::TextRenderer& text) {
  LayoutInput in;
  in.window = m_window;
  in.reveal = navigator.flap.reveal();
  in.slide = navigator.flap.slide();
  in.connections = m_state.session.connections.size();
  in.tab = m_state.session.tab;
  in.bands = m_bands;
  in.editor = editor_metrics();
  m_layout = layout_workspace(in);
  m_empty_state.set_rect(m_layout.empty_state, text);
  if (on_query_tab()) place_query_children();
}

void DbClientApp::place_query_children() {
  m_editor.set_rect(m_layout.editor);
  float width = static_cast<float>(std::max(m_layout.editor.width(), 1.0));
  if (std::abs(width - m_editor_width) > 0.5f) {
    m_editor_width = width;
    m_relayout_requested = true;
  }
  place_query_panes();
}

void DbClientApp::set_editor_focus(bool focused) {
  if (focused) m_query.divider.focused = false;
  if (m_editor.focused() != focused) m_query.editor.set_focus(focused);
}

// The framework walks these for frame requests (the caret blink) and semantic actions.
std::vector<vorn_ui::Widget*> DbClientApp::children() {
  if (!has_connections()) return {&m_empty_state};
  if (!on_query_tab()) return {};
  if (resize_menu_open()) return {&m_query.editor, &m_query.divider, &m_query.resize_menu};
  return {&m_query.editor, &m_query.divider};
}

std::vector<const vorn_ui::Widget*> DbClientApp::children() const {
  if (!has_connections()) return {&m_empty_state};
  if (!on_query_tab()) return {};
  if (resize_menu_open()) return {&m_query.editor, &m_query.divider, &m_query.resize_menu};
  return {&m_query.editor, &m_query.divider};
}

bool DbClientApp::needs_relayout() {
  auto key = std::make_tuple(!has_connections(), on_query_tab() && resize_menu_open(),
                             m_state.session.tab);
  bool changed = !m_relayout_key || *m_relayout_key != key;
  m_relayout_key = key;
  bool any_child = false;
  for (auto* child : children()) any_child = child->needs_relayout() || any_child;
  bool asked = m_relayout_requested;
  m_relayout_requested = false;
  return changed || asked || any_child;
}

bool DbClientApp::has_keyboard_focus() const {
  return has_connections() && on_query_tab() && m_editor.focused();
}

bool DbClientApp::has_pointer_capture() const {
  if (divider_dragging()) return true;
  return on_query_tab() && has_connections() && m_editor.has_pointer_capture();
}

std::optional<vorn_ui::CursorShape> DbClientApp::cursor_shape(vorn_ui::Point pos) const {
  if (!has_connections()) return m_empty_state.cursor_shape(pos);
  if (!on_query_tab()) return std::nullopt;
  if (m_layout.divider.contains(pos)) return vorn_ui::CursorShape::RowResize;
  return m_editor.cursor_shape(pos);
}

std::optional<vorn_ui::Rect> DbClientApp::ime_cursor_rect() const {
  if (!has_keyboard_focus()) return std::nullopt;
  return m_editor.ime_cursor_rect();
}

bool DbClientApp::needs_commit() const { return has_keyboard_focus() && m_editor.needs_commit(); }

std::optional<vorn_ui::TextReview> DbClientApp::text_review() const {
  if (!on_query_tab()) return std::nullopt;
  return m_editor.text_review();
}

std::optional<std::string> DbClientApp::get_state() const { return m_editor.get_state(); }

void DbClientApp::set_state(std::string_view state) { m_editor.set_state(state); }

// Work in flight asks for no frames: the worker and the save dialog wake the window when they
// answer, and nothing is drawn moving while a statement runs.
bool DbClientApp::needs_frame(vorn_ui::Instant now) const {
  return m_state.redraw_requested || navigator.animating(narrow()) ||
         status_bubble.needs_frame(now);
}

// The form and the password prompt are no child widgets, so their caret blinks are asked for
// here, with the end of the status bubble's hold.
std::optional<vorn_ui::Instant> DbClientApp::wake_at() const {
  std::optional<vorn_ui::Instant> wake = connection_form.wake_at();
  for (auto at : {password_prompt.wake_at(), status_bubble.wake_at()})
    if (at && (!wake || *at < *wake)) wake = at;
  return wake;
}

// A save dialog waits for a person, not for background work, so it does not count here.
bool DbClientApp::has_work_in_flight() const { return m_state.session.worker.in_flight() > 0; }

}  // namespace db_client
