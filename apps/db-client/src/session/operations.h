#pragma once
// The root state behind the window, without any drawing: the session plus what the application
// keeps around it (pending connect, tracked operation, confirmation, export), and the operations
// that actions, the editor and every frame run against it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model.h"
#include "core/result.h"
#include "core/results.h"
#include "document/actions.h"
#include "session/save_dialog.h"
#include "session/session.h"
#include "vorn_actions/host.h"
#include "vorn_actions/operations.h"
#include "vorn_ui/doc.h"

namespace db_client {

// Refusal and failure texts handed back to whoever started an operation.
namespace op_text {
inline constexpr std::string_view INVALID_ID = "invalid database connection id";
inline constexpr std::string_view CATALOG_INACTIVE = "the catalog connection is no longer active";
inline constexpr std::string_view SCHEMA_GONE =
    "schema is no longer available in the active catalog";
inline constexpr std::string_view RESULT_STALE = "the query result is no longer current";
inline constexpr std::string_view HISTORY_GONE = "the local history entry is no longer available";
inline constexpr std::string_view HISTORY_CLOSED =
    "the history entry's connection is no longer open";
inline constexpr std::string_view RUN_INACTIVE = "the requested connection is no longer active";
inline constexpr std::string_view RUN_NOT_CONNECTED = "connect to this database before running SQL";
inline constexpr std::string_view CONNECTION_GONE = "connection is no longer available";
inline constexpr std::string_view TABLE_CLOSED = "the table's connection is no longer open";
inline constexpr std::string_view TABLE_GONE = "table is no longer available in the active schema";
inline constexpr std::string_view NO_RESULT = "there is no query result to export";
inline constexpr std::string_view NOT_ROWS =
    "only row-returning query results can be exported as CSV";
inline constexpr std::string_view EXPORT_BUSY = "an export destination is already being selected";
inline constexpr std::string_view TRACKED_BUSY = "another database operation is already running";
inline constexpr std::string_view CANCEL_REQUESTED = "Cancellation requested for this query";
inline constexpr std::string_view CANCEL_NOT_ACTIVE_CODE = "db_client.cancel_not_active";
inline constexpr std::string_view CANCEL_NOT_ACTIVE =
    "The requested query already completed; no newer query was cancelled";
inline constexpr std::string_view OPERATION_FAILED_CODE = "db_client.operation_failed";
inline constexpr std::string_view NO_PROFILE = "Connect to a database before running SQL";
inline constexpr std::string_view CHOOSE_DESTINATION = "Choose where to save the CSV…";
inline constexpr std::string_view DIALOG_CLOSED = "CSV save dialog closed unexpectedly";
inline constexpr std::string_view DIALOG_FAILED = "Couldn't open the save dialog: ";
}  // namespace op_text

// Where the saved connections live: the sample workspace keeps them in the session only, the
// document workspace in the persistent document.
enum class Workspace : uint8_t { Document, Sample };

// How the action framework starts an operation: tracked ones are polled until they complete and
// may be cancelled; untracked ones report at once.
enum class Tracking : uint8_t { Untracked, Tracked };

// What a poll of a tracked operation asks for.
enum class PollRequest : uint8_t { Progress, Cancel };

// The one tracked action operation in progress.
struct PendingOperation {
  vorn_actions::InvocationId invocation = 0;
  // What its success reports to the framework: true for Connect and BrowseTable.
  bool success_flag = false;
};

// A tracked operation already reported cancelled whose statement has not ended yet.
struct CancelledOperation {
  vorn_actions::InvocationId invocation = 0;
  QueryKey statement;
};

// The completion flag an operation's success carries.
bool success_flag(const DbClientOperation& operation);

// Set and cleared together: the rows being exported and the dialog choosing where.
struct PendingExport {
  std::optional<QueryResult> snapshot;
  std::unique_ptr<SaveReceiver> receiver;
};

// What the export asks the desktop for.
SaveRequest csv_save_request();

class DbClientState {
 public:
  // `doc` must outlive the state. In the document workspace the saved connections come from it
  // every frame and connection changes go through it as actions.
  DbClientState(Session session, Workspace workspace, vorn_ui::doc::Document& doc,
                SaveDialog save_dialog);

