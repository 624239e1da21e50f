// The root widget's command surface in a headless frame loop: semantic actions on element
// identifiers, the palette over the window finding and invoking the published actions, and the
// document workspace's connection actions.
#include <gtest/gtest.h>

#include <thread>

#include "document/doc.h"
#include "text_widget_harness.h"
#include "views/app.h"
#include "views/element_ids.h"
#include "vorn_ui/frame_driver.h"

namespace db_client {
namespace {

using vorn_actions::ExecutionMode;
using vorn_actions::HandleReply;
using vorn_actions::StartReply;
using vorn_ui::ActionKind;
using vorn_ui::testing::key;
using vorn_ui::testing::typed;

// Test window: a PaletteHost owns the app and puts the command palette over it, and a FrameDriver
// renders and dispatches through the host. m_app is a raw pointer taken before ownership moves
// into the host, and it stays valid while m_host lives.
class Window {
 public:
  // Sizes the window and renders one frame so that layout, hit areas and the accessibility tree
  // exist before the test acts.
  explicit Window(std::unique_ptr<DbClientApp> app, vorn_ui::Size size = {1280, 800}) {
    m_app = app.get();
    m_host = std::make_unique<vorn_ui::PaletteHost>(std::move(app));
    m_driver = std::make_unique<vorn_ui::FrameDriver>(
        *m_host, m_text, vorn_ui::Theme::default_theme(), [] { return vorn_ui::Clock::now(); });
    m_driver->resize(size);
    frame();
  }
  DbClientApp& app() { return *m_app; }
  vorn_ui::CommandPalette& palette() { return m_host->palette(); }
  void frame() {
    vorn_ui::RecordingScene scene;
    m_driver->frame(scene);
  }
  // Each dispatched event is followed by a frame, so its effects show in the next tree or state
  // read.
  void send(const vorn_ui::Event& e) {
    m_driver->dispatch(e);
    frame();
  }
  // Sends one typed event per char of s.
  void type(std::string_view s) {
    for (char c : s) send(typed(std::string(1, c)));
  }
  // Performs a semantic action on an element id and returns whether anything handled it, then
  // renders a frame so the result is visible.
  bool act(std::string_view id, ActionKind kind, std::string text = {}) {
    bool handled = m_driver->semantic_action(id, {kind, std::move(text)});
    frame();
    return handled;
  }
  bool select(std::string_view id, vorn_ui::AccessTextSelection selection) {
    bool handled = m_driver->semantic_action(id, {ActionKind::SetSelection, {}, selection});
    frame();
    return handled;
  }
  // Returns a copy of the tree. Pointers returned by find point into that copy, so the copy must
  // outlive them.
  vorn_ui::AccessNode tree() const { return m_driver->accessibility(); }
  // Frames until the palette's tracked operation and the worker are done.
  void settle() {
    // Polls at most 2000 times with a 2 ms sleep, roughly four seconds, while the palette's
    // operation is Running or the app has worker work. It does not fail on timeout, and the final
    // frame applies whatever arrived last.
    for (int i = 0; i < 2000 && (palette().stage() == vorn_ui::CommandPalette::Stage::Running ||
                                 m_app->has_work_in_flight());
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
    frame();
  }

 private:
  vorn_ui::FixedTextRenderer m_text;
  DbClientApp* m_app = nullptr;
  std::unique_ptr<vorn_ui::PaletteHost> m_host;
  std::unique_ptr<vorn_ui::FrameDriver> m_driver;
};

// The sample workspace in Default mode with no environment overrides and no backing document; the
// width sets the starting layout.
std::unique_ptr<DbClientApp> sample(uint32_t width = 1280) {
  return DbClientApp::make(StartMode::Default, StartEnv{}, width, DocumentSource::from(nullptr));
}

// The document workspace over a document that already holds `actions`.
std::unique_ptr<DbClientApp> document_workspace(const std::vector<DbAction>& actions) {
  auto source = DocumentSource::from(nullptr);
  // Each action is written into the document before the app is built, and a rejected action fails
  // the test.
  for (const DbAction& a : actions) EXPECT_TRUE(apply_db_action(source.doc(), a));
  return DbClientApp::make(StartMode::Empty, StartEnv{}, 1280, std::move(source));
}

vorn_actions::Resource resolve(DbClientApp& app, const std::string& id, const std::string& action) {
  // Expects exactly one search provider and asks it for a resource by id and action. A miss yields
  // a default Resource, whose empty id the tests check.
  auto providers = app.search_providers();
  EXPECT_EQ(providers.size(), 1u);
  auto r = providers[0]->resolve({id, action});
  return r ? *r : vorn_actions::Resource{};
}

TEST(SemanticActions, OnTheSampleWorkspace) {
  Window w(sample());
  Session& s = w.app().session();
  // The toggle: not with the second kind; the third flips the open state.
  ASSERT_TRUE(w.app().navigator_is_open());
  // Focus is not handled by the toggle, while Toggle and Activate both flip the navigator.
  EXPECT_FALSE(w.act("db.sidebar.toggle", ActionKind::Focus));
  EXPECT_TRUE(w.app().navigator_is_open());
  EXPECT_TRUE(w.act("db.sidebar.toggle", ActionKind::Toggle));
  EXPECT_FALSE(w.app().navigator_is_open());
  EXPECT_TRUE(w.act("db.sidebar.toggle", ActionKind::Activate));
  EXPECT_TRUE(w.app().navigator_is_open());

  // An id without the separator element_id::table puts in, or one naming an unknown table, is not
  // handled. Only a known table is activated and selected.
  EXPECT_FALSE(w.act("db.table:mainalbums", ActionKind::Activate));
  EXPECT_FALSE(w.act(element_id::table("main", "nope"), ActionKind::Activate));
  EXPECT_TRUE(w.act(element_id::table("main", "albums"), ActionKind::Activate));
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "albums"}));
  const bool expanded = w.app().schema_tree.schema_expanded("main");
  // Activating a schema row flips whether it is expanded.
  EXPECT_TRUE(w.act("db.schema:main", ActionKind::Activate));
  EXPECT_NE(w.app().schema_tree.schema_expanded("main"), expanded);
  EXPECT_FALSE(w.act("db.schema:nope", ActionKind::Activate));
  // Removing an id that matches no connection is not handled.
  EXPECT_FALSE(w.act("db.connection.remove:" + Uuid::new_v4().to_string(), ActionKind::Activate));

