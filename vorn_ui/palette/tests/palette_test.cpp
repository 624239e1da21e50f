// The command palette driven through the frame loop with key and pointer events, over a root
// that publishes resources through a real search catalog and records the operations it gets.
#include "vorn_ui/palette.h"

#include <gtest/gtest.h>

#include "text_widget_harness.h"
#include "vorn_ui/frame_driver.h"

namespace vorn_ui {
namespace {

namespace va = vorn_actions;
using Stage = CommandPalette::Stage;
using testing::key;
using testing::typed;

// Every operation in these tests shares one type, so only the payload tells the recorded calls
// apart.
va::EncodedAction op(std::string payload) { return {"test.operation", std::move(payload)}; }

// The provider over the root's catalog and resources.
class TestProvider final : public SearchProvider {
 public:
  // Holds references only, so the catalog and resource list must outlive the provider. In these
  // tests both are members of the TestRoot that creates it.
  TestProvider(const SearchCatalog& catalog, const std::vector<va::Resource>& resources)
      : m_catalog(catalog), m_resources(resources) {}
  std::string name() const override { return "Test"; }
  std::optional<SearchStats> stats() const override { return m_catalog.stats(); }
  bool cursor_is_current(std::string_view c) const override {
    return m_catalog.cursor_is_current(c);
  }
  std::vector<SearchResult> query(std::string_view text, size_t limit) override {
    // An empty cursor asks for the first page. The limit is capped at kMaxResults before reaching
    // the catalog.
    auto page = m_catalog.query_page(text, "", std::min(limit, kMaxResults));
    return page ? page->results : std::vector<SearchResult>{};
  }
  Result<SearchPage> query_page(std::string_view text, std::string_view cursor,
                                size_t limit) override {
    return m_catalog.query_page(text, cursor, std::min(limit, kMaxResults));
  }
  std::optional<va::Resource> resolve(const va::ActionAddress& address) override {
    // A resource resolves only if its id matches and it has the named action, so an address naming
    // a missing action gives nullopt.
    for (const auto& r : m_resources) {
      if (r.id == address.resource_id && r.find_action(address.action_name)) return r;
    }
    return std::nullopt;
  }

