#pragma once
// The database worker: one background thread "db-worker" that owns the live
// connection and answers commands strictly in order, one event per command.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/model.h"
#include "core/result.h"
#include "core/results.h"
#include "engines/engine_mysql.h"
#include "engines/engine_pg.h"
#include "engines/engine_sqlite.h"
#include "worker/channel.h"

namespace db_client {

struct WorkerCommand {
  // The password travels in this copy only; the saved profile never holds it.
  struct Connect {
    ConnectionProfile profile;
  };
  struct RunQuery {
    std::string sql;
    Uuid connection_id;
    uint64_t query_id = 0;
  };
  struct BrowseTable {
    std::string schema;
    std::string table;
    Uuid connection_id;
    uint64_t limit = 100;
    uint64_t offset = 0;
  };
  struct Shutdown {};

  std::variant<Connect, RunQuery, BrowseTable, Shutdown> value;
};

struct WorkerEvent {
  struct Connected {
    std::string name;
    Catalog catalog;  // empty when it could not be read
    Uuid connection_id;
  };
  struct ConnectFailed {
    std::string name;
    std::string error;
    Uuid connection_id;
    // Whether the server wanted a password it did not get, or refused the one it got.
    PasswordNeed password = PasswordNeed::None;
  };
  struct QueryFinished {
    Result<QueryResult> result;
    std::optional<Catalog> catalog;  // re-read after a statement that returned no rows
    Uuid connection_id;
    uint64_t query_id = 0;
    // A cancel gave up on the server and cut the connection: the result is
    // the driver's error and the connection is dead until the next Connect.
    bool abandoned = false;
  };
  struct TableBrowsed {
    Result<QueryResult> result;
    std::string schema;
    std::string table;
    Uuid connection_id;
    uint64_t offset = 0;
  };

  std::variant<Connected, ConnectFailed, QueryFinished, TableBrowsed> value;
};

using CancelHandle = std::variant<SqliteCancel, PgCancel, MysqlCancel>;

// The statement the worker is running now, as far as cancelling goes.
struct ActiveQuery {
  CancelHandle cancel;
  Uuid connection_id;
  uint64_t query_id = 0;
  // Set once the statement has finished and the worker re-reads the catalog after it: the
  // statement can no longer be cancelled, but a cancel ends the re-read.
  std::shared_ptr<CatalogStop> refresh;
};

// The slot shared by the UI thread and the worker; the lock is held only to copy
// or replace its contents.
struct ActiveQuerySlot {
  std::mutex mutex;
  std::optional<ActiveQuery> query;
  // Statements sent but not taken up yet, and whether a cancel already named them.
  struct Queued {
    Uuid connection_id;
    uint64_t query_id = 0;
    bool cancelled = false;
  };
  std::vector<Queued> queued;
};

// The worker's one connection, or none.
using LiveConnection =
    std::variant<std::monostate, std::unique_ptr<SqliteConnection>, std::unique_ptr<PgConnection>,
                 std::unique_ptr<MysqlConnection>>;

// Opens the connection a profile asks for; the sample profile always gets the
// in-memory sample database.
Result<LiveConnection> open_live(const ConnectionProfile& profile);
ConnectResult<LiveConnection> connect_live(const ConnectionProfile& profile);

// "SELECT * FROM <schema>.<table> LIMIT n OFFSET m" with names quoted for the engine.
std::string browse_statement(const LiveConnection& live, std::string_view schema,
                             std::string_view table, uint64_t limit, uint64_t offset);

// Who to tell when the worker has answered: the window's waker, which schedules a frame from any
// thread. Set at any time; the worker calls it after every answer it sends.
class WakeSlot {
 public:
  void set(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
  }
  void operator()() {
    std::function<void()> wake;
    {
      std::lock_guard lock(m_mutex);
      wake = m_wake;
    }
    if (wake) wake();
  }

 private:
  std::mutex m_mutex;
  std::function<void()> m_wake;
};

// Handle kept by the UI thread. Dropping it sends Shutdown and joins the thread.
class DbWorker {
 public:
  // Starts the thread; the program cannot run without it, so failing to start ends it.
  // Every catalog read the worker makes counts rows within `limits`.
  static DbWorker spawn(CountLimits limits = {});
  DbWorker(DbWorker&&) noexcept = default;
  DbWorker& operator=(DbWorker&&) = delete;
  ~DbWorker();

  // Silently dropped when the worker thread is gone.
  void send(WorkerCommand command);
  // Everything already answered, without blocking, in arrival order.
  std::vector<WorkerEvent> poll_events();
  // Blocks until every command sent so far has been answered (or the worker is gone).
  std::vector<WorkerEvent> wait_events();
  // True when the statement named by the ids is running (or still queued: it is cancelled as it
  // starts) and a cancel was issued. A statement
  // that has finished cannot be cancelled (false), but if the worker is still re-reading the
  // catalog after it, that read ends at once and the statement's result is answered.
  bool cancel(const Uuid& connection_id, uint64_t query_id);
  uint64_t in_flight() const { return m_in_flight; }
  // Called on the worker thread after each answer, so the window wakes instead of polling.
  void set_waker(std::function<void()> wake) {
    if (m_wake) m_wake->set(std::move(wake));
  }

 private:
  DbWorker() = default;
  void received();

  Sender<WorkerCommand> m_commands;
  Receiver<WorkerEvent> m_events;
  std::shared_ptr<ActiveQuerySlot> m_slot;
  std::shared_ptr<WakeSlot> m_wake;
  std::thread m_thread;
  uint64_t m_in_flight = 0;
};

}  // namespace db_client
