#pragma once
// A PostgreSQL session in pipeline mode for the catalog's counts, waiting for results so that a
// stop requested meanwhile sends a cancel request at once. The cancel is sent from this thread,
// before the results still due are read, so it can only ever reach a statement of this read.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engines/catalog_counts.h"
#include "engines/pg_decode.h"
#include "engines/pg_libpq.h"

namespace db_client {

// A signed big-endian integer of `width` bytes (4 or 8) from a binary result; nullopt for NULL
// or a value of another width.
inline std::optional<int64_t> pg_binary_int(const PGresult* res, int row, int col, size_t width) {
  if (PQgetisnull(res, row, col) || PQgetlength(res, row, col) != static_cast<int>(width))
    return std::nullopt;
  const char* bytes = PQgetvalue(res, row, col);
  if (width == sizeof(int32_t)) return static_cast<int32_t>(pg_be32(bytes));
  if (width == sizeof(int64_t)) return static_cast<int64_t>(pg_be64(bytes));
  return std::nullopt;
}

// Whether set_config's value lasts until the end of the transaction or of the session.
enum class SettingScope { Transaction, Session };
enum class ResultFormat { Text = 0, Binary = 1 };

// The settings counts run under, as set_config takes them ("250", "1min", "0" for none).
struct PgCountSettings {
  std::string statement_timeout;
  std::string lock_timeout;
  // Off while counting: a statement of many counts with one big table costs enough to be
  // compiled, and compiling every count of it can take longer than any limit, which it ignores.
  std::string jit = "off";
};

class PgPipeline {
 public:
  // Every result of one query, in order: several when its rows arrive one at a time.
  using QueryResults = std::vector<PgResultPtr>;

  PgPipeline(PGconn* conn, const CatalogStop* stop);
  ~PgPipeline();
  PgPipeline(const PgPipeline&) = delete;
  PgPipeline& operator=(const PgPipeline&) = delete;

  bool ok() const { return m_ok && PQstatus(m_conn) == CONNECTION_OK; }
  bool send(const char* sql, std::initializer_list<std::string> params = {},
            ResultFormat format = ResultFormat::Text);
  bool sync();
  // Its one row also tells, in binary, when the limits were set (see limits_set_at).
  void set_limits(const PgCountSettings& settings, SettingScope scope);
  // The server's clock when set_limits ran, in microseconds since 2000; nullopt when it failed.
  static std::optional<int64_t> limits_set_at(const QueryResults& results);

  // The results of every query up to the next sync; nullopt when the session broke. The query at
  // `row_by_row` (if any) delivers its rows one by one, so the rows sent before an error survive.
  std::optional<std::vector<QueryResults>> read_segment(
      std::optional<size_t> row_by_row = std::nullopt);

 private:
  PgResultPtr next_result();
  void send_cancel();

  PGconn* m_conn;
  const CatalogStop* m_stop;
  bool m_ok;
  bool m_cancel_sent = false;
};

}  // namespace db_client
