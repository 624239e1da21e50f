/*
 * Tests how DbClientState checks and applies operations, runs tracked and untracked invocations
 * through start_operation and poll_operation the way the host framework drives them, adds and
 * removes connections, confirms editor runs, exports CSV and syncs with the document each frame.
 * Each test builds a Fixture that opens a document store in a temporary directory and creates the
 * state with either the sample session or an empty one. Work handed to the session's worker shows
 * up only after wait_and_apply or sync_frame applies its answer, so tests call one of those before
 * checking results. ScriptedDialog stands in for the save dialog so a test picks when and how it
 * answers.
 */
#include "session/operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/csv_export.h"
#include "core/sample.h"
#include "document/doc.h"
#include "files.h"
#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

namespace fs = std::filesystem;
using vorn_actions::PollReply;
using vorn_actions::StartReply;
using Op = DbClientOperation;

// A recursive count to one billion keeps the statement running long enough to be cancelled while
// in flight; the tests cancel it rather than wait for it.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT COUNT(*) FROM n";

// Stands in for the person in front of the save dialog: the test decides what comes back.
struct ScriptedDialog {
  // Shared by the dialog closure and its Receiver: the test fills answer, and answered records
  // that the state has already taken it.
  struct Slot {
    std::optional<SaveAnswer> answer;
    bool answered = false;
  };
  class Receiver : public SaveReceiver {
   public:
    explicit Receiver(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}
    // Hands out the scripted answer exactly once; until the test answers it returns a default
    // SaveAnswer, and after delivery every call returns Closed, like a dialog that has gone away.
    SaveAnswer try_receive() override {
      if (m_slot->answered) return {SaveAnswer::Kind::Closed, {}};
      if (!m_slot->answer) return {};
      m_slot->answered = true;
      return *m_slot->answer;
    }

   private:
    std::shared_ptr<Slot> m_slot;
  };

  // Every SaveRequest the state made, in order, so tests can check the title, file name and filter
  // it asked for.
  std::vector<SaveRequest> requests;
  std::shared_ptr<Slot> slot;

  // The closure captures this, so the ScriptedDialog must outlive the state; Fixture declares
  // dialog before state, which destroys state first. Each opened dialog gets a fresh Slot, so
  // answer() always targets the most recent one.
  SaveDialog dialog() {
    return [this](const SaveRequest& request) -> std::unique_ptr<SaveReceiver> {
      requests.push_back(request);
      slot = std::make_shared<Slot>();
      return std::make_unique<Receiver>(slot);
    };
  }
  // Only valid after the state has opened a dialog, since slot is created by the dialog callback
  // and is null before that.
  void answer(SaveAnswer::Kind kind, std::string text = {}) {
    slot->answer = SaveAnswer{kind, text};
  }
};

// A state on a document kept in a temporary directory, as the window keeps it.
struct Fixture {
  // Declared first so the directory is removed only after the store and state that use it are
  // destroyed.
  TempDir dir;
  std::unique_ptr<vorn_ui::persist::Store> store;
  ScriptedDialog dialog;
  std::unique_ptr<DbClientState> state;

  // Sample workspace starts from build_sample_session(); Document starts from an empty Session, so
  // its connections come only from the document.
  explicit Fixture(Workspace workspace) {
    auto opened = vorn_ui::persist::Store::open_dir(dir.path() / "doc");
    if (!opened) throw std::runtime_error("open document");
    store = std::move(*opened);
    state = std::make_unique<DbClientState>(
        workspace == Workspace::Sample ? build_sample_session() : Session(), workspace,
        store->doc(), dialog.dialog());
  }
  Session& s() { return state->session; }
  // Assumes an active profile exists, as in the sample session.
  std::string active_id() { return s().active_profile()->id.to_string(); }
  // The first catalog schema; tests on the sample session rely on it containing tables such as
  // tracks and albums.
  std::string schema() { return s().catalog.at(0).name; }

