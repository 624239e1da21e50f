#include "views/app.h"

#include "document/persisted_action.h"
#include "core/sample.h"
#include "vorn_actions/registry.h"
#include "vorn_ui/portal.h"

namespace db_client {

using vorn_actions::HandleReply;
using vorn_actions::PollReply;
using vorn_actions::StartReply;

namespace {

constexpr double kBubblePx = 11.5;
constexpr double kStatusPx = 13;
// How often an open save dialog is looked at when nothing else asks for frames.
constexpr auto kDialogPoll = std::chrono::milliseconds(50);

class PortalReceiver final : public SaveReceiver {
 public:
  explicit PortalReceiver(vorn_ui::PickReceiver receiver) : m_receiver(std::move(receiver)) {}
  SaveAnswer try_receive() override {
    using P = vorn_ui::PickAnswer::Kind;
    using S = SaveAnswer::Kind;
    auto answer = m_receiver.try_receive();
    switch (answer.kind) {
      case P::Pending:
        return {S::Pending, {}};
      case P::Chosen:
        return {S::Chosen, std::move(answer.text)};
      case P::Cancelled:
        return {S::Cancelled, {}};
      case P::Failed:
        return {S::Failed, std::move(answer.text)};
      case P::Closed:
        return {S::Closed, {}};
    }
    return {S::Closed, {}};
  }

