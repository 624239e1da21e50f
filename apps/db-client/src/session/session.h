#pragma once
// The session: the UI thread's view of the database work. It holds the working
// list of connections, the active connection's catalog, the latest results, the
// history and the status line, sends commands to the worker and applies its
// answers, dropping those that are no longer current.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model.h"
#include "core/results.h"
#include "worker/worker.h"

namespace db_client {

inline constexpr size_t HISTORY_CAP = 20;
inline constexpr uint64_t PAGE_SIZE = 100;

enum class WorkspaceTab : uint8_t { Query = 0, Data = 1, Structure = 2 };

enum class StatusKind : uint8_t { Idle = 0, Busy = 1, Success = 2, Error = 3 };

struct StatusLine {
  StatusKind kind = StatusKind::Idle;
  std::string text;  // empty for Idle

  static StatusLine idle() { return {}; }
  static StatusLine busy(std::string text) { return {StatusKind::Busy, std::move(text)}; }
  static StatusLine success(std::string text) { return {StatusKind::Success, std::move(text)}; }
  static StatusLine error(std::string text) { return {StatusKind::Error, std::move(text)}; }
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

struct QueryKey {
  Uuid connection_id;
  uint64_t query_id = 0;
  friend bool operator==(const QueryKey&, const QueryKey&) = default;
};

struct HistoryEntry {
  std::string sql;
  std::string summary;
  Uuid connection_id;
  uint64_t generation = 0;  // the query_generation its result received
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct SelectedTable {
  std::string schema;
  std::string table;
  friend bool operator==(const SelectedTable&, const SelectedTable&) = default;
};

// A profile whose server wants a password the session does not hold (or refused the one sent).
struct PasswordRequest {
  Uuid connection_id;
  PasswordNeed need = PasswordNeed::Missing;
  friend bool operator==(const PasswordRequest&, const PasswordRequest&) = default;
};

struct Session {
  Session();  // spawns the worker

  std::optional<QueryKey> running;
  std::optional<QueryKey> cancel_requested;
  std::optional<QueryResult> query_result;
  std::optional<QueryResult> data_page;
  DbWorker worker;
  StatusLine status;
  std::vector<ConnectionProfile> connections;
  Catalog catalog;
  std::vector<HistoryEntry> history;  // oldest first
  std::string last_sql;
  std::optional<SelectedTable> selected_table;
  std::map<Uuid, std::string> passwords;  // typed this run; never persisted
  // Set by a connect that failed for want of a password, until someone asks the user.
  std::optional<PasswordRequest> password_request;
  size_t active = 0;                      // not below connections.size(): none active
  uint64_t browse_offset = 0;
  uint64_t page_size = PAGE_SIZE;
  uint64_t query_generation = 0;
  uint64_t data_generation = 0;
  uint64_t last_query_id = 0;
  bool connected = false;
  WorkspaceTab tab = WorkspaceTab::Query;

  ConnectionProfile* active_profile();
  const ConnectionProfile* active_profile() const;

  void connect_active();
  void run_sql(std::string sql);
  bool cancel_running();
  void select_table(std::string schema, std::string table);
  void browse_selected();
  void set_tab(WorkspaceTab tab);
  void set_password(const Uuid& id, std::string password);
  // Appends the profile (its password kept in `passwords`), makes it active and asks the worker to
  // connect; the answer arrives like any other.
  Uuid add_and_connect(ConnectionProfile profile);
  void replace_connections(std::vector<ConnectionProfile> list);
  void set_catalog(Catalog list);
  void poll_and_apply();
  // Blocks until every command sent has been answered; the program uses it only while building
  // its first state.
  void wait_and_apply();
  void apply_event(WorkerEvent event);

 private:
  bool is_active(const Uuid& connection_id) const;
  void apply(WorkerEvent::Connected& e);
  void apply(WorkerEvent::ConnectFailed& e);
  void apply(WorkerEvent::QueryFinished& e);
  void apply(WorkerEvent::TableBrowsed& e);
};

// "15 rows · 0.4 ms", "1000 rows+ · 12.0 ms", "3 rows affected · 1.2 ms".
std::string result_summary(const QueryResult& result);

// The default start: the sample database connected and queried, beside the two
// demonstration profiles.
Session build_sample_session();

}  // namespace db_client
