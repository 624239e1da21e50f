#pragma once
// Exact row counts of a SQLite catalog read, each ended by a progress-handler deadline, and
// kept across reads only while the connection can prove nothing changed.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

// Shared by the connection and its cancel handles. Each run() gets a ticket; a
// cancel acts only on its own ticket, so it can never reach a later statement.
struct SqliteInterruptState {
  std::mutex mutex;                    // orders cancels against statement start/end and close
  sqlite3* db = nullptr;               // null once the connection is closed
  uint64_t issued = 0;                 // tickets handed out to run() so far
  std::atomic<uint64_t> active{0};     // ticket of the statement running now, 0 when none
  std::atomic<uint64_t> cancelled{0};  // the latest ticket a cancel named
  // Set only while the catalog counts a table: the count ends at this steady-clock time (0: no
  // count runs), or as soon as the read's stop is requested.
  std::atomic<int64_t> count_deadline{0};
  std::atomic<const CatalogStop*> count_stop{nullptr};
};

// What the last catalog read counted, and the state of the database it counted.
struct SqliteCountMemo {
  struct Token {
    int64_t data_version = 0;    // moves when another connection commits
    int64_t schema_version = 0;  // moves with every schema change
    int64_t total_changes = 0;   // rows this connection changed, rolled-back ones included
    bool operator==(const Token&) const = default;
  };
  bool valid = false;  // false before the first read and after one inside a write transaction
  Token token;
  std::unordered_map<std::string, uint64_t> counts;  // by table name as stored
};

// The progress handler every connection installs: it ends a cancelled statement and a count past
// its deadline or stopped.
int sqlite_on_progress(void* state);

// Fills row_count of every table (not view) of `schema`; raw_names are the names as stored, in
// the same order. Counts that fail, hit their limit or fall outside the budget stay absent.
void count_sqlite_tables(sqlite3* db, SqliteInterruptState& interrupt, SqliteCountMemo& memo,
                         CatalogSchema& schema, const std::vector<std::string>& raw_names,
                         const CountClock& clock);

}  // namespace db_client
