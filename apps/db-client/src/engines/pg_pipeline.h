#pragma once
// A PostgreSQL session in pipeline mode for the catalog's counts, waiting for results so that a
// stop requested meanwhile sends a cancel request at once. The cancel is sent from this thread,
// before the results still due are read, so it can only ever reach a statement of this read.
#include <libpq-fe.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engines/catalog_counts.h"
#include "engines/pg_libpq.h"

namespace db_client {

// Whether set_config's value lasts until the end of the transaction or of the session.
enum class SettingScope { Transaction, Session };

class PgPipeline {
 public:
  // Every result of one query, in order: several when its rows arrive one at a time.
  using QueryResults = std::vector<PgResultPtr>;

  PgPipeline(PGconn* conn, const CatalogStop* stop);
  ~PgPipeline();
  PgPipeline(const PgPipeline&) = delete;
  PgPipeline& operator=(const PgPipeline&) = delete;

  bool ok() const { return m_ok && PQstatus(m_conn) == CONNECTION_OK; }
  bool send(const char* sql, std::initializer_list<std::string> params = {});
  bool sync();
  // statement_timeout and lock_timeout, as set_config takes them ("250", "1min", "0" for none).
  void set_limits(const std::string& statement, const std::string& lock, SettingScope scope);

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