  // Polls like the framework until the tracked operation leaves Running.
  PollReply finish(vorn_actions::InvocationId id) {
    // The 20-second deadline turns a hang into a failed expectation: the last reply is returned
    // even if it is still Running.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      auto reply = state->poll_operation(id, PollRequest::Progress);
      if (reply.kind != PollReply::Kind::Running) return reply;
      if (std::chrono::steady_clock::now() > deadline) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Encodes the operation into the payload the framework would pass; tracking defaults to Tracked.
  StartReply start(vorn_actions::InvocationId id, const DbClientOperation& op,
                   Tracking tracking = Tracking::Tracked) {
    return state->start_operation(id, tracking, encode(op).payload);
  }
};

// Each case breaks one check, or several where the order matters: a malformed id is reported
// before the schema or generation is looked at. The sample session starts at generation 1, so gen
// - 1 is 0 and gen + 1 is 2, neither of which exists.
TEST(ExecuteOperation, ErrorTextsInCheckOrder) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  // A well-formed UUID that matches no profile, for the "no longer active" paths.
  const std::string other = Uuid::new_v4().to_string();
  const std::string bad = "not-a-uuid";
  const std::string sch = f.schema();
  const uint64_t gen = f.s().query_generation;
  ASSERT_EQ(gen, 1u);

  struct Case {
    const char* why;
    DbClientOperation op;
    std::string error;
  } cases[] = {
      {"focus: bad id", Op::FocusCatalog{bad, "no such schema"}, "invalid database connection id"},
      {"show: bad id", Op::ShowResult{bad, 99}, "invalid database connection id"},
      {"history: bad id", Op::RunHistory{bad, 99}, "invalid database connection id"},
      {"run: bad id", Op::RunQuery{bad, "SELECT 1"}, "invalid database connection id"},
      {"connect: bad id", Op::Connect{""}, "invalid database connection id"},
      {"browse: bad id", Op::BrowseTable{bad, "x", "y"}, "invalid database connection id"},
      {"export: bad id", Op::ExportCsv{bad, gen}, "invalid database connection id"},
      {"focus: other connection", Op::FocusCatalog{other, std::nullopt},
       "the catalog connection is no longer active"},
      {"focus: unknown schema", Op::FocusCatalog{id, "nope"},
       "schema is no longer available in the active catalog"},
      {"show: older generation", Op::ShowResult{id, gen - 1},
       "the query result is no longer current"},
      {"show: other connection", Op::ShowResult{other, gen},
       "the query result is no longer current"},
      {"history: unknown generation", Op::RunHistory{id, gen + 1},
       "the local history entry is no longer available"},
      {"history: other connection", Op::RunHistory{other, gen},
       "the local history entry is no longer available"},
      {"run: other connection", Op::RunQuery{other, "SELECT 1"},
       "the requested connection is no longer active"},
      {"connect: unknown profile", Op::Connect{other}, "connection is no longer available"},
      {"browse: other connection", Op::BrowseTable{other, sch, "tracks"},
       "the table's connection is no longer open"},
      {"browse: unknown table", Op::BrowseTable{id, sch, "nope"},
       "table is no longer available in the active schema"},
      {"browse: unknown schema", Op::BrowseTable{id, "nope", "tracks"},
       "table is no longer available in the active schema"},
      {"browse: name differs in case", Op::BrowseTable{id, sch, "Tracks"},
       "table is no longer available in the active schema"},
      {"export: other connection", Op::ExportCsv{other, gen},
       "the query result is no longer current"},
      {"export: older generation", Op::ExportCsv{id, gen - 1},
       "the query result is no longer current"},
  };
  // Every case must fail with exactly its text.
  for (const auto& c : cases) {
    auto done = f.state->execute(c.op);
    ASSERT_FALSE(done) << c.why;
    EXPECT_EQ(done.error(), c.error) << c.why;
  }
  // A failed check changes nothing.
  EXPECT_EQ(f.s().worker.in_flight(), 0u);
  EXPECT_EQ(f.s().status.kind, StatusKind::Success);
  EXPECT_EQ(f.s().query_generation, gen);

  // Checks that need the connection closed or the result gone.
  f.s().connected = false;
  // With the connection closed, checks that passed above now fail on the connection; RunQuery
  // tells the user to connect first.
  EXPECT_EQ(f.state->execute(Op::RunHistory{id, gen}).error(),
            "the history entry's connection is no longer open");
  EXPECT_EQ(f.state->execute(Op::RunQuery{id, "SELECT 1"}).error(),
            "connect to this database before running SQL");
  EXPECT_EQ(f.state->execute(Op::BrowseTable{id, sch, "tracks"}).error(),
            "the table's connection is no longer open");
  f.s().connected = true;

