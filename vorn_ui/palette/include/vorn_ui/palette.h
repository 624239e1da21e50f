#pragma once
// The command palette: Control/Super + K opens it over the window. Typing searches every provider;
// Up/Down (Page Up/Down) move through the results, Enter or a click chooses one, Escape
// closes (or steps back from a question). Right arrow at the end of the query (or the context-menu
// action on a result) lists every action of the selected result's resource instead of its default
// one; Left arrow or Escape returns to the results. The actions of the root's own top-level
// resources (asked for with no parent and the window "main") are listed first, matched by their
// labels. Choosing a search result decodes its action address, asks its provider to resolve it and
// invokes the named ActionSpec:
//   - an unavailable spec shows its message and does nothing;
//   - a text spec first asks for its text (label, placeholder, current value);
//   - a destructive spec (or one whose execution carries the confirm bit) asks for confirmation;
//   - an operation runs through the root's operation entry: mode 1 as a tracked start that the
//     palette polls every frame, showing that it runs and offering Cancel; mode 2 through the
//     operation handler, at once. After a cancel is accepted, while the target still reports the
//     operation running, Cancel (and Escape) stays on offer: a second cancel tells the target to
//     stop waiting for a polite end;
//   - a document action goes to the action host.
//
// The window owner hosts the palette: wrap the root in a PaletteHost (which opens it on the
// shortcut, draws it last and routes input to it while open), or drive a CommandPalette directly.
//
// Element identifiers: "vorn.palette" (the dialog), "vorn.palette.input", "vorn.palette.results",
// "vorn.palette.result:" + index, "vorn.palette.parameter", "vorn.palette.confirm",
// "vorn.palette.back", "vorn.palette.cancel-operation", "vorn.palette.status".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn_actions/action_spec.h"
#include "vorn_actions/operations.h"
#include "vorn_ui/search_provider.h"
#include "vorn_ui/text_input.h"
#include "vorn_ui/widget.h"

namespace vorn_ui {

enum class ButtonStyle : uint8_t;

// A root that applies document actions (through its action host) implements this so the palette
// can send the document actions people choose.
class DocumentActionTarget {
 public:
  virtual ~DocumentActionTarget() = default;
  virtual vorn_actions::ActionResult<void> dispatch_document_action(
      const vorn_actions::EncodedAction& action) = 0;
};

struct PaletteServices {
  // Fresh providers, asked each time the palette opens.
  std::function<std::vector<std::unique_ptr<SearchProvider>>()> providers;
  // The root's operation entry points; null: operations fail with a message.
  vorn_actions::OperationTarget* operations = nullptr;
  // Sends a document action to the action host; unset: document actions fail with a message.
  std::function<vorn_actions::ActionResult<void>(const vorn_actions::EncodedAction&)>
      dispatch_document_action;

  // Whatever of SearchProviderSource, vorn_actions::OperationTarget and DocumentActionTarget the
  // root implements.
  static PaletteServices from_root(Widget& root);
};

class CommandPalette final : public Widget {
 public:
  enum class Stage : uint8_t {
    Closed,
    Searching,  // the query and its results
    Parameter,  // asking for a text action's text
    Confirm,    // asking before a destructive action
    Running,    // a tracked operation in progress
    Message,    // an outcome or refusal to read; any key returns to the search
  };

  static constexpr size_t kQueryLimit = 50;
  static constexpr size_t kVisibleRows = 8;

  explicit CommandPalette(PaletteServices services);
  ~CommandPalette() override;

  // Control/Super + K.
  static bool is_open_shortcut(const Event& event);

  void open();
  void close();
  bool is_open() const { return m_stage != Stage::Closed; }
  Stage stage() const { return m_stage; }