  EXPECT_TRUE(w.act("db.query.snippets", ActionKind::Activate));
  EXPECT_TRUE(w.act("db.query.snippets", ActionKind::Activate));  // toggles closed again
  EXPECT_TRUE(w.act("db.tab:structure", ActionKind::Activate));
  EXPECT_EQ(s.tab, WorkspaceTab::Structure);
  EXPECT_TRUE(w.act("db.tab:query", ActionKind::Activate));
  EXPECT_TRUE(w.act("db.editor.sql", ActionKind::SetValue, "SELECT 42 AS answer"));
  EXPECT_EQ(read_editor_text(w.app().state().doc()), "SELECT 42 AS answer");
  EXPECT_EQ(w.tree().find("db.editor.sql")->value, "SELECT 42 AS answer");
  // A screen reader reads and moves the caret and selection of the editor and the form's fields.
  EXPECT_TRUE(w.select("db.editor.sql", {7, 9}));
  EXPECT_EQ(w.tree().find("db.editor.sql")->text_selection, (vorn_ui::AccessTextSelection{7, 9}));
  EXPECT_EQ(read_editor_text(w.app().state().doc()), "SELECT 42 AS answer");

  // Run through its identifier; disabled in the tree while disconnected.
  const uint64_t gen = s.query_generation;
  // Running through its id adds one generation after settle, and history records the editor text.
  EXPECT_TRUE(w.act("db.query.run", ActionKind::Activate));
  w.settle();
  EXPECT_EQ(s.query_generation, gen + 1);
  EXPECT_EQ(s.history.back().sql, "SELECT 42 AS answer");
  EXPECT_FALSE(w.tree().find("db.query.run")->disabled);
  // The tree reads session state each time it is built, so clearing connected shows the run button
  // disabled without a frame.
  s.connected = false;
  EXPECT_TRUE(w.tree().find("db.query.run")->disabled);