  // Saved so the result can be restored for the export checks that need a result present.
  auto kept = f.s().query_result;
  f.s().query_result.reset();
  EXPECT_EQ(f.state->execute(Op::ShowResult{id, gen}).error(),
            "the query result is no longer current");
  // With no result, ShowResult reports it as not current while ExportCsv has its own text.
  EXPECT_EQ(f.state->execute(Op::ExportCsv{id, gen}).error(), "there is no query result to export");
  f.s().query_result = kept;
  // A result that returns no rows can be shown but not exported.
  f.s().query_result->returns_rows = false;
  EXPECT_EQ(f.state->execute(Op::ExportCsv{id, gen}).error(),
            "only row-returning query results can be exported as CSV");
}

TEST(ExecuteOperation, EffectsWhenEveryCheckPasses) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  std::vector<std::optional<std::string>> focused;
  // Records each value passed to on_focus_catalog, in call order.
  f.state->on_focus_catalog = [&](const std::optional<std::string>& s) { focused.push_back(s); };

  ASSERT_TRUE(f.state->execute(Op::FocusCatalog{id, f.schema()}));
  ASSERT_TRUE(f.state->execute(Op::FocusCatalog{id, std::nullopt}));
  EXPECT_EQ(focused, (std::vector<std::optional<std::string>>{f.schema(), std::nullopt}));
  EXPECT_TRUE(f.state->redraw_requested);

  // Start on another tab so the switch made by ShowResult is visible.
  f.s().tab = WorkspaceTab::Structure;
  ASSERT_TRUE(f.state->execute(Op::ShowResult{id, f.s().query_generation}));
  EXPECT_EQ(f.s().tab, WorkspaceTab::Query);

  ASSERT_TRUE(f.state->execute(Op::BrowseTable{id, f.schema(), "track_catalog"}));
  EXPECT_EQ(f.s().selected_table, (SelectedTable{f.schema(), "track_catalog"}));
  // BrowseTable only queues the page load; data_page is set once the answer is applied.
  f.s().wait_and_apply();
  ASSERT_TRUE(f.s().data_page);

  // Replays history generation 1, the sample query, which is appended as a second history entry.
  ASSERT_TRUE(f.state->execute(Op::RunHistory{id, 1}));
  f.s().wait_and_apply();
  EXPECT_EQ(f.s().history.size(), 2u);
  EXPECT_EQ(f.s().history.back().sql, sample_query());
}

// The operation itself succeeds; the refusal of the second query reaches the user only through the
// status line.
TEST(ExecuteOperation, RunQueryWhileRunningSucceedsAndShowsTheRefusal) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_TRUE(f.state->execute(Op::RunQuery{id, kEndless}));
  auto second = f.state->execute(Op::RunQuery{id, "SELECT 2"});
  EXPECT_TRUE(second);
  EXPECT_EQ(f.s().status, StatusLine::error("A query is already running"));
  // The worker registers the statement when it starts; until then nothing matches.
  while (!f.s().cancel_running()) {
  }
  // Drains the worker so the cancelled statement ends before the fixture is destroyed.
  f.s().wait_and_apply();
}