 private:
  const SearchCatalog& m_catalog;
  const std::vector<va::Resource>& m_resources;
};

// The root records every event and operation call it receives. It serves resources through a real
// SearchCatalog, so the palette's search, invocation and cancel paths can be checked against what
// arrives.
class TestRoot final : public Widget,
                       public va::OperationTarget,
                       public SearchProviderSource,
                       public DocumentActionTarget {
 public:
  SearchCatalog catalog{"Test"};
  std::vector<va::Resource> published;
  std::vector<std::string> calls;  // "start 1 payload", "poll cancel", "handle 2 payload"
  std::vector<Event> events;
  va::StartReply start_reply = va::StartReply::running();
  std::vector<va::PollReply> poll_replies;  // consumed in order; then Running

  // Each published resource becomes one catalog document, searched by its title. Its first action
  // is the default command, so every resource needs at least one action.
  void publish(std::vector<va::Resource> rs) {
    published = std::move(rs);
    std::vector<SearchDocument> docs;
    for (const auto& r : published) {
      SearchDocument d;
      d.id = r.id;
      d.search_text = r.title;
      d.result = {r.title, "Test", r.kind, va::action_command({r.id, r.actions.front().name()})};
      docs.push_back(std::move(d));
    }
    // A failed ASSERT inside this void helper returns only from the helper; the calling test goes
    // on.
    ASSERT_TRUE(catalog.publish(std::move(docs)));
  }

  void handle_event(EventContext&, const Event& e) override { events.push_back(e); }
  std::optional<AccessNode> accessibility() const override {
    return AccessNode(AccessRole::Window, "Test window");
  }

  std::vector<std::string> operation_types() const override { return {"test.operation"}; }
  va::StartReply start_operation(va::InvocationId, va::ExecutionMode mode,
                                 const va::EncodedAction& a) override {
    calls.push_back("start " + std::to_string(static_cast<int>(mode)) + " " + a.payload);
    return start_reply;
  }
  va::PollReply poll_operation(va::InvocationId, bool cancel) override {
    calls.push_back(cancel ? "poll cancel" : "poll");
    // Once the queued replies run out, every poll reports Running, so a test that queues nothing
    // sees an operation that never ends.
    if (poll_replies.empty()) return va::PollReply::running();
    auto r = poll_replies.front();
    poll_replies.erase(poll_replies.begin());
    return r;
  }
  va::HandleReply handle_operation(va::ExecutionMode mode, const va::EncodedAction& a) override {
    calls.push_back("handle " + std::to_string(static_cast<int>(mode)) + " " + a.payload);
    return va::HandleReply::handled();
  }
  // The workspace's own command, offered on request rather than through the catalog.
  std::vector<va::Resource> resources(const va::ResourceRequest& request) override {
    // Only a window-level request without a parent gets the workspace command. Any nested request
    // gets nothing, so the command is not offered twice.
    if (request.parent || !request.window) return {};
    // A text operation: the palette asks for the SQL text, then the callback turns it into a
    // payload. Being destructive and set to Immediate with confirm, it goes through the Confirm
    // stage and then handle_operation.
    auto spec =
        va::ActionSpec::text_operation(
            "query", "Run SQL", "test.operation", {"SQL query", "SELECT \xe2\x80\xa6", {}},
            [](const va::ActionArgs& args) -> va::ActionResult<va::EncodedAction> {
              return op(args.text("value").value_or(""));
            })
            .destructive()
            .execution(
                {.mode = va::ExecutionMode::Immediate, .confirm = true, .explicit_setting = true});
    return {va::Resource{"test.workspace", "workspace", "Database", {std::move(spec)}}};
  }
  va::ActionResult<void> dispatch_document_action(const va::EncodedAction& a) override {
    calls.push_back("document " + a.payload);
    // An empty rename value produces exactly this payload. Refusing it lets a test check that a
    // document action's error stays in the palette.
    if (a.payload == "rename to ") return va::action_error("empty", "a name cannot be empty");
    return {};
  }
  std::vector<std::unique_ptr<SearchProvider>> search_providers() override {
    std::vector<std::unique_ptr<SearchProvider>> out;
    out.push_back(std::make_unique<TestProvider>(catalog, published));
    return out;
  }
};

va::Resource resource(std::string id, std::string title, va::ActionSpec spec) {
  return va::Resource{"test.thing", std::move(id), std::move(title), {std::move(spec)}};
}

class PaletteTest : public ::testing::Test {
 protected:
  // The root pointer is kept before ownership moves into the host, so tests can inspect what the
  // root received.
  PaletteTest() {
    auto root = std::make_unique<TestRoot>();
    m_root = root.get();
    m_host = std::make_unique<PaletteHost>(std::move(root));  // services found on the root
    // The driver's clock reads m_now, so tests move time forward by changing that member and
    // running a frame.
    m_driver = std::make_unique<FrameDriver>(*m_host, m_text, Theme::default_theme(),
                                             [this] { return m_now; });
    m_driver->resize({900, 700});

    // Six resources cover each kind of action spec: tracked, immediate, destructive document
    // action, unavailable, text parameter, and destructive tracked.
    std::vector<va::Resource> rs;
    rs.push_back(resource("albums", "Browse albums",
                          va::ActionSpec::operation("browse", "Browse rows", op("browse albums"))
                              .execution({.mode = va::ExecutionMode::Tracked})));
    rs.push_back(resource("artists", "Show artists",
                          va::ActionSpec::operation("show", "Show", op("show artists"))
                              .execution({.mode = va::ExecutionMode::Immediate})));
    rs.push_back(resource("saved", "Forget saved query",
                          va::ActionSpec::document_action("remove", "Remove saved query",
                                                          {"test.action", "remove saved"})
                              .destructive()));
    rs.push_back(resource("offline", "Run offline query",
                          va::ActionSpec::operation("query", "Run SQL", op("never"))
                              .unavailable("not_connected", "Open a connection first")));
    rs.push_back(
        resource("conn", "Rename connection",
                 va::ActionSpec::text_document_action(
                     "rename", "Rename", "test.action", {"Connection name", "Name", "Old name"},
                     [](const va::ActionArgs& args) -> va::ActionResult<va::EncodedAction> {
                       return va::EncodedAction{"test.action",
                                                "rename to " + args.text("value").value_or("")};
                     })));
    rs.push_back(resource("drop", "Drop everything",
                          va::ActionSpec::operation("drop", "Drop", op("drop all"))
                              .destructive()
                              .execution({.mode = va::ExecutionMode::Tracked})));
    m_root->publish(std::move(rs));
    frame();
  }

