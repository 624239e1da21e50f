/*
 * DbClientState runs operations decoded from action payloads against the session, first checking
 * that each still names the active connection and current data. A tracked operation is executed by
 * start_operation and recorded in pending_operation, then poll_operation applies the worker's
 * answers and advances any export until both are idle, reporting failure when the status ended as
 * an error. CSV export takes two steps: ExportCsv snapshots the result and asks for a save dialog,
 * and advance_export polls its answer until finish_export writes the file. sync_frame runs before
 * each draw: it seeds the editor, applies answers, retries a pending cancel, reloads saved
 * connections and finishes a pending connect.
 */
#include "session/operations.h"

#include <algorithm>
#include <type_traits>

#include "core/classify.h"
#include "core/csv_export.h"
#include "core/sample.h"
#include "document/doc.h"
#include "document/persisted_action.h"

namespace db_client {

using vorn_actions::PollReply;
using vorn_actions::StartReply;

// The six fields go in SaveRequest's order; on_answer is left empty here, and ExportCsv sets it to
// the window's waker.
SaveRequest csv_save_request() {
  return SaveRequest{"Export query results",         "Export CSV", "query-results.csv",
                     "CSV (comma-separated values)", "*.csv",      "db-client-export-csv"};
}

// Only Connect and BrowseTable complete with true; every other operation completes with false.
bool success_flag(const DbClientOperation& operation) {
  return std::holds_alternative<DbClientOperation::Connect>(operation.value) ||
         std::holds_alternative<DbClientOperation::BrowseTable>(operation.value);
}

DbClientState::DbClientState(Session s, Workspace workspace, vorn_ui::doc::Document& doc,
                             SaveDialog save_dialog)
    : session(std::move(s)),
      m_workspace(workspace),
      m_doc(doc),
      m_host(doc),
      m_save_dialog(std::move(save_dialog)) {}

// The worker is handed `wake` before it is moved into m_wake; reversing the two lines would give
// the worker an empty function.
void DbClientState::set_waker(std::function<void()> wake) {
  session.worker.set_waker(wake);
  m_wake = std::move(wake);
}

bool DbClientState::is_active(const Uuid& id) const {
  const auto* active = session.active_profile();
  return active && active->id == id;
}

// An unparsable id fails before any operation is chosen; redraw_requested is set only when the
// chosen operation succeeds.
Result<void> DbClientState::execute(const DbClientOperation& operation) {
  auto id = Uuid::parse(operation.connection_id());
  if (!id) return fail(std::string(op_text::INVALID_ID));
  auto done = std::visit([&](const auto& op) { return execute_one(*id, op); }, operation.value);
  if (done) redraw_requested = true;
  return done;
}

// Without a schema only the active check applies. The callback receives nullopt, and if it is
// unset the operation still succeeds with no effect.
Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::FocusCatalog& op) {
  if (!is_active(id)) return fail(std::string(op_text::CATALOG_INACTIVE));
  if (op.schema) {
    bool known = std::any_of(session.catalog.begin(), session.catalog.end(),
                             [&](const CatalogSchema& s) { return s.name == *op.schema; });
    if (!known) return fail(std::string(op_text::SCHEMA_GONE));
  }
  if (on_focus_catalog) on_focus_catalog(op.schema);
  return {};
}

// A newer query bumps query_generation, so an action for an older result fails even though a
// result is shown.
Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::ShowResult& op) {
  if (!is_active(id) || session.query_generation != op.result_generation || !session.query_result)
    return fail(std::string(op_text::RESULT_STALE));
  session.set_tab(WorkspaceTab::Query);
  return {};
}

// The entry must match both connection and generation; it is then checked against the active
// profile and the open connection before its SQL is rerun.
Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::RunHistory& op) {
  auto entry =
      std::find_if(session.history.begin(), session.history.end(), [&](const HistoryEntry& h) {
        return h.connection_id == id && h.generation == op.generation;
      });
  if (entry == session.history.end()) return fail(std::string(op_text::HISTORY_GONE));
  if (!is_active(entry->connection_id) || !session.connected)
    return fail(std::string(op_text::HISTORY_CLOSED));
  session.run_sql(entry->sql);
  return {};
}

Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::RunQuery& op) {
  if (!is_active(id)) return fail(std::string(op_text::RUN_INACTIVE));
  if (!session.connected) return fail(std::string(op_text::RUN_NOT_CONNECTED));
  // run_sql's own refusals show in the status; the operation still counts as executed.
  session.run_sql(op.sql);
  return {};
}