// While a browse is in flight a tracked start is refused, and a tracked invocation still pending
// blocks the next tracked one.
TEST(TrackedOperation, RefusedWhileABrowseIsInFlightOrAnotherIsPending) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_TRUE(f.state->execute(Op::BrowseTable{id, f.schema(), "tracks"}));
  ASSERT_GT(f.s().worker.in_flight(), 0u);
  EXPECT_EQ(f.start(1, Op::RunQuery{id, "SELECT 1"}),
            StartReply::refused("another database operation is already running"));
  f.s().wait_and_apply();

  // Invocation 2 stays pending for as long as the endless statement runs, so invocation 3 is
  // refused.
  EXPECT_EQ(f.start(2, Op::RunQuery{id, kEndless}), StartReply::running());
  EXPECT_EQ(f.start(3, Op::ShowResult{id, f.s().query_generation}),
            StartReply::refused("another database operation is already running"));
  // The untracked path is not held back.
  EXPECT_EQ(f.start(4, Op::ShowResult{id, f.s().query_generation}, Tracking::Untracked),
            StartReply::succeeded());
  PollReply cancelled;
  // Cancel is retried while the worker has not registered the statement, which reports
  // cancel_not_active.
  do {
    cancelled = f.state->poll_operation(2, PollRequest::Cancel);
  } while (cancelled.code == "db_client.cancel_not_active");  // not registered yet
  EXPECT_EQ(cancelled, PollReply::cancelled("Cancellation requested for this query"));
  // A successful cancel clears the pending operation at once, before the statement has actually
  // ended.
  EXPECT_FALSE(f.state->pending_operation);
  f.s().wait_and_apply();
  EXPECT_EQ(f.s().status, StatusLine::idle());  // the cancelled statement's answer is dropped
}

// The first cancel reports the operation cancelled at once; until its statement has really ended
// the same invocation still counts as running and takes a second cancel.
TEST(TrackedOperation, ACancelledOperationTakesASecondCancelUntilItsStatementEnds) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_EQ(f.start(3, Op::RunQuery{id, kEndless}), StartReply::running());
  PollReply cancelled;
  do {
    cancelled = f.state->poll_operation(3, PollRequest::Cancel);
  } while (cancelled.code == "db_client.cancel_not_active");  // not registered yet
  ASSERT_EQ(cancelled, PollReply::cancelled("Cancellation requested for this query"));
  // Its answer has not been applied yet: still ending.
  EXPECT_EQ(f.state->poll_operation(3, PollRequest::Progress), PollReply::running());
  EXPECT_EQ(f.state->poll_operation(3, PollRequest::Cancel),
            PollReply::cancelled("Cancellation requested for this query"));
  EXPECT_EQ(f.s().status, StatusLine::busy("Cancelling query\u2026"));
  // Invocation 4 was never started, so it is not this state's.
  EXPECT_EQ(f.state->poll_operation(4, PollRequest::Cancel), PollReply::not_mine());
  f.s().wait_and_apply();
  // Once the answer is applied, invocation 3 is forgotten and every poll for it is not_mine.
  EXPECT_EQ(f.state->poll_operation(3, PollRequest::Progress), PollReply::not_mine());
  EXPECT_EQ(f.state->poll_operation(3, PollRequest::Cancel), PollReply::not_mine());
  EXPECT_FALSE(f.state->cancel_again()) << "nothing is running";
  EXPECT_EQ(f.s().status, StatusLine::idle());
}

// A cancel that comes before the worker has picked the statement up (it is usually still queued
// here) is kept, answered at once and lands as the statement starts: nobody has to cancel twice.
TEST(TrackedOperation, ACancelBeforeTheStatementStartsEndsItOnceItRuns) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_EQ(f.start(3, Op::RunQuery{id, kEndless}), StartReply::running());
  // No retry loop: a cancel that arrives before the statement is registered is still answered as
  // cancelled.
  EXPECT_EQ(f.state->poll_operation(3, PollRequest::Cancel),
            PollReply::cancelled("Cancellation requested for this query"));
  f.s().wait_and_apply();
  EXPECT_FALSE(f.s().running) << "the kept cancel ended the endless statement";
  EXPECT_EQ(f.s().status, StatusLine::idle());
}

