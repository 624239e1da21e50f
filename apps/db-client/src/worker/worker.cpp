/*
 * Runs the database worker. spawn starts a thread whose WorkerLoop takes commands one at a time
 * from a channel, acts on the one live connection it owns, and sends one event back for each
 * command it answers before calling the wake slot. On the UI side, DbWorker counts the commands in
 * flight so wait_events knows when to stop. It also lists each RunQuery as queued in the shared
 * ActiveQuerySlot before sending it. The worker moves that entry into the slot's query when it
 * starts the statement and clears it when done, so cancel on the UI thread finds the statement
 * queued, running or re-reading the catalog.
 */
#include "worker/worker.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace db_client {

namespace {

// Merges several lambdas into one visitor for std::visit; overload resolution picks the lambda for
// each alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bool is_open(const LiveConnection& live) { return !std::holds_alternative<std::monostate>(live); }

Result<Catalog> read_catalog(LiveConnection& live, const CatalogReadOptions& options) {
  // The generic lambda is instantiated for each engine's connection type, so each of them must
  // provide read_catalog.
  return std::visit(
      Overloaded{[](std::monostate) -> Result<Catalog> { return fail("No live connection"); },
                 [&](auto& conn) { return conn->read_catalog(options); }},
      live);
}

Result<QueryResult> run_sql(LiveConnection& live, std::string_view sql) {
  return std::visit(
      Overloaded{[](std::monostate) -> Result<QueryResult> { return fail("No live connection"); },
                 [&](auto& conn) { return conn->run(sql); }},
      live);
}

// Only called with a live connection.
CancelHandle cancel_handle(const LiveConnection& live) {
  // The monostate branch only lets the visit compile; it yields the default SQLite handle.
  return std::visit(
      Overloaded{[](std::monostate) -> CancelHandle { return SqliteCancel{}; },
                 [](const auto& conn) -> CancelHandle { return conn->cancel_handle(); }},
      live);
}

// True when a cancel shut the connection's socket down under the statement
// that just ran; SQLite never needs to.
bool was_abandoned(const LiveConnection& live) {
  // For a SQLite connection, the non-template SQLite lambda is an exact match and wins over the
  // generic one, so only PostgreSQL and MySQL connections are asked.
  return std::visit(Overloaded{[](std::monostate) { return false; },
                               [](const std::unique_ptr<SqliteConnection>&) { return false; },
                               [](const auto& conn) { return conn->last_statement_abandoned(); }},
                    live);
}

// For openers that fail with a plain Result, the ConnectError is built from that error.
template <class Conn>
ConnectResult<LiveConnection> wrap(Result<std::unique_ptr<Conn>> opened) {
  if (!opened) return std::unexpected(ConnectError{std::move(opened.error())});
  return LiveConnection(std::move(*opened));
}

// For openers that already fail with a ConnectError, the error is passed on whole, password need
// included.
template <class Conn>
ConnectResult<LiveConnection> wrap(ConnectResult<std::unique_ptr<Conn>> opened) {
  if (!opened) return std::unexpected(std::move(opened.error()));
  return LiveConnection(std::move(*opened));
}

// Everything the worker thread owns.
class WorkerLoop {
 public:
  WorkerLoop(Receiver<WorkerCommand> commands, Sender<WorkerEvent> events,
             std::shared_ptr<ActiveQuerySlot> slot, std::shared_ptr<WakeSlot> wake,
             CountLimits limits)
      : m_commands(std::move(commands)),
        m_events(std::move(events)),
        m_slot(std::move(slot)),
        m_wake(std::move(wake)),
        m_limits(limits) {}

  // The loop ends when the command channel is closed and drained, on Shutdown, or once the event
  // receiver is gone and a send fails. Each answered command sends exactly one event, then the
  // wake slot runs so the window polls.
  void run() {
    while (auto command = m_commands.receive()) {
      WorkerEvent event;
      if (auto* c = std::get_if<WorkerCommand::Connect>(&command->value))
        event = handle(*c);
      else if (auto* c = std::get_if<WorkerCommand::RunQuery>(&command->value))
        event = handle(*c);
      else if (auto* c = std::get_if<WorkerCommand::BrowseTable>(&command->value))
        event = handle(*c);
      else
        break;  // Shutdown: leave without answering
      if (!m_events.send(std::move(event))) break;
      (*m_wake)();
    }
    // Closes the connection on the worker thread as soon as the loop ends.
    m_live = std::monostate{};
  }

 private:
  // A failed catalog read does not fail the connect: Connected then carries an empty Catalog.
  WorkerEvent handle(WorkerCommand::Connect& c) {
    std::string name = c.profile.name;
    Uuid id = c.profile.id;
    auto opened = connect_live(c.profile);
    if (!opened) {
      m_live = std::monostate{};  // a failed attempt leaves the worker disconnected
      return {WorkerEvent::ConnectFailed{std::move(name), std::move(opened.error().message), id,
                                         opened.error().password}};
    }
    // The read runs on the new connection with no stop, so no cancel can end it.
    auto catalog = read_catalog(*opened, {.limits = m_limits, .stop = nullptr});
    // The old connection closes only now that the new one is open.
    m_live = std::move(*opened);
    return {WorkerEvent::Connected{std::move(name), catalog ? std::move(*catalog) : Catalog{}, id}};
  }

