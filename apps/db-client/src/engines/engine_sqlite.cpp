#include "engines/engine_sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/sample.h"
#include "engines/sqlite_catalog.h"
#include "engines/sqlite_counts.h"
#include "engines/sqlite_stmt.h"

namespace db_client {

void SqliteCancel::cancel() const {
  if (!m_state) return;
  std::lock_guard lock(m_state->mutex);
  if (m_state->db == nullptr) return;
  if (m_state->active == m_ticket) {
    m_state->cancelled = m_ticket;
    // Under the lock, so run() cannot end this statement and start the next one
    // meanwhile. An interrupt that arrives after the last step is harmless: SQLite
    // clears it when the next statement starts with none active. One that arrives
    // before the first step is cleared the same way, so on_progress repeats it
    // from the ticket.
    sqlite3_interrupt(m_state->db);
  } else if (m_ticket > m_state->issued) {
    m_state->cancelled = m_ticket;  // refused as soon as it starts
  }
}

namespace {

using sqlite::column_text;
using sqlite::prepare;
using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

CellValue cell_at(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT:
      return text_cap(column_text(stmt, col));
    case SQLITE_BLOB:
      return BytesCell{static_cast<uint64_t>(sqlite3_column_bytes(stmt, col))};
    default:
      return NullCell{};
  }
}

}  // namespace

struct SqliteConnection::Impl {
  sqlite3* db = nullptr;
  std::shared_ptr<SqliteInterruptState> interrupt = std::make_shared<SqliteInterruptState>();
  SqliteCountMemo counts;

  ~Impl() {
    if (db == nullptr) return;
    {
      std::lock_guard lock(interrupt->mutex);
      interrupt->db = nullptr;
    }
    sqlite3_close_v2(db);
  }

  // Marks the start of a statement run() executes; false when a cancel already
  // named it.
  bool begin_statement() {
    std::lock_guard lock(interrupt->mutex);
    interrupt->active = ++interrupt->issued;
    return interrupt->cancelled != interrupt->active;
  }

  // After this returns no cancel can reach the statement that just ended.
  void end_statement() {
    std::lock_guard lock(interrupt->mutex);
    interrupt->active = 0;
  }

  Result<QueryResult> execute(std::string_view sql);
};

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open_file(const std::string& path) {
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  static_assert(kFlags == 0x8046);
  auto impl = std::make_unique<Impl>();
  int rc = sqlite3_open_v2(path.c_str(), &impl->db, kFlags, nullptr);
  if (rc != SQLITE_OK) {
    std::string err = impl->db != nullptr ? error_text(impl->db) : sqlite3_errstr(rc);
    return fail(std::move(err));  // Impl closes the half-open handle
  }
  impl->interrupt->db = impl->db;
  sqlite3_progress_handler(impl->db, 500, sqlite_on_progress, impl->interrupt.get());
  return std::make_unique<SqliteConnection>(std::move(impl));
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open_sample() {
  auto conn = DBC_TRY(open_file(":memory:"));
  DBC_TRY(conn->execute_batch(sample_schema_script()));
  DBC_TRY(conn->execute_batch(sample_data_script()));
  return conn;
}

SqliteConnection::SqliteConnection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SqliteConnection::~SqliteConnection() = default;

Result<void> SqliteConnection::execute_batch(std::string_view sql) {
  std::string script(sql);
  char* err = nullptr;
  if (sqlite3_exec(m_impl->db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err != nullptr ? err : error_text(m_impl->db);
    sqlite3_free(err);
    return fail(std::move(msg));
  }
  return {};
}

SqliteCancel SqliteConnection::cancel_handle() const {
  SqliteCancel handle;
  handle.m_state = m_impl->interrupt;
  std::lock_guard lock(m_impl->interrupt->mutex);
  handle.m_ticket = m_impl->interrupt->issued + 1;
  return handle;
}

Result<QueryResult> SqliteConnection::run(std::string_view sql) {
  // The ticket is used up even by a blank text, so the next statement never
  // inherits a cancel meant for this one.
  bool go = m_impl->begin_statement();
  std::string_view text = trim_unicode_space(sql);
  Result<QueryResult> result = QueryResult{};
  if (!text.empty()) result = go ? m_impl->execute(text) : fail(sqlite3_errstr(SQLITE_INTERRUPT));
  m_impl->end_statement();
  return result;
}

Result<QueryResult> SqliteConnection::Impl::execute(std::string_view text) {
  auto start = Clock::now();
  const char* tail = nullptr;
  sqlite::Stmt stmt = DBC_TRY(prepare(db, text, &tail));
  // Anything after the first statement other than white space and comments is a
  // second statement, even when it would not compile.
  if (tail != nullptr && tail < text.data() + text.size()) {
    std::string_view rest(tail, static_cast<size_t>(text.data() + text.size() - tail));
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr) return fail("Multiple statements provided");
  }
  sqlite3_stmt* s = stmt.get();
  QueryResult result;
  if (s == nullptr || sqlite3_column_count(s) == 0) {
    // A DDL statement leaves sqlite3_changes at the previous statement's count;
    // only trust it when the total actually moved.
    int64_t total_before = sqlite3_total_changes64(db);
    if (s != nullptr) {
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) return fail(error_text(db));
    }
    bool changed = sqlite3_total_changes64(db) != total_before;
    result.rows_affected = changed ? static_cast<uint64_t>(sqlite3_changes64(db)) : 0;
    result.elapsed_ms = elapsed_ms(start);
    return result;
  }
  int ncols = sqlite3_column_count(s);
  result.returns_rows = true;
  result.columns.reserve(static_cast<size_t>(ncols));
  for (int c = 0; c < ncols; ++c) {
    const char* name = sqlite3_column_name(s, c);
    result.columns.push_back(utf8_lossy(name != nullptr ? name : ""));
  }
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(error_text(db));
    if (result.rows.size() == ROW_CAP) {
      result.truncated = true;
      break;
    }
    std::vector<CellValue> row;
    row.reserve(static_cast<size_t>(ncols));
    for (int c = 0; c < ncols; ++c) row.push_back(cell_at(s, c));
    result.rows.push_back(std::move(row));
  }
  result.elapsed_ms = elapsed_ms(start);
  return result;
}

// The structure first, with one statement per kind, then the counts within what is left of the
// budget; all inside one read transaction.
Result<Catalog> SqliteConnection::read_catalog(const CatalogReadOptions& options) {
  const CountClock clock(options);  // the budget covers the whole read
  const SqliteReadScope scope(m_impl->db);
  auto structure = DBC_TRY(read_sqlite_structure(m_impl->db));
  count_sqlite_tables(m_impl->db, *m_impl->interrupt, m_impl->counts, structure.schema,
                      structure.raw_names, clock);
  Catalog catalog;
  catalog.push_back(std::move(structure.schema));
  return catalog;
}

}  // namespace db_client
