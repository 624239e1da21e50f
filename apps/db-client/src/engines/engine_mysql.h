#pragma once
// MySQL/MariaDB engine: one live connection, used on the worker thread only.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/model.h"
#include "engines/connect_error.h"
#include "core/result.h"
#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

struct MysqlOptions;  // the options the live connection was opened with
class StatementGate;

// The shared options plus the server's connection id; usable from any thread.
class MysqlCancel {
 public:
  MysqlCancel() = default;
  // Sends "KILL QUERY <id>" over a second connection on a detached
  // "db-mysql-cancel" thread (every outcome is discarded); when the statement
  // has not ended after the grace period, or on a second call, shuts the
  // connection's socket down instead.
  void cancel() const;

 private:
  friend class MysqlConnection;
  std::shared_ptr<const MysqlOptions> m_options;
  uint32_t m_connection_id = 0;
  std::shared_ptr<StatementGate> m_gate;
  uint64_t m_ticket = 0;  // the statement this handle may cancel
};

class MysqlConnection {
 public:
  static Result<std::unique_ptr<MysqlConnection>> open(const ConnectionProfile& profile);
  // The same, telling a missing or rejected password apart from other failures.
  static ConnectResult<std::unique_ptr<MysqlConnection>> connect(const ConnectionProfile& profile);
  ~MysqlConnection();
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;

  Result<Catalog> read_catalog(const CatalogReadOptions& options = {});
  Result<QueryResult> run(std::string_view sql);
  MysqlCancel cancel_handle() const;
  // True when a cancel shut the socket down while the latest statement ran;
  // every later statement fails with the driver's error.
  bool last_statement_abandoned() const;

 private:
  MysqlConnection() = default;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace db_client
