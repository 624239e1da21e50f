#include "engines/engine_sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "core/sample.h"
#include "engines/sqlite_counts.h"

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

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

std::string column_text(sqlite3_stmt* stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  if (text == nullptr) return {};
  return utf8_lossy(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
}

std::optional<std::string> column_opt_text(sqlite3_stmt* stmt, int col) {
  if (sqlite3_column_type(stmt, col) == SQLITE_NULL) return std::nullopt;
  return column_text(stmt, col);
}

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

struct StmtCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

Result<Stmt> prepare(sqlite3* db, std::string_view sql, const char** tail = nullptr) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  Stmt stmt(raw);
  if (rc != SQLITE_OK) return fail(error_text(db));
  return stmt;
}

// Steps a catalog statement, calling on_row for each row; an error ends the
// read.
template <class F>
Result<void> each_row(sqlite3* db, sqlite3_stmt* stmt, F&& on_row) {
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string err = error_text(db);
      sqlite3_reset(stmt);
      return fail(std::move(err));
    }
    on_row(stmt);
  }
  sqlite3_reset(stmt);
  return {};
}

Result<void> bind_name(sqlite3* db, sqlite3_stmt* stmt, const std::string& name) {
  if (sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    return fail(error_text(db));
  return {};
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
  auto conn = open_file(":memory:");
  if (!conn) return conn;
  if (auto r = (*conn)->execute_batch(sample_schema_script()); !r) return fail(r.error());
  if (auto r = (*conn)->execute_batch(sample_data_script()); !r) return fail(r.error());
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
  auto stmt = prepare(db, text, &tail);
  if (!stmt) return fail(stmt.error());
  // Anything after the first statement other than white space and comments is a
  // second statement, even when it would not compile.
  if (tail != nullptr && tail < text.data() + text.size()) {
    std::string_view rest(tail, static_cast<size_t>(text.data() + text.size() - tail));
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr) return fail("Multiple statements provided");
  }
  sqlite3_stmt* s = stmt->get();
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

// Reads every table and view of "main". The per-table pragmas go through their
// table-valued forms, prepared once and bound to each name, so a file with
// thousands of tables stays quick and names need no quoting there.
//
// Two cases SQLite reports as NULL are resolved so such a database still yields
// a catalog:
// - a foreign key that names no parent column refers to the parent's primary
// key,
//   so ref_column is the parent's primary-key column at the same position
//   (empty when the parent has no declared primary key);
// - an index entry on an expression has no column name; it is left out of the
//   index's column list (an index on expressions only lists no columns).
// A view that no longer compiles (its tables were dropped) is listed without columns.
Result<Catalog> SqliteConnection::read_catalog(const CatalogReadOptions& options) {
  const CountClock clock(options);  // the budget covers the whole read
  sqlite3* db = m_impl->db;
  // Tables first, then views, each in name order ("table" sorts before "view").
  auto objects = prepare(db,
                         "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
                         "AND name NOT LIKE 'sqlite_%' ORDER BY type, name");
  if (!objects) return fail(objects.error());
  auto columns = prepare(db,
                         "SELECT name, type, \"notnull\", dflt_value, pk "
                         "FROM pragma_table_info(?1)");
  if (!columns) return fail(columns.error());
  auto fkeys = prepare(db,
                       "SELECT seq, \"table\", \"from\", \"to\" FROM "
                       "pragma_foreign_key_list(?1)");
  if (!fkeys) return fail(fkeys.error());
  auto indexes = prepare(db, "SELECT name, \"unique\" FROM pragma_index_list(?1)");
  if (!indexes) return fail(indexes.error());
  auto index_cols = prepare(db, "SELECT name FROM pragma_index_info(?1)");
  if (!index_cols) return fail(index_cols.error());

  CatalogSchema schema{.name = "main", .tables = {}};
  std::vector<std::string> raw_names;  // as stored, for binding and quoting
  auto listed = each_row(db, objects->get(), [&](sqlite3_stmt* s) {
    const auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    raw_names.emplace_back(raw != nullptr ? raw : "",
                           static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    CatalogTable table;
    table.name = column_text(s, 0);
    table.is_view = column_text(s, 1) == "view";
    schema.tables.push_back(std::move(table));
  });
  if (!listed) return fail(listed.error());

  struct PendingKey {
    size_t table;
    size_t fk;
    int seq;
  };
  std::vector<PendingKey> unresolved;
  for (size_t t = 0; t < schema.tables.size(); ++t) {
    CatalogTable& table = schema.tables[t];
    const std::string& raw_name = raw_names[t];
    if (auto r = bind_name(db, columns->get(), raw_name); !r) return fail(r.error());
    auto cols = each_row(db, columns->get(), [&](sqlite3_stmt* s) {
      ColumnInfo col;
      col.name = column_text(s, 0);
      col.data_type = column_text(s, 1);
      col.kind = classify_type(col.data_type);
      col.not_null = sqlite3_column_int64(s, 2) != 0;
      col.default_value = column_opt_text(s, 3);
      col.primary_key = sqlite3_column_int64(s, 4) != 0;
      table.columns.push_back(std::move(col));
    });
    // SQLite keeps a view whose tables were dropped; it is listed without columns so
    // that one such view does not hide the whole catalog.
    if (!cols && !table.is_view) return fail(cols.error());
    if (!cols) table.columns.clear();

    if (auto r = bind_name(db, fkeys->get(), raw_name); !r) return fail(r.error());
    auto fks = each_row(db, fkeys->get(), [&](sqlite3_stmt* s) {
      ForeignKeyInfo fk;
      fk.ref_table = column_text(s, 1);
      fk.column = column_text(s, 2);
      if (sqlite3_column_type(s, 3) == SQLITE_NULL)
        unresolved.push_back({t, table.foreign_keys.size(), sqlite3_column_int(s, 0)});
      else
        fk.ref_column = column_text(s, 3);
      table.foreign_keys.push_back(std::move(fk));
    });
    if (!fks) return fail(fks.error());

    if (auto r = bind_name(db, indexes->get(), raw_name); !r) return fail(r.error());
    auto idx = each_row(db, indexes->get(), [&](sqlite3_stmt* s) {
      IndexInfo index;
      index.name = column_text(s, 0);
      index.unique = sqlite3_column_int64(s, 1) != 0;
      if (index.name.starts_with("sqlite_autoindex")) return;
      table.indexes.push_back(std::move(index));
    });
    if (!idx) return fail(idx.error());
    for (IndexInfo& index : table.indexes) {
      if (auto r = bind_name(db, index_cols->get(), index.name); !r) return fail(r.error());
      auto ic = each_row(db, index_cols->get(), [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) != SQLITE_NULL) index.columns.push_back(column_text(s, 0));
      });
      if (!ic) return fail(ic.error());
    }
  }

  // Parent primary keys, looked up by name once all tables are known.
  if (!unresolved.empty()) {
    std::map<std::string, std::vector<std::pair<int64_t, std::string>>> pk_cache;
    for (const PendingKey& key : unresolved) {
      ForeignKeyInfo& fk = schema.tables[key.table].foreign_keys[key.fk];
      auto [it, fresh] = pk_cache.try_emplace(fk.ref_table);
      if (fresh) {
        if (auto r = bind_name(db, columns->get(), fk.ref_table); !r) return fail(r.error());
        auto pk = each_row(db, columns->get(), [&](sqlite3_stmt* s) {
          int64_t pos = sqlite3_column_int64(s, 4);
          if (pos > 0) it->second.emplace_back(pos, column_text(s, 0));
        });
        if (!pk) return fail(pk.error());
        std::sort(it->second.begin(), it->second.end());
      }
      auto pos = static_cast<size_t>(key.seq);
      if (pos < it->second.size()) fk.ref_column = it->second[pos].second;
    }
  }
  count_sqlite_tables(db, *m_impl->interrupt, m_impl->counts, schema, raw_names, clock);
  Catalog catalog;
  catalog.push_back(std::move(schema));
  return catalog;
}

}  // namespace db_client