// The success flag depends on the operation: false for this query, true for the browse and the
// connect. A failure carries the status text as its message.
TEST(TrackedOperation, CompletesWithItsFlagOrTheErrorStatus) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();

  // Polling an invocation that was never started is not_mine, as is polling one other than the
  // pending invocation.
  EXPECT_EQ(f.state->poll_operation(7, PollRequest::Progress), PollReply::not_mine());
  ASSERT_EQ(f.start(7, Op::RunQuery{id, "SELECT 1 AS one"}), StartReply::running());
  EXPECT_EQ(f.state->poll_operation(8, PollRequest::Progress), PollReply::not_mine());
  EXPECT_EQ(f.finish(7), PollReply::succeeded(false));
  EXPECT_EQ(f.s().status.kind, StatusKind::Success);

  ASSERT_EQ(f.start(9, Op::BrowseTable{id, f.schema(), "albums"}), StartReply::running());
  EXPECT_EQ(f.finish(9), PollReply::succeeded(true));

  ASSERT_EQ(f.start(10, Op::RunQuery{id, "SELECT * FROM no_such_table"}), StartReply::running());
  auto failed = f.finish(10);
  EXPECT_EQ(failed.kind, PollReply::Kind::Failed);
  EXPECT_EQ(failed.code, "db_client.operation_failed");
  // The failure message is exactly the error text shown in the status line, which names the
  // missing table.
  EXPECT_EQ(failed.message, f.s().status.text);
  EXPECT_NE(failed.message.find("no_such_table"), std::string::npos);

  ASSERT_EQ(f.start(11, Op::Connect{id}), StartReply::running());
  EXPECT_EQ(f.finish(11), PollReply::succeeded(true));
  EXPECT_TRUE(f.s().connected);
}

// A failed check at start fails the invocation without leaving it pending. Malformed JSON is
// refused on the tracked path, while an unknown operation name fails on the untracked one; neither
// queues any work.
TEST(TrackedOperation, StartFailuresAndDecodeErrors) {
  Fixture f(Workspace::Sample);
  auto failed = f.start(1, Op::RunQuery{"nope", "SELECT 1"});
  EXPECT_EQ(failed, StartReply::failed("invalid database connection id"));
  EXPECT_FALSE(f.state->pending_operation);

  auto refused = f.state->start_operation(2, Tracking::Tracked, "{not json");
  EXPECT_EQ(refused.kind, StartReply::Kind::Refused);
  EXPECT_FALSE(refused.message.empty());
  auto untracked = f.state->start_operation(3, Tracking::Untracked, "{\"Nope\":{}}");
  EXPECT_EQ(untracked.kind, StartReply::Kind::Failed);
  EXPECT_FALSE(untracked.message.empty());
  EXPECT_EQ(f.s().worker.in_flight(), 0u);
}

// Cancelling after the answer has been applied fails with cancel_not_active but keeps invocation 5
// pending, so the next progress poll still reports its success.
TEST(TrackedOperation, CancellingAFinishedStatementKeepsThePendingOperation) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_EQ(f.start(5, Op::RunQuery{id, "SELECT 1"}), StartReply::running());
  // The statement finishes and its answer is applied before the framework asks to cancel.
  f.s().wait_and_apply();
  EXPECT_EQ(f.state->poll_operation(5, PollRequest::Cancel),
            PollReply::failed("db_client.cancel_not_active",
                              "The requested query already completed; no newer query was "
                              "cancelled"));
  ASSERT_TRUE(f.state->pending_operation);
  EXPECT_EQ(f.state->pending_operation->invocation, 5u);
  EXPECT_EQ(f.finish(5), PollReply::succeeded(false));
}

