#pragma once
// The root widget: owns the root state and the view state start-up sets, syncs every frame,
// takes operations from the action framework and draws the window. The panes come later; for
// now it paints the workspace ground and the status line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "session/operations.h"
#include "session/session.h"
#include "session/startup.h"
#include "vorn_actions/operations.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/launch.h"
#include "vorn_ui/persist.h"
#include "vorn_ui/status_bubble.h"
#include "vorn_ui/widget.h"

namespace db_client {

enum class NavigatorChoice : uint8_t { Closed, Open };

// The new-connection form's fields as far as start-up touches them.
struct ConnectionFormState {
  bool open = false;
  std::string name;
  std::string host;
  std::string port;
  EngineKind engine = EngineKind::PostgreSQL;

  void reset_and_open();
};

// Where the root state keeps its document: the framework's store, or one of its own when the
// framework opened none.
struct DocumentSource {
  std::shared_ptr<vorn_ui::persist::Store> store;
  std::unique_ptr<vorn_ui::doc::Document> own;

  static DocumentSource from(const vorn_ui::PersistenceHandle& handle);
  vorn_ui::doc::Document& doc();
};

// The desktop's save dialog through the framework's portal request.
SaveDialog portal_save_dialog();

class DbClientApp final : public vorn_ui::Widget, public vorn_actions::OperationTarget {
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
  double navigator_position = 1.0;
  std::optional<NavigatorChoice> navigator_choice;
  bool status_pinned = false;
  ConnectionFormState connection_form;
  vorn_ui::StatusBubble status_bubble;

  // ---- Widget ----
  void frame_update(vorn_ui::FrameContext& ctx) override;
  void apply_layout(const vorn_ui::LayoutTree& tree, vorn_ui::NodeId node,
                    vorn_ui::Point parent_origin, vorn_ui::UiContext& ctx) override;
  vorn_ui::Size measure(vorn_ui::UiContext& ctx, vorn_ui::Size available) override;
  void draw(vorn_ui::DrawContext& ctx) override;
  std::optional<vorn_ui::AccessNode> accessibility() const override;
  bool needs_frame(vorn_ui::Instant now) const override;
  std::optional<vorn_ui::Instant> wake_at() const override;
  bool has_work_in_flight() const override;

  // ---- OperationTarget ----
  std::vector<std::string> operation_types() const override;
  vorn_actions::StartReply start_operation(vorn_actions::InvocationId id, int mode,
                                           const vorn_actions::EncodedAction& action) override;
  vorn_actions::PollReply poll_operation(vorn_actions::InvocationId id, bool cancel) override;
  vorn_actions::HandleReply handle_operation(int mode,
                                             const vorn_actions::EncodedAction& action) override;
  std::vector<vorn_actions::Resource> resources(
      const vorn_actions::ResourceRequest& request) override;

  // The text the status line shows.
  std::string status_text() const;

 private:
  DocumentSource m_document;
  DbClientState m_state;
  vorn_ui::CodeEditor m_editor;
  vorn_ui::Rect m_window;
  StatusLine m_shown_status;
  std::optional<vorn_ui::Instant> m_now;
};

// The launch description of the program: identity, flags, constructors, setup and settings.
vorn_ui::LaunchDescription launch_description();

}  // namespace db_client
