// The root widget as the framework builds it: launch description, start-up modes and their
// environment, the operation entry points and the first frame, headless.
#include "views/app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "core/sample.h"
#include "document/doc.h"
#include "vorn_actions/registry.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"

namespace db_client {
namespace {

using vorn_actions::ExecutionMode;
using vorn_actions::HandleReply;
using vorn_actions::PollReply;
using vorn_actions::StartReply;

// Every start-up variable the tests touch. Env clears all of them, not only the ones a case sets,
// so a variable left by one case cannot leak into the next.
const char* const kVars[] = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL",
                             "DB_CLIENT_ERROR", "DB_CLIENT_CONFIRM"};

using Vars = std::vector<std::pair<const char*, const char*>>;

// Sets the named variables for one test and clears every start-up variable around it.
class Env {
 public:
  // Clearing first and then setting with overwrite flag 1 leaves exactly this case's variables in
  // the environment. An empty value still counts as set: the case {"DB_CLIENT_ERROR", ""} below
  // still expects the Error status.
  explicit Env(Vars vars) {
    clear();
    for (auto [k, v] : vars) ::setenv(k, v, 1);
  }
  // Clears again on scope exit so later tests in the same process start with no start-up
  // variables.
  ~Env() { clear(); }

 private:
  static void clear() {
    for (const char* k : kVars) ::unsetenv(k);
  }
};

// Builds the root from command-line flags the way the framework does, using the description's flag
// list and default window size, then returns it typed as DbClientApp.
std::unique_ptr<DbClientApp> launch(std::vector<std::string> argv) {
  auto d = launch_description();
  vorn_ui::LaunchArgs args(d.flags, std::move(argv), d.default_size());
  auto root = d.make_root_from_args(args);
  // A root of any other type makes the cast yield null, and EXPECT_NE records the failure.
  auto* app = dynamic_cast<DbClientApp*>(root.get());
  EXPECT_NE(app, nullptr);
  // Ownership moves from the generic root to the typed pointer returned below, so the object is
  // deleted exactly once.
  root.release();
  return std::unique_ptr<DbClientApp>(app);
}

// Minimal App handed to setup(). It records the window title and owns the registry so the test can
// see what setup registered; the waker does nothing and persistence returns a default handle.
class RecordingApp final : public vorn_ui::App {
 public:
  std::string title;
  vorn_actions::ActionRegistry registry;
  vorn_ui::PersistenceHandle none;
  void set_window_title(std::string t) override { title = std::move(t); }
  vorn_actions::ActionRegistry& action_registry_mut() override { return registry; }
  std::function<void()> waker() override {
    return [] {};
  }
  const vorn_ui::PersistenceHandle& persistence() const override { return none; }
};

// Depth-first, pre-order search that checks the node itself before its children. It returns the
// first node whose identifier matches, or null when none in the subtree does.
const vorn_ui::AccessNode* find_node(const vorn_ui::AccessNode& node, std::string_view id) {
  if (node.identifier == id) return &node;
  for (const auto& child : node.children)
    if (const auto* hit = find_node(child, id)) return hit;
  return nullptr;
}

TEST(LaunchDescription, IdentityFlagsAndSettings) {
  auto d = launch_description();
  EXPECT_TRUE(d.app_id.ends_with(".db-client"));
  EXPECT_EQ(d.flags, (std::vector<std::string>{"--empty", "--status", "--connect", "--confirm"}));
  EXPECT_TRUE(d.font_files.empty() && d.mime_types.empty() && d.url_schemes.empty() &&
              d.environment.empty());
  auto size = d.default_size();
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 800);
  EXPECT_TRUE(d.should_open_window());
  EXPECT_TRUE(static_cast<bool>(d.open_persistence));
  // Compares each of the four low bytes of the packed options word, least significant first, with
  // the expected per-byte values.
  for (int byte = 0; byte < 4; ++byte)
    EXPECT_EQ((d.options.to_word() >> (8 * byte)) & 0xFF,
              (std::array<uint32_t, 4>{1, 0, 1, 1}[byte]));