  // Takes the statement up: it leaves the queue and fills the slot under one lock, so a cancel
  // finds it in one place or the other. True when a cancel named it while it waited.
  bool take_up(const WorkerCommand::RunQuery& c, const std::optional<CancelHandle>& handle) {
    std::lock_guard lock(m_slot->mutex);
    // With no handle (no connection), the slot's query is left untouched, but the queued entry is
    // still removed below.
    if (handle) m_slot->query = ActiveQuery{*handle, c.connection_id, c.query_id, nullptr};
    auto& queued = m_slot->queued;
    auto it = std::find_if(queued.begin(), queued.end(), [&](const auto& q) {
      return q.connection_id == c.connection_id && q.query_id == c.query_id;
    });
    if (it == queued.end()) return false;
    const bool cancelled = it->cancelled;
    queued.erase(it);
    return cancelled;
  }

  WorkerEvent handle(WorkerCommand::RunQuery& c) {
    // take_up still runs so the statement's queued entry is removed even though it never runs.
    if (!is_open(m_live)) {
      take_up(c, std::nullopt);
      return {WorkerEvent::QueryFinished{fail("No live connection"), std::nullopt, c.connection_id,
                                         c.query_id}};
    }
    const CancelHandle handle = cancel_handle(m_live);
    // Before it begins: the handle holds its ticket, so the cancel lands on this statement.
    if (take_up(c, handle)) std::visit([](const auto& h) { h.cancel(); }, handle);
    // Blocks this thread until the statement ends; a cancel from the UI thread interrupts it
    // through the handle in the slot.
    auto result = run_sql(m_live, c.sql);
    const bool abandoned = was_abandoned(m_live);
    // A statement that returned no rows may have changed the catalog; the slot stays filled
    // while it is re-read, so a cancel can end that read.
    const bool refresh = result && !result->returns_rows;
    // With no refresh, the slot empties now. With a refresh, the slot keeps naming the statement
    // but carries the stop, so a cancel requests the stop instead of cancelling a finished
    // statement.
    auto stop = refresh ? std::make_shared<CatalogStop>() : nullptr;
    finish_statement(c, stop);
    std::optional<Catalog> catalog;
    if (refresh) {
      // A stopped or failed re-read leaves catalog empty in the event.
      if (auto fresh = read_catalog(m_live, {.limits = m_limits, .stop = stop}))
        catalog = std::move(*fresh);
      // Empties the slot after the re-read, whatever its outcome.
      finish_statement(c, nullptr);
    }
    return {WorkerEvent::QueryFinished{std::move(result), std::move(catalog), c.connection_id,
                                       c.query_id, abandoned}};
  }

  // Empties the slot when it still names this statement, or marks it as re-reading the catalog
  // with `refresh`.
  void finish_statement(const WorkerCommand::RunQuery& c, std::shared_ptr<CatalogStop> refresh) {
    std::lock_guard lock(m_slot->mutex);
    if (!m_slot->query || m_slot->query->connection_id != c.connection_id ||
        m_slot->query->query_id != c.query_id)
      return;
    if (refresh)
      m_slot->query->refresh = std::move(refresh);
    else
      m_slot->query.reset();
  }

  // Browsing never enters the slot, so cancel cannot stop it; schema, table and offset are echoed
  // back in the event.
  WorkerEvent handle(WorkerCommand::BrowseTable& c) {
    if (!is_open(m_live))
      return {WorkerEvent::TableBrowsed{fail("No live connection"), std::move(c.schema),
                                        std::move(c.table), c.connection_id, c.offset}};
    auto result = run_sql(m_live, browse_statement(m_live, c.schema, c.table, c.limit, c.offset));
    return {WorkerEvent::TableBrowsed{std::move(result), std::move(c.schema), std::move(c.table),
                                      c.connection_id, c.offset}};
  }

  Receiver<WorkerCommand> m_commands;
  Sender<WorkerEvent> m_events;
  std::shared_ptr<ActiveQuerySlot> m_slot;
  std::shared_ptr<WakeSlot> m_wake;
  CountLimits m_limits;
  LiveConnection m_live;
};

}  // namespace

// Same as connect_live, but the failure is reduced to its message and the password need is
// dropped.
Result<LiveConnection> open_live(const ConnectionProfile& profile) {
  auto opened = connect_live(profile);
  if (!opened) return fail(std::move(opened.error().message));
  return std::move(*opened);
}