  void send(const Event& e) {
    // Each event is followed by a frame, so polls and relayouts that the event triggers have
    // happened before the test checks anything.
    m_driver->dispatch(e);
    frame();
  }
  void type(std::string_view s) {
    for (char c : s) send(typed(std::string(1, c)));
  }
  RecordingScene frame() {
    RecordingScene scene;
    m_driver->frame(scene);
    return scene;
  }
  CommandPalette& palette() { return m_host->palette(); }
  KeyPress open_key(bool super = false) {
    KeyPress k = testing::chord("k");
    // The fourth modifier flag is set for the second form of the shortcut. The first test opens
    // the palette with both forms.
    if (super) k.modifiers = Modifiers{false, false, false, true};
    return k;
  }
  // Opens, types, and chooses the first result with Enter.
  void pick(std::string_view text) {
    send(open_key());
    type(text);
    ASSERT_FALSE(palette().results().empty()) << text;
    send(key(Key::Enter));
  }

  FixedTextRenderer m_text;
  Instant m_now = Clock::now();
  TestRoot* m_root = nullptr;
  std::unique_ptr<PaletteHost> m_host;
  std::unique_ptr<FrameDriver> m_driver;
};

TEST_F(PaletteTest, OpensOverTheWindowSearchesAndCloses) {
  // The palette is still closed here, so this key goes to the root; the root's single event is the
  // baseline for the later checks.
  send(typed("x"));
  EXPECT_EQ(m_root->events.size(), 1u) << "closed, keys reach the window";
  for (bool super : {false, true}) {
    send(open_key(super));
    ASSERT_TRUE(palette().is_open());
    // Seven results: the six published resources plus the root's "Run SQL" command from
    // resources().
    EXPECT_EQ(palette().results().size(), 7u) << "nothing typed lists everything";
    type("alb");
    ASSERT_EQ(palette().results().size(), 1u);
    EXPECT_EQ(palette().results()[0].title, "Browse albums");
    EXPECT_EQ(m_root->events.size(), 1u) << "an open palette keeps keys from the window";
    RecordingScene scene = frame();
    EXPECT_NE(scene.find_text("Browse albums"), nullptr);
    EXPECT_NE(scene.find_text("test.thing"), nullptr) << "detail line";
    send(key(Key::Escape));
    EXPECT_FALSE(palette().is_open());
    EXPECT_TRUE(m_root->calls.empty());
  }
  send(open_key());
  type("zzzz");
  EXPECT_TRUE(palette().results().empty());
  EXPECT_NE(frame().find_text("No matches"), nullptr);
}

TEST_F(PaletteTest, KeyboardNavigationAndPointer) {
  send(open_key());
  EXPECT_EQ(palette().selected(), 0u);
  send(key(Key::Down));
  send(key(Key::Down));
  send(key(Key::Up));
  EXPECT_EQ(palette().selected(), 1u);
  send(key(Key::PageDown));
  EXPECT_EQ(palette().selected(), 6u) << "stops at the last result";
  send(key(Key::Up));
  EXPECT_EQ(palette().selected(), 5u);

  // Hover highlights without choosing; a click chooses ("Show artists", immediate).
  const Rect row = palette().row_rect(2);
  ASSERT_FALSE(row.is_empty());
  ASSERT_EQ(palette().results()[2].title, "Show artists");
  // Hovering only updates the hovered row; the selection stays at index 5.
  send(PointerMove{row.center(), {}});
  EXPECT_EQ(palette().selected(), 5u);
  // A click on row 2 chooses "Show artists" directly. Its Immediate action goes to
  // handle_operation, where 2 is the recorded integer of Immediate, and the palette closes.
  send(PointerPress{row.center(), PointerButton::Primary, {}, 1});
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"handle 2 show artists"});
  EXPECT_FALSE(palette().is_open());