// Unlike the other operations, Connect needs no active check: it makes the named profile active by
// its index and connects.
Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::Connect&) {
  auto it = std::find_if(session.connections.begin(), session.connections.end(),
                         [&](const ConnectionProfile& p) { return p.id == id; });
  if (it == session.connections.end()) return fail(std::string(op_text::CONNECTION_GONE));
  session.active = static_cast<size_t>(it - session.connections.begin());
  session.connect_active();
  return {};
}

// Both names are compared against the catalog as last loaded, so a table dropped since then fails
// with TABLE_GONE.
Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::BrowseTable& op) {
  if (!is_active(id) || !session.connected) return fail(std::string(op_text::TABLE_CLOSED));
  auto schema = std::find_if(session.catalog.begin(), session.catalog.end(),
                             [&](const CatalogSchema& s) { return s.name == op.schema; });
  bool known = schema != session.catalog.end() &&
               std::any_of(schema->tables.begin(), schema->tables.end(),
                           [&](const CatalogTable& t) { return t.name == op.table; });
  if (!known) return fail(std::string(op_text::TABLE_GONE));
  session.select_table(op.schema, op.table);
  return {};
}

Result<void> DbClientState::execute_one(const Uuid& id, const DbClientOperation::ExportCsv& op) {
  if (!is_active(id) || session.query_generation != op.result_generation)
    return fail(std::string(op_text::RESULT_STALE));
  if (!session.query_result) return fail(std::string(op_text::NO_RESULT));
  // A copy, so a query finishing while the dialog is open cannot change the rows being exported.
  QueryResult snapshot = *session.query_result;
  if (!snapshot.returns_rows) return fail(std::string(op_text::NOT_ROWS));
  // Checked after the snapshot is validated, so a stale or non-row result reports that reason even
  // while another export is busy.
  if (export_in_progress()) return fail(std::string(op_text::EXPORT_BUSY));
  pending_export.snapshot = std::move(snapshot);
  SaveRequest request = csv_save_request();
  request.on_answer = m_wake;
  pending_export.receiver = m_save_dialog ? m_save_dialog(request) : nullptr;
  if (!pending_export.receiver) {
    // No dialog to ask: nothing can answer, so the export ends here rather than wait forever.
    pending_export.snapshot.reset();
    session.status = StatusLine::error(std::string(op_text::DIALOG_FAILED) + "no save dialog");
    return {};
  }
  session.status = StatusLine::busy(std::string(op_text::CHOOSE_DESTINATION));
  return {};
}

// A Pending answer returns without a redraw; any other answer drops the receiver first, which ends
// export_in_progress whatever the outcome.
void DbClientState::advance_export() {
  if (!pending_export.receiver) return;
  SaveAnswer answer = pending_export.receiver->try_receive();
  using K = SaveAnswer::Kind;
  if (answer.kind == K::Pending) return;
  pending_export.receiver.reset();
  redraw_requested = true;
  switch (answer.kind) {
    case K::Closed:
      pending_export.snapshot.reset();
      session.status = StatusLine::error(std::string(op_text::DIALOG_CLOSED));
      return;
    case K::Cancelled:
      pending_export.snapshot.reset();
      session.status = StatusLine::idle();
      return;
    case K::Failed:
      pending_export.snapshot.reset();
      session.status = StatusLine::error(std::string(op_text::DIALOG_FAILED) + answer.text);
      return;
    case K::Chosen:
      finish_export(answer.text);
      return;
    case K::Pending:
      return;
  }
}

// The snapshot is moved out and cleared before writing, so a failed write still ends the export
// and only its error remains in the status.
void DbClientState::finish_export(const std::string& path) {
  if (!pending_export.snapshot) return;
  QueryResult snapshot = std::move(*pending_export.snapshot);
  pending_export.snapshot.reset();
  auto written = write_csv_file(path, snapshot);
  session.status = written ? StatusLine::success(export_success_text(*written, path))
                           : StatusLine::error(written.error());
}

