#pragma once
// MySQL/MariaDB engine: one live connection, used on the worker thread only.
#include <memory>
#include <string_view>

#include "core/model.h"
#include "core/result.h"
#include "core/results.h"

namespace db_client {

struct MysqlOptions;  // the options the live connection was opened with

// The shared options plus the server's connection id; usable from any thread.
class MysqlCancel {
 public:
  MysqlCancel() = default;
  // Sends "KILL QUERY <id>" over a second connection on a detached
  // "db-mysql-cancel" thread; every outcome is discarded.
  void cancel() const;

 private:
  friend class MysqlConnection;
  std::shared_ptr<const MysqlOptions> m_options;
  uint32_t m_connection_id = 0;
};

class MysqlConnection {
 public:
  static Result<std::unique_ptr<MysqlConnection>> open(const ConnectionProfile& profile);
  ~MysqlConnection();
  MysqlConnection(const MysqlConnection&) = delete;
  MysqlConnection& operator=(const MysqlConnection&) = delete;

  Result<Catalog> read_catalog();
  Result<QueryResult> run(std::string_view sql);
  MysqlCancel cancel_handle() const;

 private:
  MysqlConnection() = default;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace db_client