  // A press outside the card closes without invoking anything.
  send(open_key());
  // The window corner at (2, 2) lies outside the card in a 900 by 700 window, so the press only
  // closes the palette.
  send(PointerPress{{2, 2}, PointerButton::Primary, {}, 1});
  EXPECT_FALSE(palette().is_open());
  EXPECT_EQ(m_root->calls.size(), 1u);
}

TEST_F(PaletteTest, InvokesEachKindOfSpec) {
  struct Case {
    std::string query;
    std::vector<std::string> calls;
    Stage stage;
    std::string status;
  };
  // An immediate action runs and closes the palette. A tracked one starts (recorded mode 1) and is
  // polled in the same frame. An unavailable one shows its reason and calls nothing.
  const std::vector<Case> cases = {
      {"artists", {"handle 2 show artists"}, Stage::Closed, ""},
      {"albums",
       {"start 1 browse albums", "poll"},
       Stage::Running,
       "Running \xe2\x80\x9c"
       "Browse rows\xe2\x80\x9d\xe2\x80\xa6"},
      {"offline", {}, Stage::Message, "Open a connection first"},
  };
  for (const Case& c : cases) {
    m_root->calls.clear();
    pick(c.query);
    EXPECT_EQ(m_root->calls, c.calls) << c.query;
    EXPECT_EQ(palette().stage(), c.stage) << c.query;
    EXPECT_EQ(palette().status(), c.status) << c.query;
    // A succeeded poll ends the tracked run. The following Escape steps out of any message that
    // remains, and the last Escape closes.
    if (palette().stage() == Stage::Running) {
      m_root->poll_replies = {va::PollReply::succeeded(true)};
      frame();
    }
    if (palette().stage() == Stage::Message) send(key(Key::Escape));  // back to the search
    send(key(Key::Escape));
    EXPECT_FALSE(palette().is_open()) << c.query;
  }

  // A refused start shows its reason and runs nothing.
  m_root->calls.clear();
  // A refused start leaves the refusal text as an error status, in place of the Running stage.
  m_root->start_reply = va::StartReply::refused("another database operation is already running");
  pick("albums");
  EXPECT_EQ(palette().stage(), Stage::Message);
  EXPECT_EQ(palette().status(), "another database operation is already running");
  EXPECT_TRUE(palette().status_is_error());
}

TEST_F(PaletteTest, DestructiveActionsAskFirst) {
  pick("forget");
  EXPECT_EQ(palette().stage(), Stage::Confirm);
  EXPECT_TRUE(m_root->calls.empty());
  EXPECT_NE(frame().find_text("Run \xe2\x80\x9cRemove saved query\xe2\x80\x9d?"), nullptr);
  send(key(Key::Escape));
  EXPECT_EQ(palette().stage(), Stage::Searching) << "Escape steps back";
  EXPECT_TRUE(m_root->calls.empty());

  // Enter chooses the still-selected result again, returning to Confirm without typing the query
  // again.
  send(key(Key::Enter));
  ASSERT_EQ(palette().stage(), Stage::Confirm);
  const Rect confirm = palette().confirm_button_rect();
  send(PointerPress{confirm.center(), PointerButton::Primary, {}, 1});
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"document remove saved"});
  EXPECT_FALSE(palette().is_open());

  // A destructive operation confirmed with Enter goes to the tracked start.
  m_root->calls.clear();
  // "drop" is destructive and tracked. Nothing runs until the confirm, and then it goes through
  // start_operation, not handle_operation.
  pick("drop");
  EXPECT_TRUE(m_root->calls.empty());
  send(key(Key::Enter));
  EXPECT_EQ(m_root->calls.front(), "start 1 drop all");
}