// A tracked start is refused while another tracked operation or any worker request is in flight. A
// payload that fails to decode is refused when tracked but reported failed when untracked.
StartReply DbClientState::start_operation(vorn_actions::InvocationId id, Tracking tracking,
                                          std::string_view payload) {
  const bool tracked = tracking == Tracking::Tracked;
  if (tracked && (pending_operation || session.worker.in_flight() > 0))
    return StartReply::refused(std::string(op_text::TRACKED_BUSY));
  auto operation = decode_db_client_operation(payload);
  if (!operation)
    return tracked ? StartReply::refused(operation.error()) : StartReply::failed(operation.error());
  // The operation runs before pending_operation is set, so a failed execute leaves no tracked
  // operation behind.
  if (auto done = execute(*operation); !done) return StartReply::failed(done.error());
  if (!tracked) return StartReply::succeeded();
  pending_operation = PendingOperation{id, success_flag(*operation)};
  // A new tracked operation forgets the cancelled one, so polls for that older invocation answer
  // not_mine.
  m_cancelled.reset();
  return StartReply::running();
}

// Polls for any other invocation are routed to poll_cancelled. A cancel that
// session.cancel_running refuses is reported as already completed, and the operation stays
// pending.
PollReply DbClientState::poll_operation(vorn_actions::InvocationId id, PollRequest request) {
  if (!pending_operation || pending_operation->invocation != id) return poll_cancelled(id, request);
  if (request == PollRequest::Cancel) {
    if (!session.cancel_running())
      return PollReply::failed(std::string(op_text::CANCEL_NOT_ACTIVE_CODE),
                               std::string(op_text::CANCEL_NOT_ACTIVE));
    m_cancelled = CancelledOperation{id, *session.cancel_requested};
    pending_operation.reset();
    redraw_requested = true;
    return PollReply::cancelled(std::string(op_text::CANCEL_REQUESTED));
  }
  session.poll_and_apply();
  advance_export();
  // Still running while the worker has requests in flight or the save dialog has not answered.
  if (session.worker.in_flight() > 0 || export_in_progress()) return PollReply::running();
  const bool flag = pending_operation->success_flag;
  pending_operation.reset();
  redraw_requested = true;
  // The outcome is read from the final status line: an error fails with its text, anything else
  // succeeds with the flag recorded at start.
  if (session.status.kind == StatusKind::Error)
    return PollReply::failed(std::string(op_text::OPERATION_FAILED_CODE), session.status.text);
  return PollReply::succeeded(flag);
}

// The operation was reported cancelled at the first cancel, yet its statement may still be
// waiting on a server that does not answer; until it ends it counts as running, and a second
// cancel gives up on the server at once.
PollReply DbClientState::poll_cancelled(vorn_actions::InvocationId id, PollRequest request) {
  if (!m_cancelled || m_cancelled->invocation != id) return PollReply::not_mine();
  // A different running statement means the cancelled one has ended, so the record is dropped.
  if (session.running != m_cancelled->statement) {
    m_cancelled.reset();
    return PollReply::not_mine();
  }
  if (request == PollRequest::Progress) return PollReply::running();
  cancel_again();
  return PollReply::cancelled(std::string(op_text::CANCEL_REQUESTED));
}

// Only for a statement whose cancel was already requested; a first cancel goes through
// session.cancel_running directly.
bool DbClientState::cancel_again() {
  if (!session.running || session.cancel_requested != session.running) return false;
  redraw_requested = true;
  return session.cancel_running();
}

// In the sample workspace the profile joins the session and connects at once. Otherwise the
// password stays in session memory, the profile goes to the document as an action, and
// pending_connect lets sync_frame connect once the reloaded list shows it.
void DbClientState::add_connection(ConnectionProfile profile) {
  redraw_requested = true;
  if (sample_workspace()) {
    session.add_and_connect(std::move(profile));
    return;
  }
  session.set_password(profile.id, profile.password);
  dispatch(DbAction(add_connection_action(profile)));
  pending_connect = profile.id;
}

// An out-of-range index is ignored. In the sample workspace the active index is clamped: with
// three profiles, active 2 and index 2 removed, active becomes 1; an empty list gives 0.
void DbClientState::remove_connection(size_t index) {
  if (index >= session.connections.size()) return;
  redraw_requested = true;
  if (sample_workspace()) {
    session.connections.erase(session.connections.begin() + static_cast<ptrdiff_t>(index));
    if (session.active >= session.connections.size())
      session.active = session.connections.empty() ? 0 : session.connections.size() - 1;
    return;
  }
  // In the document workspace the session list changes only when sync_frame reloads connections
  // from the document.
  dispatch(DbAction(DbAction::RemoveConnection{session.connections[index].id.to_string()}));
}

