#pragma once
// Prepared statements of the SQLite engine's own queries (the catalog and its counts): owned
// handles, reading every row, and text columns turned into valid UTF-8.
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/results.h"

namespace db_client::sqlite {

struct StmtCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

inline Result<Stmt> prepare(sqlite3* db, std::string_view sql, const char** tail = nullptr) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  Stmt stmt(raw);
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db));
  return stmt;
}

// The bytes of a text column exactly as stored (names are looked up by these).
inline std::string column_raw(sqlite3_stmt* stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

inline std::string column_text(sqlite3_stmt* stmt, int col) {
  return utf8_lossy(column_raw(stmt, col));
}

inline std::optional<std::string> column_opt_text(sqlite3_stmt* stmt, int col) {
  if (sqlite3_column_type(stmt, col) == SQLITE_NULL) return std::nullopt;
  return column_text(stmt, col);
}

// Steps `stmt` to its end, calling on_row for each row; an error ends the read with its text.
// The statement is reset either way, so it can be bound and run again.
template <class F>
Result<void> each_row(sqlite3* db, sqlite3_stmt* stmt, F&& on_row) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string err = sqlite3_errmsg(db);
      sqlite3_reset(stmt);
      return fail(std::move(err));
    }
    on_row(stmt);
  }
  sqlite3_reset(stmt);
  return {};
}

inline Result<void> bind_text(sqlite3* db, sqlite3_stmt* stmt, int index, std::string_view text) {
  if (sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    return fail(sqlite3_errmsg(db));
  return {};
}

}  // namespace db_client::sqlite
