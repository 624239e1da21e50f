#pragma once
// The root widget: owns the root state and every piece of view state, syncs every frame, takes
// operations from the action framework, lays the window out, routes input and draws it. The
// concepts live in their own files: app.cpp (construction, operations, launch), app_layout.cpp
// (layout-tree protocol, relayout, focus queries), app_input.cpp (input routing), app_draw.cpp
// (frame order, tab strip, toggle, scrim, bubble), main_view.cpp (empty state, Data and Structure
// frames, confirmation banner, status text) and app_panes.cpp (the one call site of each pane
// module: editor pane, grids) and app_navigator.cpp (the navigator's panes, the structure view
// and the connection form).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "session/operations.h"
#include "session/session.h"
#include "session/startup.h"
#include "views/colors.h"
#include "views/connection_form.h"
#include "views/password_prompt.h"
#include "views/schema_tree.h"
#include "views/sidebar.h"
#include "views/editor_pane.h"
#include "views/grid.h"
#include "views/workspace_layout.h"
#include "vorn_actions/operations.h"
#include "vorn_ui/button.h"
#include "views/search_refresh.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/empty_state.h"
#include "vorn_ui/launch.h"
#include "vorn_ui/palette.h"
#include "vorn_ui/persist.h"
#include "vorn_ui/search_provider.h"
#include "vorn_ui/status_bubble.h"
#include "vorn_ui/widget.h"

namespace db_client {

struct AccessGeometry;

// Where the root state keeps its document: the framework's store, or one of its own when the
// framework opened none.
struct DocumentSource {
  std::shared_ptr<vorn_ui::persist::Store> store;
  std::unique_ptr<vorn_ui::doc::Document> own;

  static DocumentSource from(const vorn_ui::PersistenceHandle& handle);
  vorn_ui::doc::Document& doc();
  // The status to show when the store's health changed since the last call: damage met while
  // loading, a save that failed, or saving that works again after a failure. `shown` is the
  // status now on screen (a recovery replaces only our own error).
  std::optional<StatusLine> status_change(const StatusLine& shown);

