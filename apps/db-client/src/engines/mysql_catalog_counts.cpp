#include "engines/mysql_catalog_counts.h"

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engines/mysql_catalog.h"

namespace db_client {
namespace {

using std::chrono::milliseconds;

// As for PostgreSQL: a quick first pass in batches, then the tables it cut one by one with the
// full per-count limit.
constexpr milliseconds kQuickLimit{20};
constexpr size_t kBatch = 32;

// MariaDB bounds any statement with SET STATEMENT; MySQL bounds a SELECT with an optimizer hint.
std::string count_sql(MYSQL* conn, const std::string& table, milliseconds limit) {
  const bool mariadb =
      std::string_view(mysql_get_server_info(conn)).find("MariaDB") != std::string_view::npos;
  const std::string from = "COUNT(*) FROM " + quote_mysql_identifier(table);
  if (!mariadb)
    return "SELECT /*+ MAX_EXECUTION_TIME(" + std::to_string(limit.count()) + ") */ " + from;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(limit.count()) / 1000.0);
  return std::string("SET STATEMENT max_statement_time=") + seconds + " FOR SELECT " + from;
}

std::optional<uint64_t> read_count(MYSQL* conn) {
  MYSQL_RES* res = mysql_store_result(conn);
  if (res == nullptr) return std::nullopt;
  std::optional<uint64_t> count;
  if (MYSQL_ROW row = mysql_fetch_row(res); row != nullptr && row[0] != nullptr) {
    const std::string_view text(row[0], mysql_fetch_lengths(res)[0]);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc{} && end == text.data() + text.size()) count = value;
  }
  mysql_free_result(res);
  return count;
}

// Statement timeouts of MariaDB and MySQL, and the interruption a KILL QUERY gives.
bool timed_out(MYSQL* conn) {
  const unsigned int code = mysql_errno(conn);
  return code == 1969 || code == 3024 || code == 1317 || code == 1028;
}

enum class Outcome { Counted, TimedOut, Failed, Broken };

// Runs the counts of `batch` as one multi-statement text. The server stops at the first failing
// statement, so the outcomes cover a prefix of the batch; what follows was not run.
std::vector<Outcome> run_batch(MYSQL* conn, const std::vector<CatalogTable*>& batch,
                               milliseconds limit) {
  std::string sql;
  for (const CatalogTable* table : batch) sql += count_sql(conn, table->name, limit) + ";";
  std::vector<Outcome> outcomes;
  int status = mysql_real_query(conn, sql.data(), sql.size());
  for (CatalogTable* table : batch) {
    if (status == 0) table->row_count = read_count(conn);
    if (table->row_count) {
      outcomes.push_back(Outcome::Counted);
    } else {
      // A limit strikes before the result, failing the statement, or mid-scan, after the result's
      // columns, while its row is read; either ends the batch.
      outcomes.push_back(timed_out(conn) ? Outcome::TimedOut : Outcome::Failed);
      if (status != 0 || mysql_errno(conn) != 0) break;
    }
    status = mysql_next_result(conn);
    if (status < 0) break;  // no further statement
  }
  // Anything still pending (only after an unexpected reply) is read and dropped.
  while (mysql_more_results(conn) && mysql_next_result(conn) == 0)
    if (MYSQL_RES* res = mysql_store_result(conn)) mysql_free_result(res);
  if (mysql_errno(conn) >= 2000 && mysql_errno(conn) < 3000) outcomes.push_back(Outcome::Broken);
  return outcomes;
}

std::vector<CatalogTable*> quick_pass(MYSQL* conn, const std::vector<CatalogTable*>& tables,
                                      const CountClock& clock) {
  std::vector<CatalogTable*> slow;
  size_t next = 0;
  while (next < tables.size() && clock.may_count()) {
    const milliseconds limit = std::min(kQuickLimit, clock.next_limit());
    const size_t size = std::clamp<size_t>(clock.next_limit() / limit, 1, kBatch);
    std::vector<CatalogTable*> batch(
        tables.begin() + static_cast<ptrdiff_t>(next),
        tables.begin() + static_cast<ptrdiff_t>(std::min(tables.size(), next + size)));
    auto outcomes = run_batch(conn, batch, limit);
    for (size_t i = 0; i < outcomes.size() && i < batch.size(); ++i)
      if (outcomes[i] == Outcome::TimedOut && limit == kQuickLimit) slow.push_back(batch[i]);
    if (!outcomes.empty() && outcomes.back() == Outcome::Broken) return {};
    // A failed count ends its batch early; the next batch starts right after it.
    next += std::max<size_t>(1, std::min(outcomes.size(), batch.size()));
  }
  return slow;
}

void slow_pass(MYSQL* conn, const std::vector<CatalogTable*>& slow, const CountClock& clock) {
  for (CatalogTable* table : slow) {
    if (!clock.may_count() || clock.next_limit() <= kQuickLimit) return;
    auto outcomes = run_batch(conn, {table}, clock.next_limit());
    if (!outcomes.empty() && outcomes.back() == Outcome::Broken) return;
  }
}

}  // namespace

void count_mysql_tables(MYSQL* conn, std::vector<CatalogTable>& tables, const CountClock& clock) {
  std::vector<CatalogTable*> counted;
  for (CatalogTable& table : tables)
    if (!table.is_view) counted.push_back(&table);
  if (counted.empty()) return;
  // Several counts per round trip; the user's statements never run with this on.
  if (mysql_set_server_option(conn, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) return;
  slow_pass(conn, quick_pass(conn, counted, clock), clock);
  (void)mysql_set_server_option(conn, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
}

}  // namespace db_client