  RecordingApp app;
  // setup must run against an App so its window title and registered action types can be read back
  // afterwards.
  d.setup(app);
  EXPECT_EQ(app.title, "Database Client");
  EXPECT_TRUE(app.registry.contains("db_client.action"));

  // The constructor without arguments: the empty workspace, navigator left at its defaults.
  Env env(Vars{{"DB_CLIENT_ERROR", "1"}});
  // DB_CLIENT_ERROR is set just above, yet the status below stays idle: make_root reads no
  // start-up variable.
  auto root = d.make_root();
  auto& empty = dynamic_cast<DbClientApp&>(*root);
  EXPECT_FALSE(empty.state().sample_workspace());
  EXPECT_TRUE(empty.session().connections.empty());
  EXPECT_EQ(empty.session().status, StatusLine::idle());
  // An open flap with no recorded choice. launch() below instead sets both from the window width.
  EXPECT_EQ(empty.navigator.flap.position, 1.0f);
  EXPECT_EQ(empty.navigator.choice, std::nullopt);
}

TEST(StartModes, FlagsAndEnvironment) {
  // One start mode: the argv flags and variables in, then the expected sample workspace, pinned
  // status, status kind, form state and pending confirmation text.
  struct Case {
    const char* why;
    std::vector<std::string> argv;
    std::vector<std::pair<const char*, const char*>> env;
    bool sample;
    bool pinned;
    StatusKind status;
    bool form_open;
    std::optional<std::string> confirmation;
  } cases[] = {
      {"no flags", {}, {}, true, false, StatusKind::Success, false, std::nullopt},
      {"empty wins over status",
       {"--status", "--empty"},
       {},
       false,
       false,
       StatusKind::Idle,
       false,
       std::nullopt},
      {"empty reads no environment",
       {"--empty"},
       {{"DB_CLIENT_ERROR", "1"}, {"DB_CLIENT_MODAL", ""}},
       false,
       false,
       StatusKind::Idle,
       false,
       std::nullopt},
      {"status with an error",
       {"--status"},
       {{"DB_CLIENT_ERROR", ""}},
       true,
       true,
       StatusKind::Error,
       false,
       std::nullopt},
      {"connect opens the form",
       {"--connect"},
       {},
       true,
       false,
       StatusKind::Success,
       true,
       std::nullopt},
      {"modal variable opens the form",
       {},
       {{"DB_CLIENT_MODAL", "yes"}},
       true,
       false,
       StatusKind::Success,
       true,
       std::nullopt},
      {"confirm flag",
       {"--confirm"},
       {},
       true,
       false,
       StatusKind::Success,
       false,
       "DROP TABLE albums;"},
      {"confirm variable",
       {},
       {{"DB_CLIENT_CONFIRM", "1"}},
       true,
       false,
       StatusKind::Success,
       false,
       "DELETE FROM tracks"},
      {"confirm flag over the variable",
       {"--confirm"},
       {{"DB_CLIENT_CONFIRM", "1"}},
       true,
       false,
       StatusKind::Success,
       false,
       "DROP TABLE albums;"},
      {"connect before confirm",
       {"--confirm", "--connect"},
       {},
       true,
       false,
       StatusKind::Success,
       true,
       std::nullopt},
      {"non-UTF-8 variable is unset",
       {},
       {{"DB_CLIENT_ERROR", "\xff"}},
       true,
       false,
       StatusKind::Success,
       false,
       std::nullopt},
      {"unknown flags are ignored",
       {"--verbose"},
       {},
       true,
       false,
       StatusKind::Success,
       false,
       std::nullopt},
  };
  // Each case builds its own Env, so the variables of the previous case are cleared before this
  // launch reads the environment.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Env env(c.env);
    auto app = launch(c.argv);
    EXPECT_EQ(app->state().sample_workspace(), c.sample);
    // The sample workspace always brings three connections and the empty workspace brings none, so
    // the count follows the sample flag.
    EXPECT_EQ(app->session().connections.size(), c.sample ? 3u : 0u);
    EXPECT_EQ(app->status_pinned, c.pinned);
    EXPECT_EQ(app->session().status.kind, c.status);
    // The error text is checked only for the Error case; the other status kinds have no fixed text
    // here.
    if (c.status == StatusKind::Error) {
      EXPECT_EQ(app->session().status.text,
                "Connection refused \u2014 retry when the server is reachable");
    }
    EXPECT_EQ(app->connection_form.open, c.form_open);
    // An opened form starts with the default name, host and port whether --connect or
    // DB_CLIENT_MODAL opened it.
    if (c.form_open) {
      EXPECT_EQ(app->connection_form.text(FormField::Name), "New connection");
      EXPECT_EQ(app->connection_form.text(FormField::Host), "localhost");
      EXPECT_EQ(app->connection_form.text(FormField::Port), "5432");
    }
    // The source picks the text: --confirm gives "DROP TABLE albums;" and DB_CLIENT_CONFIRM gives
    // "DELETE FROM tracks". With both, the flag's text wins. Adding --connect opens the form and
    // leaves no confirmation.
    EXPECT_EQ(app->state().pending_confirmation, c.confirmation);
  }
}