  const std::string& query() const;
  const std::vector<SearchResult>& results() const { return m_results; }
  std::optional<size_t> selected() const { return m_selected; }
  // The line under the input: errors, refusals, "Running …", outcomes.
  const std::string& status() const { return m_status; }
  bool status_is_error() const { return m_status_error; }
  // The action chosen (while asking, running or after), with its resource title.
  const vorn_actions::ActionSpec* chosen_spec() const;
  const TextInput& input() const { return *m_input; }
  const TextInput& parameter_input() const { return *m_parameter; }
  // Chooses a result as Enter on it would.
  void choose(size_t index, UiContext& ctx);
  // Lists every action of the result's resource in place of the results; false when the result
  // has no resource or only its default action.
  bool show_actions(size_t index);
  // The resource whose actions are listed, while they are.
  const vorn_actions::Resource* listed_resource() const { return m_listed ? &*m_listed : nullptr; }

  // Geometry of the last layout (window coordinates).
  Rect card_rect() const { return m_card; }
  Rect row_rect(size_t index) const;  // empty when not visible
  Rect confirm_button_rect() const { return m_primary_button; }
  Rect back_button_rect() const { return m_secondary_button; }

  // ---- Widget ----
  void frame_update(FrameContext& ctx) override;
  void draw(DrawContext& ctx) override;
  void handle_event(EventContext& ctx, const Event& event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                               UiContext& ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  std::optional<Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<TextReview> text_review() const override;
  bool needs_frame(Instant now) const override;
  std::optional<Instant> wake_at() const override;
  bool has_keyboard_focus() const override { return is_open(); }
  bool has_work_in_flight() const override { return m_stage == Stage::Running; }

 private:
  // Where a listed result comes from: a search provider, or an action of the root's own
  // resources (the commands it offers without a search entry, such as running typed SQL).
  struct Row {
    size_t provider = 0;
    std::optional<size_t> root_resource;
    std::string action;
    bool listed = false;  // an action of m_listed
  };
  // The resource a row's action belongs to and that action's name; nothing when it is gone.
  std::optional<std::pair<vorn_actions::Resource, std::string>> row_action(size_t index) const;
  void back_to_results();

  void refresh_results();
  void layout(const UiContext& ctx);
  TextInput& active_input();
  void move_selection(long delta);
  void note_more_actions();
  void invoke(UiContext& ctx, const vorn_actions::ActionArgs& args);
  // The parameter's text becomes the invocation's value; then confirm or invoke.
  void submit_parameter(UiContext& ctx);
  void after_parameter(UiContext& ctx);
  void run_operation(UiContext& ctx, const vorn_actions::EncodedAction& payload);
  void poll(UiContext& ctx);
  void request_cancel(UiContext& ctx);
  // After a cancel was accepted, whether its operation is still ending (a cancel again makes the
  // application give up on it at once).
  bool winding_down() const { return m_stage == Stage::Message && m_winding_down.has_value(); }
  void poll_winding_down(UiContext& ctx);
  void show(std::string text, bool error);
  void finish(UiContext& ctx);
  void back_to_search();

  // Input, by kind of event.
  enum class KeyRoute : uint8_t { Taken, ToInput, Ignored };
  void track_pointer(const Event& event);
  bool handle_press(EventContext& ctx, const PointerPress& press);
  void scroll_list(const Wheel& wheel);
  bool search_key(UiContext& ctx, const Event& event);
  KeyRoute route_key(UiContext& ctx, const Event& event);

  // Drawing, by part and stage.
  void draw_status(DrawContext& ctx, const Rect& area);
  void draw_heading(DrawContext& ctx);
  void draw_results(DrawContext& ctx);
  void draw_parameter(DrawContext& ctx);
  void draw_confirm(DrawContext& ctx);
  void draw_running(DrawContext& ctx);
  void paint_button(DrawContext& ctx, const Rect& rect, std::string_view label,
                    ButtonStyle button_style, bool disabled = false) const;

  PaletteServices m_services;
  std::vector<std::unique_ptr<SearchProvider>> m_providers;
  std::vector<vorn_actions::Resource> m_root_resources;
  std::optional<vorn_actions::Resource> m_listed;
  std::unique_ptr<TextInput> m_input;
  std::unique_ptr<TextInput> m_parameter;
  Stage m_stage = Stage::Closed;
  std::string m_last_query;
  std::vector<SearchResult> m_results;
  std::vector<Row> m_rows;
  std::optional<size_t> m_selected;
  bool m_selected_has_more = false;  // its resource offers other actions (Right arrow)
  std::optional<size_t> m_hovered;
  size_t m_scroll = 0;  // first visible row
  std::string m_status;
  bool m_status_error = false;

  // The action being asked about or run.
  std::optional<vorn_actions::ActionSpec> m_spec;
  std::string m_resource_title;
  vorn_actions::ActionArgs m_args;
  std::optional<vorn_actions::InvocationId> m_running;
  bool m_cancel_pending = false;  // poll next with the cancel flag
  bool m_cancel_sent = false;
  // The cancelled operation, while its target still reports it running.
  std::optional<vorn_actions::InvocationId> m_winding_down;
  std::optional<Instant> m_running_since;

  // Layout.
  Rect m_window;
  Rect m_card;
  Rect m_input_rect;
  Rect m_list;
  Rect m_panel;  // below the input, for the asking and running stages
  Rect m_parameter_rect;
  Rect m_primary_button;
  Rect m_secondary_button;
  std::optional<Point> m_pointer;
};

// A root widget with the palette over it: the host opens the palette on Control/Super + K,
// routes input to it while it is open, draws it after the root and adds its accessibility node.
// Everything else goes to the root unchanged, including its operation entry points, search
// providers and document actions, so code that looks for them on the window's root still finds
// them.
class PaletteHost final : public Widget,
                          public vorn_actions::OperationTarget,
                          public SearchProviderSource,
                          public DocumentActionTarget {
 public:
  // Services default to PaletteServices::from_root(*root).
  explicit PaletteHost(std::unique_ptr<Widget> root);
  PaletteHost(std::unique_ptr<Widget> root, PaletteServices services);

  Widget& root() { return *m_root; }
  CommandPalette& palette() { return m_palette; }

  void frame_update(FrameContext& ctx) override;
  NodeId build_layout(LayoutTree& tree, UiContext& ctx) override;
  Size measure(UiContext& ctx, Size available) override;
  void apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                    UiContext& ctx) override;
  void draw(DrawContext& ctx) override;
  void handle_event(EventContext& ctx, const Event& event) override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_action(const SemanticAction& action, UiContext& ctx) override;
  bool perform_semantic_action(std::string_view id, const SemanticAction& action,
                               UiContext& ctx) override;
  std::optional<CursorShape> cursor_shape(Point pos) const override;
  std::optional<Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<TextReview> text_review() const override;
  std::optional<std::string> get_state() const override { return m_root->get_state(); }
  void set_state(std::string_view state) override { m_root->set_state(state); }
  std::vector<Widget*> children() override;
  std::vector<const Widget*> children() const override;
  bool needs_frame(Instant now) const override;
  std::optional<Instant> wake_at() const override;
  bool needs_relayout() override { return m_root->needs_relayout(); }
  bool has_keyboard_focus() const override;
  bool has_pointer_capture() const override;
  void set_focused(bool focused) override { m_root->set_focused(focused); }
  bool has_work_in_flight() const override;

  // ---- OperationTarget and SearchProviderSource, forwarded to the root when it has them ----
  std::vector<std::string> operation_types() const override;
  vorn_actions::StartReply start_operation(vorn_actions::InvocationId id,
                                           vorn_actions::ExecutionMode mode,
                                           const vorn_actions::EncodedAction& action) override;
  vorn_actions::PollReply poll_operation(vorn_actions::InvocationId id, bool cancel) override;
  vorn_actions::HandleReply handle_operation(vorn_actions::ExecutionMode mode,
                                             const vorn_actions::EncodedAction& action) override;
  std::vector<vorn_actions::Resource> resources(
      const vorn_actions::ResourceRequest& request) override;
  std::vector<std::unique_ptr<SearchProvider>> search_providers() override;
  vorn_actions::ActionResult<void> dispatch_document_action(
      const vorn_actions::EncodedAction& action) override;

 private:
  vorn_actions::OperationTarget* root_operations() const;

  std::unique_ptr<Widget> m_root;
  CommandPalette m_palette;
};

}  // namespace vorn_ui
