#pragma once
// PostgreSQL engine: one live libpq connection, used on the worker thread only.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/model.h"
#include "engines/connect_error.h"
#include "core/result.h"
#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

class StatementGate;

// What a cancel request needs; copyable, usable from any thread.
class PgCancel {
 public:
  PgCancel() = default;
  // Sends the cancel request on a detached "db-pg-cancel" thread (the outcome
  // is ignored); when the statement has not ended after the grace period, or
  // on a second call, shuts the connection's socket down instead.
  void cancel() const;

 private:
  friend class PgConnection;
  std::shared_ptr<void> m_token;  // owned PGcancel
  std::shared_ptr<StatementGate> m_gate;
  uint64_t m_ticket = 0;  // the statement this handle may cancel
};

class PgConnection {
 public:
  static Result<std::unique_ptr<PgConnection>> open(const ConnectionProfile& profile);
  // The same, telling a missing or rejected password apart from other failures.
  static ConnectResult<std::unique_ptr<PgConnection>> connect(const ConnectionProfile& profile);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Result<Catalog> read_catalog(const CatalogReadOptions& options = {});
  Result<QueryResult> run(std::string_view sql);
  PgCancel cancel_handle() const;
  // True when a cancel shut the socket down while the latest statement ran;
  // every later statement fails with the driver's error.
  bool last_statement_abandoned() const;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit PgConnection(Key);  // only open() can name the key

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace db_client
