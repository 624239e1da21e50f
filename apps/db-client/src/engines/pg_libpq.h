#pragma once
// Small RAII and error helpers over libpq shared by the engine and its catalog
// reader.
#include <libpq-fe.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/results.h"

namespace db_client {

struct PgResultFree {
  void operator()(PGresult* res) const { PQclear(res); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultFree>;

// libpq's messages end in a newline; the status line wants none.
inline std::string pg_trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  return text;
}

inline std::string pg_connection_error(const PGconn* conn) {
  return pg_trimmed(PQerrorMessage(conn));
}

// The result's own message, falling back to the connection's when libpq had
// none.
inline std::string pg_result_error(const PGconn* conn, const PGresult* res) {
  std::string text = res ? pg_trimmed(PQresultErrorMessage(res)) : std::string();
  return text.empty() ? pg_connection_error(conn) : text;
}

// Runs one statement with its parameters bound as text; only `expected` counts
// as success.
inline Result<PgResultPtr> pg_exec(PGconn* conn, const char* sql,
                                   std::initializer_list<std::string> params = {},
                                   ExecStatusType expected = PGRES_TUPLES_OK) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PgResultPtr res(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
  if (!res || PQresultStatus(res.get()) != expected) return fail(pg_result_error(conn, res.get()));
  return res;
}

inline std::string_view pg_text(const PGresult* res, int row, int col) {
  return {PQgetvalue(res, row, col), static_cast<size_t>(PQgetlength(res, row, col))};
}

}  // namespace db_client
