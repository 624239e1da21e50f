#pragma once
// SQLite engine: one live connection, used on the worker thread only; its
// cancel handle may be used from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/model.h"
#include "core/result.h"
#include "core/results.h"
#include "engines/catalog_counts.h"

namespace db_client {

struct SqliteInterruptState;  // shared between the connection and its cancel
                              // handles

// Interrupts one statement: the one that starts first after the handle was
// taken. Safe from any thread; never touches a closed connection and never
// reaches a later statement, however the timing falls.
class SqliteCancel {
 public:
  SqliteCancel() = default;
  void cancel() const;

 private:
  friend class SqliteConnection;
  std::shared_ptr<SqliteInterruptState> m_state;
  uint64_t m_ticket = 0;
};

class SqliteConnection {
 public:
  // A fresh in-memory database holding the sample schema and data.
  static Result<std::unique_ptr<SqliteConnection>> open_sample();
  // Read-write, created when missing, URI names accepted; no statement runs on
  // open.
  static Result<std::unique_ptr<SqliteConnection>> open_file(const std::string& path);
  struct Impl;
  explicit SqliteConnection(std::unique_ptr<Impl> impl);  // made by the open functions
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Row counts are bounded by the options; see CatalogReadOptions.
  Result<Catalog> read_catalog(const CatalogReadOptions& options = {});
  Result<QueryResult> run(std::string_view sql);
  // Runs a script of several statements; nothing is returned but the first
  // error.
  Result<void> execute_batch(std::string_view sql);
  // Names the next statement run() starts.
  SqliteCancel cancel_handle() const;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace db_client
