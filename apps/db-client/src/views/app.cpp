/*
 * Builds and runs the window's root widget. launch_description tells the framework how to create
 * it, DbClientApp::make picks the start from flags, environment and window width, and frame_update
 * brings document, session and editor up to date each frame. DocumentSource wraps either the
 * persistence store or a document of its own and turns save errors and read warnings into status
 * lines. Operations arrive through start_operation, poll_operation and handle_operation, which
 * hand the decoded payload to the state. Save dialogs are receiver factories the state polls;
 * PortalReceiver adapts the desktop picker's answers.
 */
#include "views/app.h"

#include "core/sample.h"
#include "document/persisted_action.h"
#include "vorn_actions/registry.h"
#include "vorn_ui/portal.h"

namespace db_client {

using vorn_actions::ExecutionMode;
using vorn_actions::HandleReply;
using vorn_actions::PollReply;
using vorn_actions::StartReply;

namespace {

// How often an open save dialog is looked at when nothing else asks for frames.
constexpr auto kDialogPoll = std::chrono::milliseconds(50);

// Maps each picker answer kind onto the SaveAnswer kind of the same name; text is carried only for
// Chosen and Failed.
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
    // Reached only for a kind outside the picker's enumerators, which is treated as the answering
    // side going away.
    return {S::Closed, {}};
  }

 private:
  vorn_ui::PickReceiver m_receiver;
};

vorn_ui::EmptyState make_empty_state() {
  vorn_ui::EmptyState state(
      "No connection yet",
      "Connect to a PostgreSQL, MySQL or SQLite database to browse its schema and run queries.");
  state.with_action("New connection", "db.new-connection").with_icon(vorn_ui::Icon::Database);
  return state;
}

}  // namespace

// Without a handle there is no store: the source owns a plain document, and status_change then
// never reports anything.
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

// m_reported_error and m_reported_warnings remember what was already shown, so each change is
// reported once. A changed error takes priority over warnings. Warnings are reported from the
// first unseen one: with 1 reported and 4 present it shows the second and "(and 2 more)".
std::optional<StatusLine> DocumentSource::status_change(const StatusLine& shown) {
  if (!store) return std::nullopt;
  const auto& error = store->last_error();
  if (error != m_reported_error) {
    // Built before m_reported_error moves on, so it matches the status the previous error put on
    // screen.
    auto was = StatusLine::error("Cannot save the document: " + m_reported_error);
    m_reported_error = error;
    // Everything held in memory meanwhile is on disk now.
    if (error.empty())
      return shown == was ? std::optional(StatusLine::success("Document saved")) : std::nullopt;
    return StatusLine::error("Cannot save the document: " + error);
  }
  const auto& warnings = store->warnings();
  if (warnings.size() == m_reported_warnings) return std::nullopt;
  auto first = warnings[m_reported_warnings];
  auto more = warnings.size() - m_reported_warnings - 1;
  m_reported_warnings = warnings.size();
  return StatusLine::error("Part of the document could not be read: " + first +
                           (more ? " (and " + std::to_string(more) + " more)" : ""));
}

// Each request opens the desktop save picker with the request's title, file name, filter, thread
// name and wake callback, and wraps the picker's receiver for polling.
SaveDialog portal_save_dialog() {
  return [](const SaveRequest& q) -> std::unique_ptr<SaveReceiver> {
    auto receiver = vorn_ui::PickRequest::save(q.title, q.accept_label, q.file_name)
                        .filter(vorn_ui::FileFilter::named(q.filter_name).glob(q.filter_glob))
                        .thread_name(q.thread_name)
                        .notify(q.on_answer)
                        .send();
    return std::make_unique<PortalReceiver>(std::move(receiver));
  };
}

// m_state is handed m_document's document, so m_document must be declared before m_state for it to
// be constructed first. Focusing the catalog focuses the named schema, if any, and always opens
// the navigator.
DbClientApp::DbClientApp(Session session, bool sample_workspace, DocumentSource document,
                         SaveDialog save_dialog)
    : m_document(std::move(document)),
      m_state(std::move(session), sample_workspace ? Workspace::Sample : Workspace::Document,
              m_document.doc(), std::move(save_dialog)),
      m_empty_state(make_empty_state()) {
  m_state.on_focus_catalog = [this](const std::optional<std::string>& schema) {
    if (schema) schema_tree.focus_schema(*schema);
    navigator.choice = NavigatorChoice::Open;
  };
}

std::unique_ptr<DbClientApp> DbClientApp::make_empty() {
  return std::make_unique<DbClientApp>(Session(), false, DocumentSource::from(nullptr));
}

// The launch width decides below whether the navigator starts open.
std::unique_ptr<DbClientApp> DbClientApp::make(const vorn_ui::LaunchArgs& args) {
  StartMode mode = choose_start_mode([&](std::string_view flag) { return args.has(flag); });
  // The empty start reads no environment.
  StartEnv env = mode == StartMode::Empty ? StartEnv{} : StartEnv::from_process();
  return make(mode, env, args.initial_width(), DocumentSource::from(args.persistence()));
}

// A non-empty start builds the sample session, opens the form for DB_CLIENT_MODAL and applies the
// error and confirm variables before the mode's own step, so --confirm's drop statement replaces a
// DB_CLIENT_CONFIRM delete statement. --status pins the status bubble and shows it as hovered.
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
    if (env.modal) app->connection_form.open_form();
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
        app->connection_form.open_form();
        break;
      case StartMode::Confirm:
        app->m_state.pending_confirmation = std::string(sample_drop_statement());
        break;
      default:
        break;
    }
  }
  // Without a width the default 1280 counts as wide; with 820 as the threshold, 800 starts closed
  // and 820 open.
  bool wide = width.value_or(DEFAULT_WIDTH) >= NAVIGATOR_WIDE_MIN;
  app->navigator.flap.position = wide ? 1.0f : 0.0f;
  app->navigator.choice = wide ? NavigatorChoice::Open : NavigatorChoice::Closed;
  return app;
}