// In the sample workspace an added profile becomes active at once (index 3 of 4) and connecting
// starts on the worker. After the answer is applied, the password is held in passwords under the
// profile id and cleared in the profile.
TEST(Connections, SampleWorkspaceAddAndRemove) {
  Fixture f(Workspace::Sample);
  auto catalog = f.s().catalog;
  auto profile = new_profile("Local file", EngineKind::SQLite);
  profile.file_path = f.dir.file("local.sqlite");
  profile.password = "secret";
  f.state->add_connection(profile);
  // Added and active at once; the answer is applied when it arrives, not inside the call.
  ASSERT_EQ(f.s().connections.size(), 4u);
  EXPECT_EQ(f.s().active, 3u);
  EXPECT_FALSE(f.s().connected);
  EXPECT_EQ(f.s().status, StatusLine::busy("Connecting to Local file\u2026"));
  EXPECT_EQ(f.s().worker.in_flight(), 1u);
  f.s().wait_and_apply();
  EXPECT_TRUE(f.s().connected);
  EXPECT_EQ(f.s().connections[3].password, "");
  EXPECT_EQ(f.s().passwords.at(profile.id), "secret");
  EXPECT_EQ(f.s().status, StatusLine::success("Connected to Local file"));
  // Nothing goes to the document in the sample workspace.
  EXPECT_TRUE(load_connections(f.store->doc()).empty());

  // Removing the active last profile moves active back to index 2, stays connected and leaves the
  // catalog as it was.
  catalog = f.s().catalog;
  f.state->remove_connection(3);  // the active, last one
  EXPECT_EQ(f.s().connections.size(), 3u);
  EXPECT_EQ(f.s().active, 2u);
  EXPECT_TRUE(f.s().connected);
  EXPECT_EQ(f.s().catalog, catalog);

  // An index past the end is ignored.
  f.state->remove_connection(7);  // outside the list
  EXPECT_EQ(f.s().connections.size(), 3u);
  // With three profiles and active 2, removing index 0 leaves two, so active is clamped to 1, the
  // shop profile.
  f.state->remove_connection(0);  // the active index falls off the end: the last one
  EXPECT_EQ(f.s().active, 1u);
  EXPECT_EQ(f.s().active_profile()->name, shop_profile().name);
  f.state->remove_connection(0);
  f.state->remove_connection(0);
  // Emptying the list leaves active at 0 and queues no work.
  EXPECT_TRUE(f.s().connections.empty());
  EXPECT_EQ(f.s().active, 0u);
  EXPECT_EQ(f.s().worker.in_flight(), 0u);
}

// In the document workspace add_connection only writes the profile, without its password, to the
// document and records pending_connect; the session list and the connect change on the next
// sync_frame.
TEST(Connections, DocumentWorkspaceAddConnectsOnTheFrameItIsListed) {
  Fixture f(Workspace::Document);
  (void)f.state->sync_frame();
  EXPECT_TRUE(f.s().connections.empty());

  auto profile = new_profile("Local file", EngineKind::SQLite);
  profile.file_path = f.dir.file("doc.sqlite");
  profile.password = "secret";
  f.state->add_connection(profile);
  EXPECT_EQ(f.state->pending_connect, profile.id);
  EXPECT_TRUE(f.s().connections.empty());  // not before the document lists it
  EXPECT_EQ(f.s().worker.in_flight(), 0u);

  auto stored = load_connections(f.store->doc());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].password, "");  // never written

  (void)f.state->sync_frame();
  ASSERT_EQ(f.s().connections.size(), 1u);
  EXPECT_EQ(f.s().active, 0u);
  EXPECT_FALSE(f.state->pending_connect);
  EXPECT_EQ(f.s().status, StatusLine::busy("Connecting to Local file\u2026"));
  EXPECT_EQ(f.s().worker.in_flight(), 1u);
  // The password comes back from this run's passwords, not from the document.
  EXPECT_EQ(f.s().connections[0].password, "secret");  // from the passwords of this run
  f.s().wait_and_apply();
  EXPECT_TRUE(f.s().connected);

  // Removal also goes through the document; the next frame drops the profile, disconnects and
  // forgets its password.
  f.state->remove_connection(0);
  EXPECT_EQ(f.s().connections.size(), 1u);  // until the next frame reads the document
  (void)f.state->sync_frame();
  EXPECT_TRUE(f.s().connections.empty());
  EXPECT_FALSE(f.s().connected);
  EXPECT_TRUE(f.s().passwords.empty());
}