TEST(StartModes, TableAndTabVariables) {
  {
    Env env(Vars{{"DB_CLIENT_TAB", "structure"}});
    auto app = launch({});
    EXPECT_EQ(app->session().tab, WorkspaceTab::Structure);
    ASSERT_TRUE(app->session().selected_table);  // whatever the sample session selected
    // The Structure tab loads no data page, unlike the Data tab in the next block.
    EXPECT_FALSE(app->session().data_page);
  }
  {
    Env env(Vars{{"DB_CLIENT_TABLE", "tracks"}, {"DB_CLIENT_TAB", "data"}});
    auto app = launch({});
    EXPECT_EQ(app->session().tab, WorkspaceTab::Data);
    EXPECT_EQ(app->session().selected_table->table, "tracks");
    ASSERT_TRUE(app->session().data_page);  // drained before the window shows
    // No query is left in flight once the window can show, so nothing arrives after the first
    // frame.
    EXPECT_EQ(app->session().worker.in_flight(), 0u);
  }
}

TEST(StartModes, NavigatorFromTheWidth) {
  // An empty Vars list still clears every start-up variable, so only the window width drives the
  // navigator.
  Env env(Vars{});
  struct Case {
    std::vector<std::string> argv;
    float position;
    NavigatorChoice choice;
  } cases[] = {
      {{"--window-size=819x600"}, 0.0, NavigatorChoice::Closed},
      {{"--window-size=820x600"}, 1.0, NavigatorChoice::Open},
      {{}, 1.0, NavigatorChoice::Open},  // 1280 by default
      {{"--empty", "--window-size=640x480"}, 0.0, NavigatorChoice::Closed},
  };
  for (const auto& c : cases) {
    auto app = launch(c.argv);
    // The argv size is streamed into the failure message to tell the cases apart.
    EXPECT_EQ(app->navigator.flap.position, c.position) << c.argv.size();
    EXPECT_EQ(app->navigator.choice, c.choice);
  }
}