  Session session;
  std::optional<Uuid> pending_connect;
  std::optional<PendingOperation> pending_operation;
  std::optional<std::string> pending_confirmation;
  PendingExport pending_export;
  bool redraw_requested = false;

  bool sample_workspace() const { return m_workspace == Workspace::Sample; }
  vorn_ui::doc::Document& doc() { return m_doc; }
  vorn_actions::ActionHost& host() { return m_host; }
  // The window's waker (any thread): the worker's answers and the save dialog's call it, so the
  // window sleeps until one of them has something to apply.
  void set_waker(std::function<void()> wake);

  // FocusCatalog's effect on the views: focus the schema (when given) and open the navigator.
  std::function<void(const std::optional<std::string>& schema)> on_focus_catalog;

  // ---- operations ----
  Result<void> execute(const DbClientOperation& operation);
  vorn_actions::StartReply start_operation(vorn_actions::InvocationId id, Tracking tracking,
                                           std::string_view payload);
  vorn_actions::PollReply poll_operation(vorn_actions::InvocationId id, PollRequest request);
  // A person cancelling a statement whose cancel was already issued: the worker stops waiting
  // for the server and cuts the connection. False when no cancelled statement is still running.
  bool cancel_again();

  // ---- connections ----
  // A complete profile from the new-connection form, password included.
  void add_connection(ConnectionProfile profile);
  void remove_connection(size_t index);
  // The password prompt's answer: held in memory like the form's password, then that profile
  // connects again.
  Result<void> connect_with_password(const Uuid& id, std::string password);

  // ---- the editor's run path, with confirmation of destructive statements ----
  void request_run(std::string_view text);
  void run_now(std::string_view text);
  void confirm();
  void dismiss();

  // The Run button's cancel. A statement the worker has not picked up yet cannot be cancelled;
  // the wish is kept and tried again every frame until it takes or the statement ends.
  void cancel_statement();

  // Looks at the save dialog without waiting and writes the file once a path came back.
  void advance_export();
  bool export_in_progress() const { return pending_export.receiver != nullptr; }

  // Before every draw: seed the editor text (first frame, sample workspace), apply the worker's
  // answers, re-read the saved connections (document workspace). Returns the editor's text
  // object for the editor to bind to.
  vorn_ui::doc::ObjId sync_frame();

  // Typed dispatch of a document action with this client's context; failures are logged by
  // the host and dropped.
  void dispatch(const DbAction& action);

 private:
  Result<void> execute_one(const Uuid& id, const DbClientOperation::FocusCatalog& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::ShowResult& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::RunHistory& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::RunQuery& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::Connect& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::BrowseTable& op);
  Result<void> execute_one(const Uuid& id, const DbClientOperation::ExportCsv& op);
  bool is_active(const Uuid& id) const;
  vorn_actions::PollReply poll_cancelled(vorn_actions::InvocationId id, PollRequest request);
  void finish_export(const std::string& path);

  void retry_cancel();
  vorn_ui::doc::ObjId follow_editor_text();

  std::optional<QueryKey> m_cancel_wanted;
  // The editor text object the last frame bound to.
  std::optional<vorn_ui::doc::ObjId> m_editor_text;
  Workspace m_workspace;
  bool m_first_frame = true;
  vorn_ui::doc::Document& m_doc;
  vorn_actions::ActionHost m_host;
  SaveDialog m_save_dialog;
  std::function<void()> m_wake;
  // Kept after the first cancel's reply, so the one who cancelled can cancel again.
  std::optional<CancelledOperation> m_cancelled;
};

}  // namespace db_client