// Calls Connect's execute_one directly, bypassing execute, so redraw is requested here instead.
Result<void> DbClientState::connect_with_password(const Uuid& id, std::string password) {
  session.set_password(id, std::move(password));
  redraw_requested = true;
  return execute_one(id, DbClientOperation::Connect{id.to_string()});
}

void DbClientState::dispatch(const DbAction& action) { dispatch_db_action(m_host, action); }

void DbClientState::request_run(std::string_view text) {
  // A statement that classify_statement flags is held for confirm or dismiss rather than run.
  if (classify_statement(text)) {
    pending_confirmation = std::string(text);
    redraw_requested = true;
    return;
  }
  run_now(text);
}

// Goes through execute, so the editor's run gets the same checks as an action's RunQuery; a
// refusal lands in the status line.
void DbClientState::run_now(std::string_view text) {
  redraw_requested = true;
  const auto* active = session.active_profile();
  if (!active) {
    session.status = StatusLine::error(std::string(op_text::NO_PROFILE));
    return;
  }
  auto done = execute(DbClientOperation::RunQuery{active->id.to_string(), std::string(text)});
  if (!done) session.status = StatusLine::error(done.error());
}

// The text is taken out before running, so a second confirm does nothing.
void DbClientState::confirm() {
  if (!pending_confirmation) return;
  std::string text = std::move(*pending_confirmation);
  pending_confirmation.reset();
  run_now(text);
}

void DbClientState::dismiss() {
  pending_confirmation.reset();
  redraw_requested = true;
}

// Returns when the cancel took or nothing runs; otherwise the running statement's key is kept for
// retry_cancel on the following frames.
void DbClientState::cancel_statement() {
  redraw_requested = true;
  if (session.cancel_running() || !session.running) return;
  m_cancel_wanted = session.running;
}

// The wish is dropped once its statement is no longer running or a cancel was already requested
// for it, and kept while cancel_running keeps refusing.
void DbClientState::retry_cancel() {
  if (!m_cancel_wanted) return;
  if (session.running != m_cancel_wanted || session.cancel_requested == m_cancel_wanted) {
    m_cancel_wanted.reset();
    return;
  }
  if (session.cancel_running()) m_cancel_wanted.reset();
}

vorn_ui::doc::ObjId DbClientState::sync_frame() {
  if (m_first_frame) {
    m_first_frame = false;
    // Seeds only on the first frame and only an empty editor, so text already in the document is
    // never replaced.
    if (sample_workspace() && read_editor_text(m_doc).empty())
      (void)set_editor_text(m_doc, sample_query());
  }
  session.poll_and_apply();
  retry_cancel();
  // An export started without a tracked operation has nobody else to look at its dialog.
  if (!pending_operation) advance_export();
  if (!sample_workspace()) {
    // Reloaded every frame, so changes made through actions or by other windows appear on the next
    // draw.
    session.replace_connections(load_connections(m_doc));
    // The connect waits until the reloaded list contains the profile; pending_connect is cleared
    // only when it is found.
    if (pending_connect) {
      auto it = std::find_if(session.connections.begin(), session.connections.end(),
                             [&](const ConnectionProfile& p) { return p.id == *pending_connect; });
      if (it != session.connections.end()) {
        session.active = static_cast<size_t>(it - session.connections.begin());
        session.connect_active();
        pending_connect.reset();
        redraw_requested = true;
      }
    }
  }
  return follow_editor_text();
}

// Two windows that open a new document folder at the same moment each create the editor's text;
// the replicas settle on one of them, and what was typed into the other must not vanish with it.
vorn_ui::doc::ObjId DbClientState::follow_editor_text() {
  // When the editor's text object changed since the last frame, the old object's text is copied
  // into the new one unless it is empty, is only the sample query, or already matches.
  const vorn_ui::doc::ObjId current = ensure_editor_text(m_doc);
  if (m_editor_text && *m_editor_text != current) {
    const std::string mine = m_doc.text(*m_editor_text);
    const bool typed = !mine.empty() && !(sample_workspace() && mine == sample_query());
    if (typed && mine != m_doc.text(current)) (void)set_editor_text(m_doc, mine);
  }
  m_editor_text = current;
  return current;
}

}  // namespace db_client