TEST(OperationEntryPoints, ModesTypesAndPayloads) {
  Env env(Vars{});
  auto app = launch({});
  const std::string id = app->session().active_profile()->id.to_string();
  // Captured before any query runs, to build both a current result request and a stale one (gen -
  // 1).
  const auto gen = app->session().query_generation;
  auto op = [&](DbClientOperation o) { return encode(o); };

  EXPECT_EQ(app->operation_types(), std::vector<std::string>{"db_client.operation"});
  // ExecutionMode::None is refused even for a valid, current payload.
  EXPECT_EQ(app->handle_operation(ExecutionMode::None, op(DbClientOperation::ShowResult{id, gen})),
            HandleReply::not_handled());
  // The payload type is the action type, not the one operation type reported above, so it is not
  // handled.
  EXPECT_EQ(app->handle_operation(ExecutionMode::Immediate, {"db_client.action", "{}"}),
            HandleReply::not_handled());
  EXPECT_EQ(
      app->start_operation(1, ExecutionMode::None, op(DbClientOperation::ShowResult{id, gen})),
      StartReply::not_handled());
  // A malformed payload of the right type fails with a non-empty message instead of being ignored.
  auto bad = app->handle_operation(ExecutionMode::Immediate, {"db_client.operation", "{oops"});
  EXPECT_EQ(bad.kind, HandleReply::Kind::Failed);
  EXPECT_FALSE(bad.message.empty());
  EXPECT_EQ(app->handle_operation(ExecutionMode::Immediate,
                                  op(DbClientOperation::ShowResult{id, gen - 1})),
            HandleReply::failed("the query result is no longer current"));
  EXPECT_EQ(
      app->handle_operation(ExecutionMode::Immediate, op(DbClientOperation::ShowResult{id, gen})),
      HandleReply::handled());
  EXPECT_EQ(
      app->start_operation(2, ExecutionMode::Immediate, op(DbClientOperation::ShowResult{id, gen})),
      StartReply::succeeded());

  // Mode 1 is tracked: polled to completion like the framework does.
  ASSERT_EQ(app->start_operation(3, ExecutionMode::Tracked,
                                 op(DbClientOperation::RunQuery{id, "SELECT 5"})),
            StartReply::running());
  PollReply reply;
  // Passes false on each poll and repeats until the operation leaves the Running state.
  do reply = app->poll_operation(3, false);
  while (reply.kind == PollReply::Kind::Running);
  EXPECT_EQ(reply, PollReply::succeeded(false));
  // Running a query advances the generation by exactly one, which makes earlier ShowResult
  // requests stale.
  EXPECT_EQ(app->session().query_generation, gen + 1);
}

TEST(FirstFrame, SyncsAndDrawsTheStatus) {
  Env env(Vars{});
  auto app = launch({"--status"});
  vorn_ui::FixedTextRenderer text;
  auto theme = vorn_ui::Theme::default_theme();
  vorn_ui::FrameContext frame{{text, theme, vorn_ui::Clock::now(), {0, 0, 1280, 800}}};
  // frame_update must run before the editor is read, because the sample workspace seeds the editor
  // text only on its first frame.
  app->frame_update(frame);
  // The sample workspace seeds the empty editor text on its first frame.
  EXPECT_EQ(read_editor_text(app->state().doc()), sample_query());
  EXPECT_EQ(app->editor().text(), sample_query());  // the editor follows the document

  vorn_ui::RecordingScene scene;
  vorn_ui::DrawContext draw(vorn_ui::UiContext{text, theme, frame.now, {0, 0, 1280, 800}}, scene);
  // Drawing into a RecordingScene lets the test find the drawn status text afterwards.
  app->draw(draw);
  const std::string summary = app->session().status.text;
  ASSERT_FALSE(summary.empty());
  const std::string status = app->status_text();
  // Joins the sample's label, the engine, the first schema's table count and the status summary
  // with middle-dot separators.
  EXPECT_EQ(status, "Sample \u00b7 chinook  \u00b7  SQLite  \u00b7  " +
                        std::to_string(app->session().catalog[0].tables.size()) +
                        " tables  \u00b7  " + summary);
  EXPECT_NE(scene.find_text(status), nullptr);  // the pinned bubble
  auto tree = app->accessibility();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->label, "Database Client");
  // The accessibility status node carries the same text that was drawn, so both stay in step.
  const vorn_ui::AccessNode* node = find_node(*tree, "db.status");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->label, status);
}

}  // namespace
}  // namespace db_client
