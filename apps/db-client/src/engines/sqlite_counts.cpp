#include "engines/sqlite_counts.h"

#include <chrono>
#include <memory>
#include <optional>

#include "engines/sqlite_stmt.h"

namespace db_client {
namespace {

using Clock = std::chrono::steady_clock;

using sqlite::Stmt;

std::optional<int64_t> single_integer(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  Stmt stmt(raw);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(stmt.get(), 0);
}

std::optional<SqliteCountMemo::Token> read_token(sqlite3* db) {
  auto data = single_integer(db, "PRAGMA main.data_version");
  auto schema = single_integer(db, "PRAGMA main.schema_version");
  if (!data || !schema) return std::nullopt;
  return SqliteCountMemo::Token{*data, *schema, sqlite3_total_changes64(db)};
}

// Inside a write transaction a later ROLLBACK TO can undo rows without moving any counter, so
// counts taken there prove nothing about the next read.
bool in_write_transaction(sqlite3* db) { return sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE; }

// The count ends at its deadline or at a stop through the progress handler. "WHERE 1" keeps
// SQLite from its one-opcode count, which never yields to the handler, so nothing could end it.
// "main." because a temporary table of the same name would be counted instead.
std::optional<uint64_t> count_one(sqlite3* db, SqliteInterruptState& interrupt,
                                  const std::string& raw_name, const CountClock& clock) {
  const std::string sql = "SELECT COUNT(*) FROM main." + quote_identifier(raw_name) + " WHERE 1";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  Stmt stmt(raw);
  interrupt.count_stop.store(clock.stop(), std::memory_order_relaxed);
  interrupt.count_deadline.store((Clock::now() + clock.next_limit()).time_since_epoch().count(),
                                 std::memory_order_relaxed);
  const int rc = sqlite3_step(stmt.get());
  interrupt.count_deadline.store(0, std::memory_order_relaxed);
  interrupt.count_stop.store(nullptr, std::memory_order_relaxed);
  if (rc != SQLITE_ROW) return std::nullopt;
  return static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
}

}  // namespace

int sqlite_on_progress(void* state) {
  auto* s = static_cast<SqliteInterruptState*>(state);
  uint64_t active = s->active.load(std::memory_order_relaxed);
  if (active != 0 && s->cancelled.load(std::memory_order_relaxed) == active) return 1;
  int64_t deadline = s->count_deadline.load(std::memory_order_relaxed);
  if (deadline == 0) return 0;
  if (Clock::now().time_since_epoch().count() >= deadline) return 1;
  const CatalogStop* stop = s->count_stop.load(std::memory_order_relaxed);
  return stop != nullptr && stop->requested() ? 1 : 0;
}

void count_sqlite_tables(sqlite3* db, SqliteInterruptState& interrupt, SqliteCountMemo& memo,
                         CatalogSchema& schema, const std::vector<std::string>& raw_names,
                         const CountClock& clock) {
  const auto token = read_token(db);
  const bool writing = in_write_transaction(db);
  // Nothing committed by anyone, nothing changed here and no schema change since the last read:
  // its counts are still exact.
  const bool unchanged = memo.valid && token && !writing && memo.token == *token;
  std::unordered_map<std::string, uint64_t> counted;
  for (size_t t = 0; t < schema.tables.size(); ++t) {
    CatalogTable& table = schema.tables[t];
    if (table.is_view) continue;
    const std::string& name = raw_names[t];
    if (unchanged) {
      if (auto it = memo.counts.find(name); it != memo.counts.end()) {
        table.row_count = it->second;
        counted.emplace(name, it->second);
        continue;
      }
    }
    if (!clock.may_count()) continue;
    table.row_count = count_one(db, interrupt, name, clock);
    if (table.row_count) counted.emplace(name, *table.row_count);
  }
  memo.valid = token && !writing;
  if (token) memo.token = *token;
  memo.counts = std::move(counted);
}

}  // namespace db_client
