/*
 * Implements the session's UI-thread side. Commands go to the worker through worker.send, and its
 * answers come back as WorkerEvents that poll_and_apply or wait_and_apply pass to apply_event,
 * which dispatches on the event's variant to one apply overload. Each overload first checks that
 * the answer still concerns what the user is looking at: the active connection, and for queries
 * the running key, for pages the selected table and offset. Answers that fail the check are
 * dropped, so an answer that arrives late never overwrites newer state. result_summary formats the
 * text shared by the status line and the history.
 */
#include "session/session.h"

#include <cstdio>
#include <limits>

#include "core/sample.h"

namespace db_client {

namespace {

// Rounds to one digit after the point, e.g. 0.42 gives "0.4" and 12 gives "12.0"; snprintf never
// writes past sizeof buf, so an oversized value is truncated, not overflowed.
std::string one_decimal(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

}  // namespace

Session::Session() : worker(DbWorker::spawn()) {}

// active is an index, not an id: any value at or past connections.size() means no profile is
// active, which is how an empty list reads (active 0, size 0).
ConnectionProfile* Session::active_profile() {
  return active < connections.size() ? &connections[active] : nullptr;
}

const ConnectionProfile* Session::active_profile() const {
  return active < connections.size() ? &connections[active] : nullptr;
}

// True only when the id matches the profile active right now; every apply overload uses this to
// ignore answers for a connection the user has since left.
bool Session::is_active(const Uuid& connection_id) const {
  const ConnectionProfile* p = active_profile();
  return p != nullptr && p->id == connection_id;
}

// With no active profile it only marks the session disconnected and clears the catalog. Otherwise
// the password typed this run is put only into the copy sent to the worker, never into the stored
// profile.
void Session::connect_active() {
  const ConnectionProfile* profile = active_profile();
  if (profile == nullptr) {
    connected = false;
    set_catalog({});
    return;
  }
  ConnectionProfile copy = *profile;
  if (auto it = passwords.find(copy.id); it != passwords.end()) copy.password = it->second;
  password_request.reset();  // this attempt answers any earlier question
  connected = false;
  // Keys, results and the page are cleared before sending, so nothing from the previous connection
  // stays on screen while the new connect is pending.
  running.reset();
  cancel_requested.reset();
  query_result.reset();
  data_page.reset();
  set_catalog({});
  status = StatusLine::busy("Connecting to " + copy.name + "\u2026");
  worker.send({WorkerCommand::Connect{std::move(copy)}});
}

// Refuses with an error status when no profile is active, a query is already running, or query ids
// are used up; otherwise it records the running key and last_sql, which the matching QueryFinished
// later files into history.
void Session::run_sql(std::string sql) {
  const ConnectionProfile* profile = active_profile();
  if (profile == nullptr) {
    status = StatusLine::error("No live connection");
    return;
  }
  status = StatusLine::busy("Running\u2026");
  if (running) {
    status = StatusLine::error("A query is already running");
    return;
  }
  // Ids start at 1 (0 is incremented before use) and are never reused; incrementing the maximum
  // would wrap to 0, so the run is refused instead.
  if (last_query_id == std::numeric_limits<uint64_t>::max()) {
    status = StatusLine::error("Query identity space exhausted; restart Database Client");
    return;
  }
  uint64_t id = ++last_query_id;
  running = QueryKey{profile->id, id};
  last_sql = sql;
  worker.send({WorkerCommand::RunQuery{std::move(sql), profile->id, id}});
}

// Returns false when nothing runs or the worker does not accept the cancel; only an accepted
// cancel sets cancel_requested, which makes the later QueryFinished for that key discard its rows.
bool Session::cancel_running() {
  if (!running) return false;
  if (!worker.cancel(running->connection_id, running->query_id)) return false;
  cancel_requested = running;
  status = StatusLine::busy("Cancelling query\u2026");
  return true;
}

// The offset goes back to 0 so a newly chosen table starts at its first page.
void Session::select_table(std::string schema, std::string table) {
  selected_table = SelectedTable{std::move(schema), std::move(table)};
  browse_offset = 0;
  browse_selected();
}

// Asks for page_size rows from browse_offset; the page is kept only if selection and offset still
// match when it arrives.
void Session::browse_selected() {
  const ConnectionProfile* profile = active_profile();
  if (!selected_table || profile == nullptr) return;
  worker.send({WorkerCommand::BrowseTable{selected_table->schema, selected_table->table,
                                          profile->id, page_size, browse_offset}});
}

void Session::set_tab(WorkspaceTab new_tab) {
  tab = new_tab;
  // The page is asked for again every time the Data tab is chosen.
  if (tab == WorkspaceTab::Data) browse_selected();
}

// An empty password removes the entry instead of storing it, so a later connect falls back to the
// profile's own password field.
void Session::set_password(const Uuid& id, std::string password) {
  if (password.empty())
    passwords.erase(id);
  else
    passwords[id] = std::move(password);
}

// The password is moved out and cleared before the profile joins connections, so it lives only in
// passwords. The new last index becomes active: with 2 profiles already, active becomes 2.
Uuid Session::add_and_connect(ConnectionProfile profile) {
  std::string password = std::move(profile.password);
  profile.password.clear();
  Uuid id = profile.id;
  set_password(id, std::move(password));
  connections.push_back(std::move(profile));
  active = connections.size() - 1;
  // The answer is applied by a later poll, as any other: an unreachable host must not hold the
  // window for the whole connect timeout.
  connect_active();
  return id;
}

// Each incoming profile gets its typed password back, and passwords for ids no longer listed are
// dropped. The active profile is followed by id, not index: if it was at 0 and now sits at 3,
// active becomes 3.
void Session::replace_connections(std::vector<ConnectionProfile> list) {
  for (ConnectionProfile& p : list)
    if (auto it = passwords.find(p.id); it != passwords.end()) p.password = it->second;
  std::erase_if(passwords, [&](const auto& entry) {
    for (const ConnectionProfile& p : list)
      if (p.id == entry.first) return false;
    return true;
  });
  // Read before the move, since active_profile indexes the old list.
  std::optional<Uuid> remembered;
  if (const ConnectionProfile* p = active_profile()) remembered = p->id;
  connections = std::move(list);
  if (remembered) {
    for (size_t i = 0; i < connections.size(); ++i) {
      if (connections[i].id == *remembered) {
        active = i;
        return;
      }
    }
  }
  // The active profile is gone: nothing is active-and-live until the next connect.
  active = 0;
  connected = false;
  query_result.reset();
  data_page.reset();
  set_catalog({});
}

// The selection is always reset first; afterwards the first non-view table of the first schema is
// selected, so a first schema of only views leaves nothing selected even if later schemas have
// tables.
void Session::set_catalog(Catalog list) {
  catalog = std::move(list);
  selected_table.reset();
  // Only the first schema is searched, so a default view of it is predictable.
  if (catalog.empty()) return;
  for (const CatalogTable& t : catalog.front().tables) {
    if (!t.is_view) {
      selected_table = SelectedTable{catalog.front().name, t.name};
      return;
    }
  }
}

void Session::poll_and_apply() {
  for (WorkerEvent& e : worker.poll_events()) apply_event(std::move(e));
}

void Session::wait_and_apply() {
  for (WorkerEvent& e : worker.wait_events()) apply_event(std::move(e));
}

// std::visit picks the overload for the variant's current alternative; the event is held by value
// so the overloads may move strings and results out of it.
void Session::apply_event(WorkerEvent event) {
  std::visit([&](auto& e) { apply(e); }, event.value);
}

// The catalog replacement also picks the default table. Sample profiles connect with an idle
// status; others report the event's name.
void Session::apply(WorkerEvent::Connected& e) {
  if (!is_active(e.connection_id)) return;
  connected = true;
  set_catalog(std::move(e.catalog));
  ConnectionProfile& profile = *active_profile();
  profile.connected = true;
  status = profile.is_sample ? StatusLine::idle() : StatusLine::success("Connected to " + e.name);
}

// A missing or refused password leaves a PasswordRequest behind for the window to turn into a
// prompt; other failures only show the error.
void Session::apply(WorkerEvent::ConnectFailed& e) {
  if (!is_active(e.connection_id)) return;
  connected = false;
  set_catalog({});
  active_profile()->connected = false;
  status = StatusLine::error(std::move(e.error));
  if (e.password != PasswordNeed::None)
    password_request = PasswordRequest{e.connection_id, e.password};
}

// The key pairs connection and query id, so the same query id from another connection never
// matches.
void Session::apply(WorkerEvent::QueryFinished& e) {
  QueryKey key{e.connection_id, e.query_id};
  if (cancel_requested == key) {
    // A cancelled statement shows neither rows nor error, even if it beat the
    // cancel; one whose connection had to be cut shows why the next will fail.
    cancel_requested.reset();
    // running is cleared only if this is still the running query, and the status is touched only
    // while its connection is active: an abandoned statement that failed shows its error, anything
    // else goes idle.
    if (running == key) {
      running.reset();
      if (is_active(e.connection_id))
        status = e.abandoned && !e.result ? StatusLine::error(std::move(e.result.error()))
                                          : StatusLine::idle();
    }
    return;
  }
  // Freed even when the connection is no longer active, so a query for a connection left behind
  // does not block the next run.
  if (running == key) running.reset();
  if (!is_active(e.connection_id)) return;
  if (!e.result) {
    status = StatusLine::error(std::move(e.result.error()));
    return;
  }
  // The same summary goes to the status line and the history; query_generation rises so views can
  // tell a new result from the old one, and the entry records that value.
  std::string summary = result_summary(*e.result);
  status = StatusLine::success(summary);
  query_result = std::move(*e.result);
  ++query_generation;
  history.push_back(HistoryEntry{std::exchange(last_sql, {}), std::move(summary), e.connection_id,
                                 query_generation});
  // History keeps at most HISTORY_CAP entries by dropping the oldest: the 21st push removes the
  // first. std::exchange above leaves last_sql empty for the next run.
  if (history.size() > HISTORY_CAP) history.erase(history.begin());
  // Kept as is: the selection may name a table the new catalog no longer has.
  if (e.catalog) catalog = std::move(*e.catalog);
}

// Kept only when connection, schema, table and offset all match the last request: a page for
// offset 100 arriving after the user went back to offset 0 is ignored. data_generation counts
// accepted pages.
void Session::apply(WorkerEvent::TableBrowsed& e) {
  if (!is_active(e.connection_id)) return;
  if (!selected_table || selected_table->schema != e.schema || selected_table->table != e.table)
    return;
  if (e.offset != browse_offset) return;
  if (!e.result) {
    status = StatusLine::error(std::move(e.result.error()));
    return;
  }
  data_page = std::move(*e.result);
  ++data_generation;
}

// Row-returning results count the rows received, with "+" when truncated; others show
// rows_affected, reading 0 when it is empty.
std::string result_summary(const QueryResult& result) {
  if (result.returns_rows)
    return std::to_string(result.rows.size()) + " rows" + (result.truncated ? "+" : "") +
           " \u00B7 " + one_decimal(result.elapsed_ms) + " ms";
  return std::to_string(result.rows_affected.value_or(0)) + " rows affected \u00B7 " +
         one_decimal(result.elapsed_ms) + " ms";
}

// Each wait_and_apply collects the answer to the step before, so the session returned is connected
// and holds the sample result. The two further profiles are only appended, not connected; active
// stays 0, on the sample.
Session build_sample_session() {
  Session session;
  session.connections.push_back(sample_profile());
  session.active = 0;
  session.connect_active();
  session.wait_and_apply();
  session.run_sql(std::string(sample_query()));
  session.wait_and_apply();
  session.connections.push_back(analytics_profile());
  session.connections.push_back(shop_profile());
  return session;
}

}  // namespace db_client