 private:
  vorn_ui::PickReceiver m_receiver;
};

}  // namespace

void ConnectionFormState::reset_and_open() {
  *this = ConnectionFormState{};
  name = "New connection";
  host = "localhost";
  port = "5432";
  open = true;
}

DocumentSource DocumentSource::from(const vorn_ui::PersistenceHandle& handle) {
  DocumentSource source;
  // launch_description() opens persistence with persist::open, so the handle is its Store.
  if (handle)
    source.store = std::static_pointer_cast<vorn_ui::persist::Store>(handle);
  else
    source.own = std::make_unique<vorn_ui::doc::Document>();
  return source;
}

vorn_ui::doc::Document& DocumentSource::doc() { return store ? store->doc() : *own; }

SaveDialog portal_save_dialog() {
  return [](const SaveRequest& q) -> std::unique_ptr<SaveReceiver> {
    auto receiver = vorn_ui::PickRequest::save(q.title, q.accept_label, q.file_name)
                        .filter(vorn_ui::FileFilter::named(q.filter_name).glob(q.filter_glob))
                        .thread_name(q.thread_name)
                        .send();
    return std::make_unique<PortalReceiver>(std::move(receiver));
  };
}

DbClientApp::DbClientApp(Session session, bool sample_workspace, DocumentSource document,
                         SaveDialog save_dialog)
    : m_document(std::move(document)),
      m_state(std::move(session), sample_workspace, m_document.doc(), std::move(save_dialog)),
      m_editor(vorn_ui::CodeEditor::local()
                   .with_language(vorn_ui::Language::Sql)
                   .with_id("db.editor.sql")) {
  m_state.on_focus_catalog = [this](const std::optional<std::string>&) {
    // The schema tree takes the schema once it exists; the navigator opens now.
    navigator_choice = NavigatorChoice::Open;
  };
}

std::unique_ptr<DbClientApp> DbClientApp::make_empty() {
  return std::make_unique<DbClientApp>(Session(), false, DocumentSource::from(nullptr));
}

std::unique_ptr<DbClientApp> DbClientApp::make(const vorn_ui::LaunchArgs& args) {
  StartMode mode = choose_start_mode([&](std::string_view flag) { return args.has(flag); });
  // The empty start reads no environment.
  StartEnv env = mode == StartMode::Empty ? StartEnv{} : StartEnv::from_process();
  return make(mode, env, args.initial_width(), DocumentSource::from(args.persistence()));
}

std::unique_ptr<DbClientApp> DbClientApp::make(StartMode mode, const StartEnv& env,
                                               std::optional<uint32_t> width,
                                               DocumentSource document, SaveDialog save_dialog) {
  std::unique_ptr<DbClientApp> app;
  if (mode == StartMode::Empty) {
    app = std::make_unique<DbClientApp>(Session(), false, std::move(document),
                                        std::move(save_dialog));
  } else {
    app = std::make_unique<DbClientApp>(build_default_session(env), true, std::move(document),
                                        std::move(save_dialog));
    if (env.modal) app->connection_form.reset_and_open();
    apply_start_env(app->m_state, env);
    switch (mode) {
      case StartMode::Status: {
        auto now = vorn_ui::Clock::now();
        app->status_pinned = true;
        app->status_bubble.poke(now);
        app->status_bubble.set_hover(true, now);
        break;
      }
      case StartMode::Connect:
        app->connection_form.reset_and_open();
        break;
      case StartMode::Confirm:
        app->m_state.pending_confirmation = std::string(sample_drop_statement());
        break;
      default:
        break;
    }
  }
  bool wide = width.value_or(DEFAULT_WIDTH) >= NAVIGATOR_WIDE_MIN;
  app->navigator_position = wide ? 1.0 : 0.0;
  app->navigator_choice = wide ? NavigatorChoice::Open : NavigatorChoice::Closed;
  return app;
}

std::string DbClientApp::status_text() const {
  const auto& status = m_state.session.status;
  switch (status.kind) {
    case StatusKind::Idle:
      return "Ready";
    case StatusKind::Error:
      return "\u2715 " + status.text;
    default:
      return status.text;
  }
}

void DbClientApp::frame_update(vorn_ui::FrameContext& ctx) {
  m_now = ctx.now;
  vorn_ui::doc::ObjId editor_text = m_state.sync_frame();
  m_editor.bind_text(m_document.doc(), editor_text);
  if (m_editor.pull()) ctx.request_redraw();
  if (m_state.redraw_requested) {
    m_state.redraw_requested = false;
    ctx.request_redraw();
  }
  if (m_state.session.status != m_shown_status) {
    m_shown_status = m_state.session.status;
    status_bubble.poke(ctx.now);
  }
  status_bubble.set_hover(status_pinned, ctx.now);
}

vorn_ui::Size DbClientApp::measure(vorn_ui::UiContext& ctx, vorn_ui::Size available) {
  return available;
}

void DbClientApp::apply_layout(const vorn_ui::LayoutTree& tree, vorn_ui::NodeId node,
                               vorn_ui::Point parent_origin, vorn_ui::UiContext& ctx) {
  m_window = ctx.window;
}

void DbClientApp::draw(vorn_ui::DrawContext& ctx) {
  const auto& colors = ctx.theme.colors;
  vorn_ui::Rect w = ctx.window;
  ctx.scene.fill_rect(w, colors.background);

  const auto& status = m_state.session.status;
  vorn_ui::Color color = status.kind == StatusKind::Idle      ? colors.text_secondary
                         : status.kind == StatusKind::Busy    ? colors.accent5
                         : status.kind == StatusKind::Success ? colors.accent1
                                                              : colors.accent3;
  std::string text = status_text();
  ctx.text.draw_text(ctx.scene, {w.x0 + 16, w.y0 + 16},
                     ctx.text.elide_to_width(text, kStatusPx, w.x1 - w.x0 - 32), kStatusPx, color);

  auto [pw, ph] = vorn_ui::status_bubble::pill_size(ctx.text, text, kBubblePx);
  vorn_ui::Rect pill{w.x1 - 12 - pw, w.y1 - 12 - ph, w.x1 - 12, w.y1 - 12};
  float alpha = status_bubble.alpha(ctx.now);
  if (alpha > 0) {
    ctx.scene.push_layer(alpha, {pill.x0 - 12, pill.y0 - 14, pill.x1 + 12, pill.y1 + 14});
    vorn_ui::status_bubble::draw_pill(ctx.scene, ctx.text, ctx.theme, pill, text, kBubblePx);
    ctx.scene.pop_layer();
  }
}

std::optional<vorn_ui::AccessNode> DbClientApp::accessibility() const {
  using vorn_ui::AccessNode;
  using vorn_ui::AccessRole;
  AccessNode status = AccessNode(AccessRole::Status, status_text()).with_id("db.status");
  return AccessNode(AccessRole::Window, "Database Client")
      .with_description("Collaborative database connections and SQL workspace")
      .with_bounds(m_window)
      .with_children({std::move(status)});
}

bool DbClientApp::needs_frame(vorn_ui::Instant now) const {
  return m_state.redraw_requested || m_state.session.worker.in_flight() > 0 ||
         m_state.pending_operation.has_value() || status_bubble.needs_frame(now);
}

std::optional<vorn_ui::Instant> DbClientApp::wake_at() const {
  if (!m_state.export_in_progress()) return std::nullopt;
  return (m_now ? *m_now : vorn_ui::Clock::now()) + kDialogPoll;
}

// A save dialog waits for a person, not for background work, so it does not count here.
bool DbClientApp::has_work_in_flight() const { return m_state.session.worker.in_flight() > 0; }

std::vector<std::string> DbClientApp::operation_types() const {
  return {std::string(DB_OPERATION_TYPE)};
}

StartReply DbClientApp::start_operation(vorn_actions::InvocationId id, int mode,
                                        const vorn_actions::EncodedAction& action) {
  if (mode == 0 || action.type_name != DB_OPERATION_TYPE) return StartReply::not_handled();
  if (mode == 1) return m_state.start_operation(id, true, action.payload);
  auto handled = handle_operation(mode, action);
  if (handled.kind == HandleReply::Kind::Failed) return StartReply::failed(handled.message);
  return StartReply::succeeded();
}

PollReply DbClientApp::poll_operation(vorn_actions::InvocationId id, bool cancel) {
  return m_state.poll_operation(id, cancel);
}

HandleReply DbClientApp::handle_operation(int mode, const vorn_actions::EncodedAction& action) {
  if (mode == 0 || action.type_name != DB_OPERATION_TYPE) return HandleReply::not_handled();
  auto operation = decode_db_client_operation(action.payload);
  if (!operation) return HandleReply::failed(operation.error());
  if (auto done = m_state.execute(*operation); !done) return HandleReply::failed(done.error());
  m_state.redraw_requested = true;
  return HandleReply::handled();
}

std::vector<vorn_actions::Resource> DbClientApp::resources(const vorn_actions::ResourceRequest&) {
  return {};  // published with the command surface
}

vorn_ui::LaunchDescription launch_description() {
  vorn_ui::LaunchDescription d;
  d.app_id = "dev.vorn.db-client";
  d.flags.assign(START_FLAGS.begin(), START_FLAGS.end());
  d.make_root = [] { return vorn_ui::RootWidget(DbClientApp::make_empty()); };
  d.make_root_from_args = [](const vorn_ui::LaunchArgs& args) {
    return vorn_ui::RootWidget(DbClientApp::make(args));
  };
  d.setup = [](vorn_ui::App& app) {
    register_db_action_decoder(app.action_registry_mut());
    app.set_window_title("Database Client");
  };
  d.default_size = [] {
    return vorn_ui::Size{static_cast<double>(DEFAULT_WIDTH), static_cast<double>(DEFAULT_HEIGHT)};
  };
  d.should_open_window = [] { return true; };
  d.open_persistence = vorn_ui::persist::open;
  // Bytes, lowest first: 1, 0, 1, 1.
  d.options = 0x01010001u;
  d.action_registry = std::make_shared<vorn_actions::ActionRegistry>();
  // Automation's "invoke" reaches the same entry points as the action framework.
  d.invoke_operation = [](vorn_ui::Widget& root, std::string_view type, std::string_view payload,
                          int mode) -> std::expected<bool, std::string> {
    // The framework may host the root inside its own widgets (the palette), which pass the
    // operation interface through.
    auto* target = dynamic_cast<vorn_actions::OperationTarget*>(&root);
    if (!target) return std::unexpected(std::string("the window's root takes no operations"));
    auto reply = target->handle_operation(mode, {std::string(type), std::string(payload)});
    if (reply.kind == HandleReply::Kind::Failed) return std::unexpected(reply.message);
    return reply.kind == HandleReply::Kind::Handled;
  };
  return d;
}

}  // namespace db_client