// Statements that need confirmation, here DROP, lowercase delete and a WITH query, wait in
// pending_confirmation, and a new request replaces the waiting text. A plain SELECT runs at once.
TEST(EditorRun, ConfirmationOnlyForWhatNeedsIt) {
  Fixture f(Workspace::Sample);
  f.state->request_run("DROP TABLE albums;");
  EXPECT_EQ(f.state->pending_confirmation, std::optional<std::string>("DROP TABLE albums;"));
  EXPECT_EQ(f.s().worker.in_flight(), 0u);
  f.state->request_run("delete from tracks");  // replaces the waiting text
  EXPECT_EQ(f.state->pending_confirmation, std::optional<std::string>("delete from tracks"));
  f.state->dismiss();
  EXPECT_FALSE(f.state->pending_confirmation);
  EXPECT_EQ(f.s().worker.in_flight(), 0u);

  f.state->request_run("SELECT 42 AS answer");
  EXPECT_EQ(f.s().status, StatusLine::busy("Running\u2026"));
  f.s().wait_and_apply();
  EXPECT_EQ(f.s().history.back().sql, "SELECT 42 AS answer");

  // Confirming runs the text as it was classified.
  const std::string with = "WITH t AS (SELECT 7 AS n) SELECT n FROM t";
  f.state->request_run(with);
  EXPECT_EQ(f.state->pending_confirmation, with);
  f.state->confirm();
  EXPECT_FALSE(f.state->pending_confirmation);
  f.s().wait_and_apply();
  EXPECT_EQ(f.s().history.back().sql, with);

  // run_now repeats the connection check and shows its error in the status line.
  f.s().connected = false;
  f.state->run_now("SELECT 1");
  EXPECT_EQ(f.s().status, StatusLine::error("connect to this database before running SQL"));

  // With no connections at all, confirm reports a different text and still clears the waiting
  // statement.
  f.s().connections.clear();
  f.state->pending_confirmation = "DROP TABLE albums;";
  f.state->confirm();
  EXPECT_EQ(f.s().status, StatusLine::error("Connect to a database before running SQL"));
  EXPECT_FALSE(f.state->pending_confirmation);
}

// Starting the export opens the save dialog and snapshots the current result; only that snapshot
// is written, even if a newer query replaces the result while the dialog is open.
TEST(Export, WritesTheSnapshotOnceAPathComesBack) {
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  ASSERT_TRUE(f.s().query_result);
  QueryResult snapshot = *f.s().query_result;

  ASSERT_EQ(f.start(1, Op::ExportCsv{id, f.s().query_generation}), StartReply::running());
  ASSERT_EQ(f.dialog.requests.size(), 1u);
  const auto& req = f.dialog.requests[0];
  EXPECT_EQ(req.title, "Export query results");
  EXPECT_EQ(req.accept_label, "Export CSV");
  EXPECT_EQ(req.file_name, "query-results.csv");
  EXPECT_EQ(req.filter_name, "CSV (comma-separated values)");
  EXPECT_EQ(req.filter_glob, "*.csv");
  EXPECT_EQ(req.thread_name, "db-client-export-csv");
  EXPECT_EQ(f.s().status, StatusLine::busy("Choose where to save the CSV\u2026"));

  // A second export is refused while the first is still waiting for a destination.
  EXPECT_EQ(f.state->execute(Op::ExportCsv{id, f.s().query_generation}).error(),
            "an export destination is already being selected");
  EXPECT_EQ(f.state->poll_operation(1, PollRequest::Progress), PollReply::running());

  // A newer result does not change what is written.
  f.s().run_sql("SELECT 1");
  f.s().wait_and_apply();
  ASSERT_NE(*f.s().query_result, snapshot);

  auto path = f.dir.file("out.csv");
  f.dialog.answer(SaveAnswer::Kind::Chosen, path);
  EXPECT_EQ(f.finish(1), PollReply::succeeded(false));
  EXPECT_EQ(f.s().status, StatusLine::success("Exported " + std::to_string(snapshot.rows.size()) +
                                              " rows to " + path));
  auto content = vorn_test::read_file(path);
  // One header line plus one line per row: a 3-row snapshot gives 4 newline characters.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'),
            static_cast<long>(snapshot.rows.size() + 1));
  EXPECT_EQ(content.substr(0, content.find('\n') + 1), csv_record(snapshot.columns));
  // The snapshot is released once the file is written.
  EXPECT_FALSE(f.state->pending_export.snapshot);
}