// The document's save status is applied before anything else; sync_frame then yields the text
// object the editor binds to and pulls from. redraw_requested, set by handle_operation, is
// consumed last and turned into one redraw request.
void DbClientApp::frame_update(vorn_ui::FrameContext& ctx) {
  m_now = ctx.now;
  if (auto status = m_document.status_change(m_state.session.status)) {
    m_state.session.status = std::move(*status);
    ctx.request_redraw();
  }
  vorn_ui::doc::ObjId editor_text = m_state.sync_frame();
  take_password_request();
  m_editor.bind_text(m_document.doc(), editor_text);
  if (m_editor.pull()) ctx.request_redraw();
  m_query.apply_pending(ctx);  // divider and height-menu actions from accessibility
  refresh_search_catalog();
  if (m_state.redraw_requested) {
    m_state.redraw_requested = false;
    ctx.request_redraw();
  }
}

// The size is fixed and ignores the offered constraint.
vorn_ui::Size DbClientApp::measure(vorn_ui::UiContext&, vorn_ui::Size) {
  return {static_cast<double>(DEFAULT_WIDTH), static_cast<double>(DEFAULT_HEIGHT)};
}

std::vector<std::string> DbClientApp::operation_types() const {
  return {std::string(DB_OPERATION_TYPE)};
}

// Only DB operations with an execution mode are taken. Tracked ones start in the state and are
// followed through poll_operation; others run at once, and a failure's message becomes the start
// reply's.
StartReply DbClientApp::start_operation(vorn_actions::InvocationId id, ExecutionMode mode,
                                        const vorn_actions::EncodedAction& action) {
  if (mode == ExecutionMode::None || action.type_name != DB_OPERATION_TYPE)
    return StartReply::not_handled();
  if (mode == ExecutionMode::Tracked)
    return m_state.start_operation(id, Tracking::Tracked, action.payload);
  auto handled = handle_operation(mode, action);
  if (handled.kind == HandleReply::Kind::Failed) return StartReply::failed(handled.message);
  return StartReply::succeeded();
}

PollReply DbClientApp::poll_operation(vorn_actions::InvocationId id, bool cancel) {
  return m_state.poll_operation(id, cancel ? PollRequest::Cancel : PollRequest::Progress);
}

// A payload that does not decode and an operation that fails both return their error text; success
// asks for a redraw on the next frame.
HandleReply DbClientApp::handle_operation(ExecutionMode mode,
                                          const vorn_actions::EncodedAction& action) {
  if (mode == ExecutionMode::None || action.type_name != DB_OPERATION_TYPE)
    return HandleReply::not_handled();
  auto operation = decode_db_client_operation(action.payload);
  if (!operation) return HandleReply::failed(operation.error());
  if (auto done = m_state.execute(*operation); !done) return HandleReply::failed(done.error());
  m_state.redraw_requested = true;
  return HandleReply::handled();
}

vorn_ui::LaunchDescription launch_description() {
  vorn_ui::LaunchDescription d;
  d.app_id = "dev.vorn.db-client";
  d.flags.assign(START_FLAGS.begin(), START_FLAGS.end());
  // The framework hands out its waker in setup, before it asks for the root.
  auto waker = std::make_shared<std::function<void()>>();
  // *waker is read when the factory runs, so it sees the waker setup has stored by then.
  d.make_root = [waker] {
    auto app = DbClientApp::make_empty();
    app->state().set_waker(*waker);
    return vorn_ui::RootWidget(std::move(app));
  };
  d.make_root_from_args = [waker](const vorn_ui::LaunchArgs& args) {
    auto app = DbClientApp::make(args);
    app->state().set_waker(*waker);
    return vorn_ui::RootWidget(std::move(app));
  };
  d.setup = [waker](vorn_ui::App& app) {
    register_db_action_decoder(app.action_registry_mut());
    app.set_window_title("Database Client");
    *waker = app.waker();
  };
  d.default_size = [] {
    return vorn_ui::Size{static_cast<double>(DEFAULT_WIDTH), static_cast<double>(DEFAULT_HEIGHT)};
  };
  d.should_open_window = [] { return true; };
  d.open_persistence = vorn_ui::persist::open;
  d.options = {.resizable = true, .fullscreen = false, .antialias = true, .accessible = true};
  d.action_registry = std::make_shared<vorn_actions::ActionRegistry>();
  // Automation's "invoke" reaches the same entry points as the action framework.
  d.invoke_operation = [](vorn_ui::Widget& root, std::string_view type, std::string_view payload,
                          ExecutionMode mode) -> std::expected<bool, std::string> {
    // The framework may host the root inside its own widgets (the palette), which pass the
    // operation interface through.
    auto* target = dynamic_cast<vorn_actions::OperationTarget*>(&root);
    if (!target) return std::unexpected(std::string("the window's root takes no operations"));
    // Handled becomes true, a reply that did not handle it false, and Failed an error carrying its
    // message.
    auto reply = target->handle_operation(mode, {std::string(type), std::string(payload)});
    if (reply.kind == HandleReply::Kind::Failed) return std::unexpected(reply.message);
    return reply.kind == HandleReply::Kind::Handled;
  };
  return d;
}

}  // namespace db_client