  // While the form is open only its own elements are taken, and its tree is the window's.
  EXPECT_TRUE(w.act("db.new-connection", ActionKind::Activate));
  EXPECT_TRUE(w.app().connection_form.open);
  // With the form open, workspace elements are refused and the tree's root is the form itself.
  EXPECT_FALSE(w.act("db.tab:data", ActionKind::Activate));
  EXPECT_EQ(s.tab, WorkspaceTab::Query);
  EXPECT_EQ(w.tree().label, "New database connection");
  EXPECT_EQ(w.tree().find("db.workspace"), nullptr);
  EXPECT_TRUE(w.act("db.modal.engine:sqlite", ActionKind::Activate));
  EXPECT_TRUE(w.act("db.modal.field:name", ActionKind::SetValue, "Scratch"));
  EXPECT_TRUE(w.select("db.modal.field:name", {0, 3}));
  EXPECT_EQ(w.tree().find("db.modal.field:name")->text_selection,
            (vorn_ui::AccessTextSelection{0, 3}));
  const size_t before = s.connections.size();
  EXPECT_TRUE(w.act("db.modal.save", ActionKind::Activate));
  EXPECT_FALSE(w.app().connection_form.open);
  ASSERT_EQ(s.connections.size(), before + 1);  // the sample workspace adds it in memory
  EXPECT_EQ(s.connections.back().name, "Scratch");
}

TEST(SemanticActions, NarrowWindowClosesTheNavigatorOnTableChoice) {
  Window w(sample(700), {700, 600});
  EXPECT_FALSE(w.app().navigator_is_open());
  // The navigator starts closed at this width, and the toggle's pressed flag reports the open
  // state.
  const auto tree = w.tree();  // find() points into it: keep it alive
  auto* toggle = tree.find("db.sidebar.toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->pressed);
  EXPECT_TRUE(w.act("db.sidebar.toggle", ActionKind::Toggle));
  EXPECT_TRUE(w.tree().find("db.sidebar.toggle")->pressed);
  // On a narrow window, focusing a table closes the navigator again.
  EXPECT_TRUE(w.act(element_id::table("main", "invoices"), ActionKind::Focus));
  EXPECT_FALSE(w.app().navigator_is_open());
}

// Chooses the result that `pick` accepts with the arrow keys and Enter.
template <class Pick>
bool choose(Window& w, Pick pick) {
  // Finds the first result pick accepts, presses Down until the palette's selection reaches it,
  // then Enter. It returns false without sending keys when nothing matches.
  const auto& results = w.palette().results();
  auto it = std::find_if(results.begin(), results.end(), pick);
  if (it == results.end()) return false;
  size_t index = static_cast<size_t>(it - results.begin());
  while (w.palette().selected() != index) w.send(key(vorn_ui::Key::Down));
  w.send(key(vorn_ui::Key::Enter));
  return true;
}

TEST(Palette, FindsBrowsesAndRunsSavedQueries) {
  Window w(sample());
  Session& s = w.app().session();
  // The chord opens the palette, and typing filters its results. Choosing a table result selects
  // that table and closes the palette.
  w.send(vorn_ui::testing::chord("k"));
  ASSERT_TRUE(w.palette().is_open());
  w.type("inv");
  ASSERT_TRUE(choose(w, [](const auto& r) { return r.detail == "main.invoices"; }));
  w.settle();
  EXPECT_EQ(s.selected_table, (SelectedTable{"main", "invoices"}));
  EXPECT_FALSE(w.palette().is_open());

  w.send(vorn_ui::testing::chord("k"));
  // Typing "begin" finds the snippet titled Transaction, and Escape closes the palette.
  w.type("begin");
  EXPECT_TRUE(std::any_of(w.palette().results().begin(), w.palette().results().end(),
                          [](const auto& r) { return r.title == "Transaction"; }));
  w.send(key(vorn_ui::Key::Escape));

  // Save the editor text under a name, then run it from its own result.
  ASSERT_TRUE(w.act("db.editor.sql", ActionKind::SetValue, "SELECT 7 AS seven"));
  w.send(vorn_ui::testing::chord("k"));
  w.type("save current");
  ASSERT_TRUE(choose(w, [](const auto& r) { return r.title == "Save current query"; }));
  // Saving asks for a name as a parameter stage. Typing the name and pressing Enter stores the
  // editor text as a saved query in the document.
  ASSERT_EQ(w.palette().stage(), vorn_ui::CommandPalette::Stage::Parameter);
  w.type("Sevens");
  w.send(key(vorn_ui::Key::Enter));
  EXPECT_FALSE(w.palette().is_open()) << w.palette().status();
  auto saved = load_saved_queries(w.app().state().doc());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].sql, "SELECT 7 AS seven");

  ASSERT_TRUE(w.act("db.editor.sql", ActionKind::SetValue, "SELECT 1"));
  w.send(vorn_ui::testing::chord("k"));
  w.type("sevens");
  // The saved query runs its stored SQL, not the editor's current "SELECT 1", after a confirmation
  // step.
  ASSERT_TRUE(choose(w, [](const auto& r) { return r.title == "Sevens"; }));
  ASSERT_EQ(w.palette().stage(), vorn_ui::CommandPalette::Stage::Confirm);  // runs SQL
  w.send(key(vorn_ui::Key::Enter));
  w.settle();
  EXPECT_EQ(s.history.back().sql, "SELECT 7 AS seven");
}