// A cancelled dialog counts as success with an idle status; a failed or closed dialog fails with
// the status text. The same fixture is reused with rising invocation ids, so each outcome must
// clear the export state for the next start to run.
TEST(Export, DialogOutcomes) {
  struct Case {
    const char* why;
    SaveAnswer::Kind kind;
    std::string text;
    StatusLine status;
    bool ok;
  } cases[] = {
      {"cancelled", SaveAnswer::Kind::Cancelled, "", StatusLine::idle(), true},
      {"dialog failed", SaveAnswer::Kind::Failed, "no portal",
       StatusLine::error("Couldn't open the save dialog: no portal"), false},
      {"dialog gone", SaveAnswer::Kind::Closed, "",
       StatusLine::error("CSV save dialog closed unexpectedly"), false},
  };
  Fixture f(Workspace::Sample);
  const std::string id = f.active_id();
  vorn_actions::InvocationId inv = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(f.start(inv, Op::ExportCsv{id, f.s().query_generation}), StartReply::running());
    f.dialog.answer(c.kind, c.text);
    auto reply = f.finish(inv++);
    if (c.ok)
      EXPECT_EQ(reply, PollReply::succeeded(false));
    else
      EXPECT_EQ(reply, PollReply::failed("db_client.operation_failed", c.status.text));
    EXPECT_EQ(f.s().status, c.status);
    EXPECT_FALSE(f.state->pending_export.snapshot);
    EXPECT_FALSE(f.state->export_in_progress());
  }
}

// The export will not overwrite: a path that already exists fails with "File exists" and the file
// keeps its content.
TEST(Export, ExistingFileIsLeftUntouched) {
  Fixture f(Workspace::Sample);
  auto path = f.dir.file("taken.csv");
  vorn_test::write_file(path, "precious");
  ASSERT_EQ(f.start(1, Op::ExportCsv{f.active_id(), f.s().query_generation}),
            StartReply::running());
  f.dialog.answer(SaveAnswer::Kind::Chosen, path);
  EXPECT_EQ(f.finish(1),
            PollReply::failed("db_client.operation_failed", "CSV export failed: File exists"));
  EXPECT_EQ(f.s().status, StatusLine::error("CSV export failed: File exists"));
  EXPECT_EQ(vorn_test::read_file(path), "precious");
  // A new export can start after a failure.
  EXPECT_EQ(f.start(2, Op::ExportCsv{f.active_id(), f.s().query_generation}),
            StartReply::running());
}

// With zero rows the file holds only the header record. An untracked export is never polled, so
// sync_frame is what picks up the dialog's answer and writes it.
TEST(Export, ZeroRowsAndAnExportStartedUntracked) {
  Fixture f(Workspace::Sample);
  f.s().run_sql("SELECT * FROM tracks WHERE 0");
  f.s().wait_and_apply();
  ASSERT_TRUE(f.s().query_result && f.s().query_result->rows.empty());
  ASSERT_TRUE(f.state->execute(Op::ExportCsv{f.active_id(), f.s().query_generation}));
  auto path = f.dir.file("none.csv");
  f.dialog.answer(SaveAnswer::Kind::Chosen, path);
  // Nobody polls an untracked export; the frame looks at its dialog.
  (void)f.state->sync_frame();
  EXPECT_EQ(f.s().status, StatusLine::success("Exported 0 rows to " + path));
  EXPECT_EQ(vorn_test::read_file(path), csv_record(f.s().query_result->columns));
}

// The sample workspace writes sample_query into an empty editor on its first frame only and keeps
// any text already there; the document workspace leaves the editor empty. sync_frame returns an id
// whose object kind is Text.
TEST(FrameSync, SeedsTheEditorOnceInTheSampleWorkspaceOnly) {
  {
    Fixture f(Workspace::Sample);
    (void)f.state->sync_frame();
    EXPECT_EQ(read_editor_text(f.store->doc()), sample_query());
    // Clearing the editor after the first frame shows it is not seeded again.
    ASSERT_TRUE(set_editor_text(f.store->doc(), ""));
    (void)f.state->sync_frame();
    EXPECT_EQ(read_editor_text(f.store->doc()), "");  // first frame only
  }
  {
    Fixture f(Workspace::Sample);
    ASSERT_TRUE(set_editor_text(f.store->doc(), "SELECT mine"));
    (void)f.state->sync_frame();
    EXPECT_EQ(read_editor_text(f.store->doc()), "SELECT mine");
  }
  {
    Fixture f(Workspace::Document);
    auto text = f.state->sync_frame();
    EXPECT_EQ(read_editor_text(f.store->doc()), "");
    EXPECT_EQ(f.store->doc().kind(text), vorn_ui::doc::ObjKind::Text);
  }
}

}  // namespace
}  // namespace db_client