TEST_F(PaletteTest, TextParameterIsAskedInThePalette) {
  pick("rename");
  ASSERT_EQ(palette().stage(), Stage::Parameter);
  EXPECT_EQ(palette().parameter_input().text(), "Old name");
  const AccessNode tree = m_driver->accessibility();
  const AccessNode* field = tree.find("vorn.palette.parameter");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->label, "Connection name");
  EXPECT_EQ(field->description, "Name");
  // Eight Backspaces remove the eight characters of "Old name", leaving the field empty so its
  // placeholder shows.
  for (int i = 0; i < 8; ++i) send(key(Key::Backspace));
  EXPECT_NE(frame().find_text("Name"), nullptr) << "placeholder of the empty field";
  type("Reports");
  send(key(Key::Enter));
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"document rename to Reports"});
  EXPECT_FALSE(palette().is_open());

  // A document action the host refuses leaves its message in the palette.
  m_root->calls.clear();
  pick("rename");
  // Emptying the field sends the payload "rename to ". The root refuses it, so the palette stays
  // open in the Message stage.
  for (int i = 0; i < 8; ++i) send(key(Key::Backspace));
  send(key(Key::Enter));
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"document rename to "});
  EXPECT_EQ(palette().stage(), Stage::Message);
  EXPECT_EQ(palette().status(), "a name cannot be empty");
}

TEST_F(PaletteTest, RootCommandsComeFirstAndAskForTheirText) {
  send(open_key());
  type("run");
  // "run" matches the root's own command and one catalog resource; the root's command is listed
  // first, under its "Database" section.
  ASSERT_EQ(palette().results().size(), 2u);
  EXPECT_EQ(palette().results()[0].title, "Run SQL");
  EXPECT_EQ(palette().results()[0].section, "Database");
  EXPECT_EQ(palette().results()[1].title, "Run offline query");
  send(key(Key::Enter));
  ASSERT_EQ(palette().stage(), Stage::Parameter);
  EXPECT_NE(frame().find_text("SELECT \xe2\x80\xa6"), nullptr);
  type("select 1");
  send(key(Key::Enter));
  EXPECT_EQ(palette().stage(), Stage::Confirm) << "its execution asks for confirmation";
  EXPECT_TRUE(m_root->calls.empty());
  send(key(Key::Enter));
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"handle 2 select 1"});
  EXPECT_FALSE(palette().is_open());
}

TEST_F(PaletteTest, TrackedOperationShowsProgressAndCancels) {
  pick("albums");
  ASSERT_EQ(palette().stage(), Stage::Running);
  // While the operation runs, the host wants a frame every time so the palette can poll, and it
  // reports work in flight.
  EXPECT_TRUE(m_host->needs_frame(m_now)) << "polled every frame";
  EXPECT_TRUE(m_host->has_work_in_flight());
  m_root->calls.clear();
  frame();
  m_now += std::chrono::milliseconds(300);
  RecordingScene scene = frame();
  // Two frames give two polls: one at the current time and one after moving 300 ms ahead.
  EXPECT_EQ(m_root->calls, (std::vector<std::string>{"poll", "poll"}));
  EXPECT_NE(scene.find_text("Cancel"), nullptr);

  // Escape asks to cancel on the next poll; a refused cancel keeps polling.
  m_root->calls.clear();
  // Escape sends the poll with the cancel flag. A failed reply to it keeps the stage Running and
  // shows the failure text as the status.
  m_root->poll_replies = {va::PollReply::failed("db_client.cancel_not_active", "not running")};
  send(key(Key::Escape));
  EXPECT_EQ(m_root->calls.front(), "poll cancel");
  EXPECT_EQ(palette().stage(), Stage::Running);
  EXPECT_EQ(palette().status(), "not running");

  // The cancel button, then the operation reports it was cancelled.
  m_root->calls.clear();
  // (the operation ends with the cancel, so nothing is left to cancel again)
  m_root->poll_replies = {va::PollReply::cancelled("Cancellation requested for this query"),
                          va::PollReply::not_mine()};
  // (a cancel already went out: the button is disabled and nothing more is sent)
  send(PointerPress{palette().confirm_button_rect().center(), PointerButton::Primary, {}, 1});
  // This poll carries no cancel flag because a cancel already went out. The cancelled reply moves
  // the palette to Message, and the following not_mine reply ends the polling.
  EXPECT_EQ(m_root->calls.front(), "poll");
  EXPECT_EQ(palette().stage(), Stage::Message);
  EXPECT_EQ(palette().status(), "Cancellation requested for this query");
  EXPECT_FALSE(m_host->needs_frame(m_now));

  // A second run: the cancel button sends the cancel flag itself; failure ends it.
  send(key(Key::Escape));
  send(key(Key::Escape));
  m_root->calls.clear();
  // Two Escapes go from the message back to the search and then close the palette, so pick starts
  // a fresh run.
  pick("albums");
  m_root->poll_replies = {va::PollReply::running(),
                          va::PollReply::failed("db_client.operation_failed", "syntax error")};
  send(PointerPress{palette().confirm_button_rect().center(), PointerButton::Primary, {}, 1});
  frame();
  // The first poll runs on pick's frame. The button press then sends the cancel flag, and the next
  // frame's poll gets the failure that ends the run.
  EXPECT_EQ(m_root->calls,
            (std::vector<std::string>{"start 1 browse albums", "poll", "poll cancel", "poll"}));
  EXPECT_EQ(palette().stage(), Stage::Message);
  EXPECT_EQ(palette().status(), "syntax error");
}