 private:
  std::string m_reported_error;
  std::size_t m_reported_warnings = 0;
};

// The desktop's save dialog through the framework's portal request.
SaveDialog portal_save_dialog();

class DbClientApp final : public vorn_ui::Widget,
                          public vorn_actions::OperationTarget,
                          public vorn_ui::SearchProviderSource,
                          public vorn_ui::DocumentActionTarget {
 public:
  DbClientApp(Session session, bool sample_workspace, DocumentSource document,
              SaveDialog save_dialog = portal_save_dialog());

  // The constructor without launch arguments: an empty document workspace.
  static std::unique_ptr<DbClientApp> make_empty();
  // Flags first (the first given, in test order, decides), then the navigator from the width.
  static std::unique_ptr<DbClientApp> make(const vorn_ui::LaunchArgs& args);
  // The same from parts, so tests can hand in the environment and a document.
  static std::unique_ptr<DbClientApp> make(StartMode mode, const StartEnv& env,
                                           std::optional<uint32_t> width, DocumentSource document,
                                           SaveDialog save_dialog = portal_save_dialog());

  DbClientState& state() { return m_state; }
  const DbClientState& state() const { return m_state; }
  Session& session() { return m_state.session; }
  // The SQL editor, bound to the document's editor text on every frame.
  vorn_ui::CodeEditor& editor() { return m_editor; }

  // View state start-up sets.
  NavigatorState navigator;
  bool status_pinned = false;
  ConnectionForm connection_form;
  PasswordPrompt password_prompt;
  SidebarState sidebar;
  SchemaTreeState schema_tree;
  vorn_ui::StatusBubble status_bubble;

  // What the latest layout pass and draw produced (tests and the accessibility tree read them).
  const WorkspaceLayout& layout() const { return m_layout; }
  const BandHeights& bands() const { return m_bands; }
  const std::vector<TabHit>& tab_hits() const { return m_tab_hits; }
  // The confirmation's buttons while the banner is drawn (empty otherwise).
  const vorn_ui::Rect& confirm_cancel_rect() const { return m_confirm_cancel; }
  const vorn_ui::Rect& confirm_run_rect() const { return m_confirm_run; }
  bool editor_focused() const { return m_editor.focused(); }
  vorn_ui::Point pointer() const { return m_pointer; }
  // The bubble's text last shown (none before the first draw).
  const std::optional<std::string>& bubble_text() const { return m_bubble_text; }

  // ---- Widget ----
  void frame_update(vorn_ui::FrameContext& ctx) override;
  vorn_ui::NodeId build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) override;
  void apply_layout(const vorn_ui::LayoutTree& tree, vorn_ui::NodeId node,
                    vorn_ui::Point parent_origin, vorn_ui::UiContext& ctx) override;
  vorn_ui::Size measure(vorn_ui::UiContext& ctx, vorn_ui::Size available) override;
  void draw(vorn_ui::DrawContext& ctx) override;
  void handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) override;
  std::optional<vorn_ui::AccessNode> accessibility() const override;
  std::optional<vorn_ui::CursorShape> cursor_shape(vorn_ui::Point pos) const override;
  std::optional<vorn_ui::Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<vorn_ui::TextReview> text_review() const override;
  std::optional<std::string> get_state() const override;
  void set_state(std::string_view state) override;
  std::vector<vorn_ui::Widget*> children() override;
  std::vector<const vorn_ui::Widget*> children() const override;
  bool perform_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                               vorn_ui::UiContext& ctx) override;
  bool needs_frame(vorn_ui::Instant now) const override;
  std::optional<vorn_ui::Instant> wake_at() const override;
  bool needs_relayout() override;
  bool has_keyboard_focus() const override;
  bool has_pointer_capture() const override;
  bool has_work_in_flight() const override;

  // ---- OperationTarget ----
  std::vector<std::string> operation_types() const override;
  vorn_actions::StartReply start_operation(vorn_actions::InvocationId id,
                                           vorn_actions::ExecutionMode mode,
                                           const vorn_actions::EncodedAction& action) override;
  vorn_actions::PollReply poll_operation(vorn_actions::InvocationId id, bool cancel) override;
  vorn_actions::HandleReply handle_operation(vorn_actions::ExecutionMode mode,
                                             const vorn_actions::EncodedAction& action) override;
  std::vector<vorn_actions::Resource> resources(
      const vorn_actions::ResourceRequest& request) override;

  // ---- command surface (app_surface.cpp) ----
  std::vector<std::unique_ptr<vorn_ui::SearchProvider>> search_providers() override;
  vorn_actions::ActionResult<void> dispatch_document_action(
      const vorn_actions::EncodedAction& action) override;
  // Republishes the search catalog when what it summarises changed; a failure becomes the
  // status.
  void refresh_search_catalog();
  const std::shared_ptr<SearchState>& search_state() const { return m_search; }
  // The navigator's current open state, the one its toggle inverts.
  bool navigator_is_open() const { return navigator.open_state(narrow()); }

  // "name  ·  engine  ·  N tables  ·  state": the status bubble and the status line node.
  std::string status_text() const;
  // Where the navigator's connection rows and tree rows sit, for the accessibility tree.
  void navigator_geometry(AccessGeometry& g) const;

  // The layout pass over the current window rectangle (also after tab and height changes).
  void run_layout_pass(const vorn_ui::TextRenderer& text);

 private:
  // ---- layout (app_layout.cpp) ----
  bool has_connections() const { return !m_state.session.connections.empty(); }
  bool on_query_tab() const { return m_state.session.tab == WorkspaceTab::Query; }
  bool narrow() const { return is_narrow(m_window.width()); }
  bool navigator_open() const { return navigator.open_for_input(narrow()); }
  EditorMetrics editor_metrics() const;
  void place_query_children();
  void set_editor_focus(bool focused);

  // ---- input routing, in order (app_input.cpp) ----
  bool route_form(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  bool route_empty_state(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  bool route_resize_menu(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  bool route_pointer_move(const vorn_ui::PointerMove& move);
  bool route_key(vorn_ui::EventContext& ctx, const vorn_ui::KeyPress& key);
  bool route_wheel(const vorn_ui::Wheel& wheel);
  bool route_buttons(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  bool route_primary_press(vorn_ui::EventContext& ctx, const vorn_ui::PointerPress& press);
  bool press_toggle(vorn_ui::Point p);
  bool press_scrim(vorn_ui::Point p);
  bool press_tab(vorn_ui::Point p, const vorn_ui::TextRenderer& text);
  bool press_confirmation(vorn_ui::Point p);
  void press_focus(vorn_ui::Point p);
  bool global_shortcut(const vorn_ui::KeyPress& key);
  void run_editor_sql();
  void open_connection_form();

  // ---- drawing, in frame order (app_draw.cpp, main_view.cpp) ----
  void refresh_bands(vorn_ui::DrawContext& ctx);
  void draw_tab_strip(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_content(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_scrim(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_toggle(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_status_bubble(vorn_ui::DrawContext& ctx);
  void draw_empty_state(vorn_ui::DrawContext& ctx);
  void draw_data_tab(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_structure_tab(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_confirmation(vorn_ui::DrawContext& ctx, const Palette& pal);

  // ---- the panes' call sites (app_panes.cpp); each pane module owns what happens inside ----
  void panes_before_draw(vorn_ui::DrawContext& ctx);  // grid metrics and rebuilds
  // The divider's rectangle, height and mode; the open height menu re-anchored to it.
  void place_query_panes();
  // The height the divider set, or none while the editor follows its content.
  std::optional<double> manual_editor_height() const;
  void draw_query_tab(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_data_grid(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_navigator(vorn_ui::DrawContext& ctx, const Palette& pal);
  void draw_structure(vorn_ui::DrawContext& ctx, const Palette& pal, const vorn_ui::Rect& area);
  void draw_resize_menu(vorn_ui::DrawContext& ctx);
  void draw_connection_form(vorn_ui::DrawContext& ctx, const Palette& pal);
  bool form_handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  // ---- the password prompt (app_password.cpp) ----
  void take_password_request();
  void answer_password(PromptOutcome outcome);
  bool prompt_handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  bool prompt_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                              vorn_ui::UiContext& ctx);
  bool resize_menu_open() const;
  bool resize_menu_handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  void panes_pointer_moved(vorn_ui::Point p);
  void navigator_pointer_moved(vorn_ui::Point p);  // app_navigator.cpp
  bool divider_dragging() const;
  void divider_drag_to(vorn_ui::Point p);
  void divider_end_drag();
  bool divider_key(vorn_ui::EventContext& ctx, const vorn_ui::KeyPress& key);
  bool divider_press(vorn_ui::EventContext& ctx, const vorn_ui::PointerPress& press);
  bool snippets_menu_close();
  void leave_query_controls();  // the height menu closes and the divider loses focus
  bool wheel_grid(const vorn_ui::Wheel& wheel);
  bool wheel_schema_tree(const vorn_ui::Wheel& wheel);
  bool press_sidebar(vorn_ui::Point p);
  bool press_query_controls(vorn_ui::EventContext& ctx, vorn_ui::Point p);
  bool press_data_grid(vorn_ui::Point p);
  bool press_schema_tree(vorn_ui::EventContext& ctx, vorn_ui::Point p);

  DocumentSource m_document;
  DbClientState m_state;
  // The Query tab's controls and the two grids; the SQL editor lives in the pane.
  QueryEditorPane m_query;
  ResultGrid m_query_grid;
  ResultGrid m_data_grid;
  vorn_ui::CodeEditor& m_editor = m_query.editor.editor;
  vorn_ui::EmptyState m_empty_state;
  std::optional<vorn_ui::NodeId> m_editor_node;
  std::optional<vorn_ui::NodeId> m_divider_node;
  std::optional<vorn_ui::NodeId> m_menu_node;
  std::optional<vorn_ui::NodeId> m_empty_node;

  vorn_ui::Rect m_window;
  WorkspaceLayout m_layout;
  BandHeights m_bands;
  std::vector<TabHit> m_tab_hits;
  vorn_ui::Point m_pointer{-1, -1};
  bool m_toggle_hovered = false;
  vorn_ui::Rect m_confirm_cancel;
  vorn_ui::Rect m_confirm_run;
  float m_editor_width = 1.0f;
  bool m_relayout_requested = false;
  // (no connection, resize menu open on the Query tab, tab) at the previous relayout query.
  std::optional<std::tuple<bool, bool, WorkspaceTab>> m_relayout_key;
  std::optional<std::string> m_bubble_text;
  std::optional<vorn_ui::Instant> m_now;
  // The session's selected table at the previous navigator draw.
  std::optional<SelectedTable> m_seen_selection;
  std::shared_ptr<SearchState> m_search = std::make_shared<SearchState>();
};

// The first `count` characters (code points) of a UTF-8 text.
std::string first_code_points(std::string_view text, size_t count);

// The launch description of the program: identity, flags, constructors, setup and settings.
vorn_ui::LaunchDescription launch_description();

}  // namespace db_client