TEST(OperationHandler, SavedQueryWithoutConnectionAndModes) {
  const Uuid query = Uuid::new_v4();
  auto app =
      document_workspace({DbAction(DbAction::SaveQuery{query.to_string(), "q", "SELECT 1"})});
  Window w(std::move(app));
  auto r = resolve(w.app(), "saved-query:" + query.to_string(), "run");
  ASSERT_EQ(r.id, "saved-query:" + query.to_string());
  auto payload = r.find_action("run")->encode();
  ASSERT_TRUE(payload);
  // A saved query resolved with no saved connection fails with the same message whether run
  // immediately or tracked.
  EXPECT_EQ(w.app().handle_operation(ExecutionMode::Immediate, *payload),
            HandleReply::failed("invalid database connection id"));
  EXPECT_EQ(w.app().start_operation(1, ExecutionMode::Tracked, *payload),
            StartReply::failed("invalid database connection id"));
  // ExecutionMode::None, or the same payload under another kind string, is not handled at all.
  EXPECT_EQ(w.app().handle_operation(ExecutionMode::None, *payload), HandleReply::not_handled());
  EXPECT_EQ(
      w.app().handle_operation(ExecutionMode::Immediate, {"db_client.action", payload->payload}),
      HandleReply::not_handled());
  // The workspace resource only for a top-level request from a window.
  EXPECT_EQ(w.app().resources({std::nullopt, "main"}).size(), 1u);
  EXPECT_TRUE(w.app().resources({std::string("database"), "main"}).empty());
  EXPECT_TRUE(w.app().resources({std::nullopt, std::nullopt}).empty());
  // No saved connection: the root exposes no node of its own.
  EXPECT_EQ(w.app().accessibility(), std::nullopt);
}

TEST(ConnectionResources, ChangesOnlyOutsideTheSample) {
  Window sample_window(sample());
  const auto& sample_conn = sample_window.app().session().connections[0];
  std::string sid = "connection:" + sample_conn.id.to_string();
  // The sample profile resolves connect but offers neither rename nor remove.
  EXPECT_EQ(resolve(sample_window.app(), sid, "connect").id, sid);
  EXPECT_TRUE(resolve(sample_window.app(), sid, "rename").id.empty());
  EXPECT_TRUE(resolve(sample_window.app(), sid, "remove").id.empty());

  ConnectionProfile p = new_profile("Local file", EngineKind::SQLite);
  Window w(document_workspace({DbAction(add_connection_action(p))}));
  std::string id = "connection:" + p.id.to_string();
  auto r = resolve(w.app(), id, "rename");
  ASSERT_EQ(r.id, id);
  EXPECT_NE(r.find_action("remove"), nullptr);
  auto rename = r.find_action("rename")->encode(vorn_actions::ActionArgs::with_value("Renamed"));
  ASSERT_TRUE(rename);
  // A rename dispatched as a document action updates the session's profile after a frame, and the
  // resource is republished under the new title.
  ASSERT_TRUE(w.app().dispatch_document_action(*rename));
  w.frame();
  EXPECT_EQ(w.app().session().connections[0].name, "Renamed");
  EXPECT_EQ(resolve(w.app(), id, "connect").title, "Renamed");  // republished
  auto stats = w.app().search_providers()[0]->stats();
  w.frame();
  w.frame();
  // Idle frames leave the provider's stats unchanged, so an unchanged state is published only
  // once.
  EXPECT_EQ(w.app().search_providers()[0]->stats(), stats);  // unchanged frames publish once
}

}  // namespace
}  // namespace db_client