// A cancel the target accepted may take a while to end its operation (a server that does not
// answer): until it ends, Cancel stays on offer and Escape sends the cancel again.
TEST_F(PaletteTest, ACancelledOperationStillEndingTakesASecondCancel) {
  pick("albums");
  ASSERT_EQ(palette().stage(), Stage::Running);
  m_root->poll_replies = {va::PollReply::cancelled("Cancellation requested for this query")};
  send(key(Key::Escape));
  ASSERT_EQ(palette().stage(), Stage::Message);
  EXPECT_EQ(palette().status(), "Cancellation requested for this query");
  // A cancelled reply does not end the operation, so polling goes on and the cancel node stays
  // enabled.
  EXPECT_TRUE(m_host->needs_frame(m_now)) << "polled until the operation ends";
  const AccessNode tree = m_driver->accessibility();  // find() points into it
  const AccessNode* cancel = tree.find("vorn.palette.cancel-operation");
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->disabled);

  m_root->calls.clear();
  m_root->poll_replies = {va::PollReply::cancelled("Cancellation requested for this query")};
  send(key(Key::Escape));
  // In the Message stage, Escape while the operation is still winding down sends another cancel
  // and does not step back.
  EXPECT_EQ(m_root->calls.front(), "poll cancel");
  EXPECT_EQ(palette().stage(), Stage::Message) << "Escape cancelled again instead of leaving";
  m_root->calls.clear();
  EXPECT_TRUE(
      m_driver->semantic_action("vorn.palette.cancel-operation", {ActionKind::Activate, {}}));
  frame();
  EXPECT_EQ(m_root->calls.front(), "poll cancel");

  // The operation ended: nothing left to cancel, and Escape steps back again.
  m_root->poll_replies = {va::PollReply::not_mine()};
  frame();
  EXPECT_FALSE(m_host->needs_frame(m_now));
  EXPECT_EQ(m_driver->accessibility().find("vorn.palette.cancel-operation"), nullptr);
  EXPECT_FALSE(
      m_driver->semantic_action("vorn.palette.cancel-operation", {ActionKind::Activate, {}}));
  send(key(Key::Escape));
  EXPECT_EQ(palette().stage(), Stage::Searching);
}

TEST_F(PaletteTest, HasItsOwnAccessibilityNodes) {
  // A closed palette has no accessibility node, yet the host routes the "vorn.palette" action to
  // it, which opens it.
  EXPECT_EQ(m_driver->accessibility().find("vorn.palette"), nullptr);
  EXPECT_TRUE(m_driver->semantic_action("vorn.palette", {ActionKind::Activate, {}}));
  ASSERT_TRUE(palette().is_open());
  // Setting the input's value works like typing the query; the frame after it refreshes the
  // results.
  EXPECT_TRUE(m_driver->semantic_action("vorn.palette.input", {ActionKind::SetValue, "artists"}));
  frame();
  const AccessNode tree = m_driver->accessibility();
  const AccessNode* dialog = tree.find("vorn.palette");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role, AccessRole::Dialog);
  const AccessNode* list = tree.find("vorn.palette.results");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_EQ(list->children[0].label, "Show artists");
  EXPECT_EQ(list->children[0].description, "test.thing");
  EXPECT_TRUE(list->children[0].selected);
  EXPECT_TRUE(m_driver->semantic_action("vorn.palette.result:0", {ActionKind::Activate, {}}));
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"handle 2 show artists"});
  // Only index 0 exists among the single result, so an out-of-range result id is refused.
  EXPECT_FALSE(m_driver->semantic_action("vorn.palette.result:7", {ActionKind::Activate, {}}));
}