ConnectResult<LiveConnection> connect_live(const ConnectionProfile& profile) {
  // The sample flag is checked before the engine, so the engine value is ignored for the sample.
  if (profile.is_sample) return wrap(SqliteConnection::open_sample());
  switch (profile.engine) {
    case EngineKind::SQLite:
      if (profile.file_path.empty())
        return std::unexpected(ConnectError{"SQLite connection has no file path"});
      return wrap(SqliteConnection::open_file(profile.file_path));
    case EngineKind::PostgreSQL:
      return wrap(PgConnection::connect(profile));
    case EngineKind::MySQL:
      return wrap(MysqlConnection::connect(profile));
  }
  // Reached only for a value outside the enum's named members, since every case returns.
  return std::unexpected(ConnectError{"unknown engine"});
}

std::string browse_statement(const LiveConnection& live, std::string_view schema,
                             std::string_view table, uint64_t limit, uint64_t offset) {
  // MySQL quotes identifiers with backticks; SQLite and PostgreSQL use double quotes. With limit
  // 100 and offset 200, the text ends in " LIMIT 100 OFFSET 200".
  char quote = std::holds_alternative<std::unique_ptr<MysqlConnection>>(live) ? '`' : '"';
  return "SELECT * FROM " + quote_identifier(schema, quote) + "." + quote_identifier(table, quote) +
         " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
}

// The returned DbWorker keeps the command sender and the event receiver. The loop gets the other
// two ends plus the shared slot and wake slot, and it is moved into the thread's callable, so only
// that thread holds it.
DbWorker DbWorker::spawn(CountLimits limits) {
  DbWorker worker;
  auto [command_tx, command_rx] = make_channel<WorkerCommand>();
  auto [event_tx, event_rx] = make_channel<WorkerEvent>();
  worker.m_commands = std::move(command_tx);
  worker.m_events = std::move(event_rx);
  worker.m_slot = std::make_shared<ActiveQuerySlot>();
  worker.m_wake = std::make_shared<WakeSlot>();
  auto loop = std::make_unique<WorkerLoop>(std::move(command_rx), std::move(event_tx),
                                           worker.m_slot, worker.m_wake, limits);
  try {
    worker.m_thread = std::thread([loop = std::move(loop)] {
      // The glibc two-argument form names the calling thread.
      pthread_setname_np(pthread_self(), "db-worker");
      loop->run();
    });
  } catch (const std::system_error&) {
    std::fputs("spawn db worker thread\n", stderr);
    std::abort();
  }
  return worker;
}

// A moved-from worker has no joinable thread and does nothing. Shutdown queues behind earlier
// commands, so the join waits until they have all been answered. Shutdown bypasses send, is never
// counted in flight and gets no answer.
DbWorker::~DbWorker() {
  if (!m_thread.joinable()) return;
  m_commands.send(WorkerCommand{WorkerCommand::Shutdown{}});
  m_thread.join();
}

void DbWorker::send(WorkerCommand command) {
  ++m_in_flight;
  // The entry is listed before the command enters the channel, so a cancel issued between the two
  // still finds it.
  if (auto* run = std::get_if<WorkerCommand::RunQuery>(&command.value); run && m_slot) {
    std::lock_guard lock(m_slot->mutex);
    m_slot->queued.push_back({run->connection_id, run->query_id});
  }
  // A failed send means the worker is gone; the count is undone because no answer will come.
  if (!m_commands.send(std::move(command))) received();
}

void DbWorker::received() {
  if (m_in_flight > 0) --m_in_flight;
}

std::vector<WorkerEvent> DbWorker::poll_events() {
  std::vector<WorkerEvent> events;
  // Each event answers one counted command.
  while (auto event = m_events.try_receive()) {
    events.push_back(std::move(*event));
    received();
  }
  return events;
}

std::vector<WorkerEvent> DbWorker::wait_events() {
  std::vector<WorkerEvent> events;
  while (m_in_flight > 0) {
    auto event = m_events.receive();
    // A closed event channel means the worker thread has ended, so the count is cleared to end the
    // wait.
    if (!event) {
      m_in_flight = 0;
      break;
    }
    events.push_back(std::move(*event));
    received();
  }
  return events;
}

bool DbWorker::cancel(const Uuid& connection_id, uint64_t query_id) {
  if (!m_slot) return false;
  CancelHandle handle;
  {
    std::lock_guard lock(m_slot->mutex);
    const auto& q = m_slot->query;
    if (!q || q->connection_id != connection_id || q->query_id != query_id) {
      // Still waiting its turn behind other commands: it is cancelled as it starts.
      for (auto& waiting : m_slot->queued) {
        if (waiting.connection_id != connection_id || waiting.query_id != query_id) continue;
        waiting.cancelled = true;
        return true;
      }
      return false;
    }
    // The statement has already finished: its catalog re-read is stopped, and false reports that
    // the statement itself was not cancelled.
    if (q->refresh) {
      q->refresh->request();
      return false;
    }
    handle = q->cancel;
  }
  // The handle is copied under the lock and used after the lock is released, so a slow cancel does
  // not hold up the worker's updates to the slot.
  std::visit([](const auto& h) { h.cancel(); }, handle);
  return true;
}

}  // namespace db_client