// A result's default action is one of several: Right arrow at the end of the query (or the
// context-menu action) lists them all, Left arrow or Escape returns to the results, and a listed
// action is asked about and run like a result.
TEST_F(PaletteTest, ListsEveryActionOfAResultsResource) {
  auto immediate = [](std::string name, std::string label, std::string sql) {
    return va::ActionSpec::operation(std::move(name), std::move(label), op(std::move(sql)))
        .execution({.mode = va::ExecutionMode::Immediate});
  };
  // Copies the resources already published and adds one resource with three actions. The catalog
  // is republished, so "trans" finds it.
  auto rs = m_root->published;
  rs.push_back(
      va::Resource{"test.transaction",
                   "transaction",
                   "Transaction",
                   {immediate("begin", "Begin transaction", "BEGIN"),
                    immediate("commit", "Commit transaction", "COMMIT").destructive(),
                    immediate("rollback", "Roll back transaction", "ROLLBACK").destructive()}});
  m_root->publish(std::move(rs));
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& r : palette().results()) out.push_back(r.title);
    return out;
  };

  send(open_key());
  type("trans");
  ASSERT_EQ(titles(), std::vector<std::string>{"Transaction"});
  // Left moves the caret off the end of the query. The first Right only moves it back; a second
  // Right is needed to list the actions.
  send(key(Key::Left));
  send(key(Key::Right));  // only moves the caret back to the end
  EXPECT_EQ(palette().listed_resource(), nullptr);
  send(key(Key::Right));
  ASSERT_NE(palette().listed_resource(), nullptr);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Begin transaction", "Commit transaction",
                                                "Roll back transaction"}));
  EXPECT_EQ(palette().status(), "Actions of \xe2\x80\x9cTransaction\xe2\x80\x9d");
  EXPECT_NE(frame().find_text("Roll back transaction"), nullptr);
  send(key(Key::Left));
  EXPECT_EQ(palette().listed_resource(), nullptr);
  EXPECT_EQ(titles(), std::vector<std::string>{"Transaction"});
  EXPECT_TRUE(palette().status().empty());

  // Right lists the actions again, so this Escape shows that leaving the listing comes before
  // closing.
  send(key(Key::Right));
  send(key(Key::Escape));
  EXPECT_TRUE(palette().is_open()) << "Escape leaves the listing first";
  EXPECT_EQ(titles(), std::vector<std::string>{"Transaction"});
  EXPECT_TRUE(
      m_driver->semantic_action("vorn.palette.result:0", {ActionKind::ShowContextMenu, {}}));
  // Two steps down select the third action, "Roll back transaction". It is destructive, so Enter
  // asks first.
  send(key(Key::Down));
  send(key(Key::Down));
  send(key(Key::Enter));
  EXPECT_EQ(palette().stage(), Stage::Confirm) << "rolling back is destructive";
  send(key(Key::Enter));
  EXPECT_EQ(m_root->calls, std::vector<std::string>{"handle 2 ROLLBACK"});
  EXPECT_FALSE(palette().is_open());

  // One action has nothing more to list; typing leaves a listing for a new search.
  send(open_key());
  type("alb");
  // A resource with a single action has nothing more to list, so Right changes nothing.
  send(key(Key::Right));
  EXPECT_EQ(palette().listed_resource(), nullptr);
  EXPECT_FALSE(
      m_driver->semantic_action("vorn.palette.result:0", {ActionKind::ShowContextMenu, {}}));
  send(key(Key::Escape));
  send(open_key());
  type("trans");
  send(key(Key::Right));
  // Typing while actions are listed drops the listing and its status and starts a new search.
  type("x");
  EXPECT_EQ(palette().listed_resource(), nullptr);
  EXPECT_TRUE(palette().status().empty());
}

}  // namespace
}  // namespace vorn_ui
