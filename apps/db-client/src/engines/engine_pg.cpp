#include "engines/engine_pg.h"

#include <libpq-fe.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engine_pg_catalog.h"
#include "engines/net_cancel.h"
#include "engines/pg_decode.h"
#include "engines/pg_libpq.h"
#include "engines/pg_statement.h"
#include "engines/pg_types.h"

namespace db_client {
namespace {

constexpr std::string_view kPreparePrefix = "Only one SQL statement at a time is supported: ";

struct PgConnFinish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};

// How one result column's binary values become cells.
struct ColumnPlan {
  bool array = false;
  PgValueKind kind = PgValueKind::Other;  // of a non-array column
  std::string type_name;
  std::string element_name;  // arrays only
  uint32_t element_oid = 0;
  std::string placeholder;  // the whole cell text of a type shown undecoded
};

Result<CellValue> text_cell(Result<void> decoded, std::string text) {
  DBC_TRY(std::move(decoded));
  return CellValue(text_cap(std::move(text)));
}

Result<CellValue> convert_value(const ColumnPlan& plan, std::string_view bytes) {
  if (plan.array) {
    std::string text;
    PgArrayType type{plan.type_name, plan.element_oid, plan.element_name};
    auto decoded = decode_pg_array(type, bytes, text);
    return text_cell(std::move(decoded), std::move(text));
  }
  if (size_t width = pg_value_width(plan.kind); width != 0 && bytes.size() != width)
    return fail("invalid PostgreSQL " + plan.type_name + " value length");
  const char* p = bytes.data();
  std::string text;
  switch (plan.kind) {
    case PgValueKind::Bool:
      return CellValue(std::string(bytes[0] ? "true" : "false"));
    case PgValueKind::Int2:
      return CellValue(int64_t{static_cast<int16_t>(pg_be16(p))});
    case PgValueKind::Int4:
      return CellValue(int64_t{static_cast<int32_t>(pg_be32(p))});
    case PgValueKind::Int8:
      return CellValue(static_cast<int64_t>(pg_be64(p)));
    case PgValueKind::Float4:
      return CellValue(double{std::bit_cast<float>(pg_be32(p))});
    case PgValueKind::Float8:
      return CellValue(std::bit_cast<double>(pg_be64(p)));
    case PgValueKind::Text:
      return CellValue(text_cap(utf8_lossy(bytes)));
    case PgValueKind::Bytea:
      return CellValue(BytesCell{bytes.size()});
    case PgValueKind::Json:
    case PgValueKind::Jsonb: {
      auto decoded = append_pg_json(bytes, plan.kind == PgValueKind::Jsonb, text);
      return text_cell(std::move(decoded), std::move(text));
    }
    case PgValueKind::Numeric: {
      auto decoded = decode_pg_numeric(bytes, text);
      return text_cell(std::move(decoded), std::move(text));
    }
    case PgValueKind::Uuid:
      append_pg_uuid(bytes, text);
      break;
    case PgValueKind::Date:
      append_pg_date(static_cast<int32_t>(pg_be32(p)), text);
      break;
    case PgValueKind::Time:
      append_pg_time(static_cast<int64_t>(pg_be64(p)), text);
      break;
    case PgValueKind::Timestamp:
      append_pg_timestamp(static_cast<int64_t>(pg_be64(p)), text);
      break;
    case PgValueKind::Timestamptz:
      append_pg_timestamptz(static_cast<int64_t>(pg_be64(p)), text);
      break;
    case PgValueKind::Other:
      return CellValue(plan.placeholder);
  }
  return CellValue(text_cap(std::move(text)));
}

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start;
}
double to_ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void PgCancel::cancel() const {
  escalate_cancel(m_gate, m_ticket, "db-pg-cancel", [token = m_token] {
    if (!token) return;
    char message[256];
    // Whether the server honoured it shows up in the statement's own result.
    (void)PQcancel(static_cast<PGcancel*>(token.get()), message, sizeof message);
  });
}

namespace {

// What reading a row-returning statement left: the rows converted on the way, or, when a column's
// type still had to be looked up, the results holding the rows to keep (the connection is busy
// with the statement until its last row, so lookups wait until then).
struct RowsRead {
  QueryResult result;
  std::vector<PgResultPtr> held;
  std::optional<std::string> error;
};

// Appends the rows of `res` until the cap; a further row marks the result truncated.
void append_rows(const PGresult* res, const std::vector<ColumnPlan>& plans, RowsRead& read,
                 std::chrono::steady_clock::time_point start) {
  QueryResult& result = read.result;
  const int ncols = static_cast<int>(plans.size());
  for (int r = 0; r < PQntuples(res) && !read.error; ++r) {
    if (result.rows.size() == ROW_CAP) {
      result.truncated = true;
      return;
    }
    std::vector<CellValue> row;
    row.reserve(ncols);
    for (int i = 0; i < ncols; ++i) {
      if (PQgetisnull(res, r, i)) {
        row.emplace_back(NullCell{});
        continue;
      }
      auto cell = convert_value(
          plans[i], {PQgetvalue(res, r, i), static_cast<size_t>(PQgetlength(res, r, i))});
      if (!cell) {
        read.error = std::move(cell.error());
        return;
      }
      row.push_back(std::move(*cell));
    }
    result.rows.push_back(std::move(row));
    result.elapsed_ms = to_ms(since(start));
  }
}

}  // namespace

struct PgConnection::Impl {
  std::unique_ptr<PGconn, PgConnFinish> conn;
  std::shared_ptr<void> cancel_token;
  std::shared_ptr<StatementGate> gate = std::make_shared<StatementGate>();
  // Types outside the built-in table, as pg_type names them; looked up once.
  std::unordered_map<uint32_t, std::pair<std::string, PgTypeInfo>> types;

  bool lookup_prepared = false;

  Result<PgResultPtr> lookup_type(uint32_t oid);
  const PgTypeInfo* known_type(uint32_t oid) const;
  bool plannable_offline(const PGresult* description) const;
  Result<PgTypeInfo> type_info(uint32_t oid);
  Result<ColumnPlan> plan_column(uint32_t oid);
  Result<std::vector<ColumnPlan>> plan_columns(const PGresult* description);
  Result<QueryResult> read_count(PgResultPtr first, std::chrono::steady_clock::time_point start);
  RowsRead read_rows(PgResultPtr first, std::chrono::steady_clock::time_point start);
  Result<QueryResult> convert_held(RowsRead read);
  Result<QueryResult> run(std::string_view sql);

  // The socket number is no longer ours once libpq closes it.
  ~Impl() { gate->detach(); }
};

// Type lookups use a named statement of their own, so they never touch the
// unnamed one the user's statements go through.
Result<PgResultPtr> PgConnection::Impl::lookup_type(uint32_t oid) {
  constexpr const char* kName = "vorn_type_lookup";
  const std::string param = std::to_string(oid);
  const char* values[] = {param.c_str()};
  PgResultPtr res;
  // A second attempt re-prepares, in case the session dropped its statements.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!lookup_prepared || attempt > 0) {
      PgResultPtr prepared(PQprepare(
          conn.get(), kName, "SELECT typname, typelem, typcategory FROM pg_type WHERE oid = $1", 1,
          nullptr));
      lookup_prepared = prepared && PQresultStatus(prepared.get()) == PGRES_COMMAND_OK;
    }
    res.reset(PQexecPrepared(conn.get(), kName, 1, values, nullptr, nullptr, 0));
    if (res && PQresultStatus(res.get()) == PGRES_TUPLES_OK) return res;
  }
  return fail(pg_result_error(conn.get(), res.get()));
}

Result<PgTypeInfo> PgConnection::Impl::type_info(uint32_t oid) {
  if (const PgTypeInfo* builtin = builtin_pg_type(oid)) return *builtin;
  if (auto it = types.find(oid); it != types.end()) return it->second.second;
  auto res = DBC_TRY(lookup_type(oid));
  std::string name = std::to_string(oid);
  PgTypeInfo info{oid, {}, 0, 'U'};
  if (PQntuples(res.get()) == 1) {
    name = std::string(pg_text(res.get(), 0, 0));
    const auto elem = pg_text(res.get(), 0, 1);
    std::from_chars(elem.data(), elem.data() + elem.size(), info.element);
    const auto category = pg_text(res.get(), 0, 2);
    if (!category.empty()) info.category = category[0];
  }
  auto& entry = types[oid];
  entry.first = std::move(name);
  entry.second = info;
  entry.second.name = entry.first;  // the map's nodes never move
  return entry.second;
}

Result<ColumnPlan> PgConnection::Impl::plan_column(uint32_t oid) {
  PgTypeInfo type = DBC_TRY(type_info(oid));
  ColumnPlan plan;
  plan.type_name = std::string(type.name);
  if (is_array_type(type)) {
    PgTypeInfo element = DBC_TRY(type_info(type.element));
    plan.array = true;
    plan.element_oid = type.element;
    plan.element_name = std::string(element.name);
    return plan;
  }
  plan.kind = pg_value_kind(oid);
  if (plan.kind == PgValueKind::Other) plan.placeholder = "<" + plan.type_name + ": binary value>";
  return plan;
}

const PgTypeInfo* PgConnection::Impl::known_type(uint32_t oid) const {
  if (const PgTypeInfo* builtin = builtin_pg_type(oid)) return builtin;
  auto it = types.find(oid);
  return it == types.end() ? nullptr : &it->second.second;
}

// Whether every column can be planned without asking the server.
bool PgConnection::Impl::plannable_offline(const PGresult* description) const {
  for (int i = 0; i < PQnfields(description); ++i) {
    const PgTypeInfo* type = known_type(PQftype(description, i));
    if (!type || (is_array_type(*type) && !known_type(type->element))) return false;
  }
  return true;
}

Result<std::vector<ColumnPlan>> PgConnection::Impl::plan_columns(const PGresult* description) {
  std::vector<ColumnPlan> plans;
  plans.reserve(PQnfields(description));
  for (int i = 0; i < PQnfields(description); ++i)
    plans.push_back(DBC_TRY(plan_column(PQftype(description, i))));
  return plans;
}

Result<QueryResult> PgConnection::Impl::read_count(PgResultPtr first,
                                                   std::chrono::steady_clock::time_point start) {
  PGconn* c = conn.get();
  std::optional<std::string> error;
  uint64_t affected = 0;
  for (PgResultPtr res = settle_copy(c, std::move(first)); res;
       res = settle_copy(c, PgResultPtr(PQgetResult(c)))) {
    const auto status = PQresultStatus(res.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      const std::string_view count = PQcmdTuples(res.get());
      affected = 0;
      std::from_chars(count.data(), count.data() + count.size(), affected);
    } else if (!error) {
      error = pg_result_error(c, res.get());
    }
  }
  if (error) return fail(*error);
  QueryResult result;
  result.rows_affected = affected;
  result.elapsed_ms = to_ms(since(start));
  return result;
}

RowsRead PgConnection::Impl::read_rows(PgResultPtr first,
                                       std::chrono::steady_clock::time_point start) {
  PGconn* c = conn.get();
  RowsRead read;
  read.result.returns_rows = true;
  read.result.elapsed_ms = to_ms(since(start));
  for (int i = 0; i < PQnfields(first.get()); ++i)
    read.result.columns.emplace_back(PQfname(first.get(), i));
  std::optional<std::vector<ColumnPlan>> plans;
  if (plannable_offline(first.get())) {
    auto planned = plan_columns(first.get());
    if (planned)
      plans = std::move(*planned);
    else
      read.error = std::move(planned.error());
  }
  // Every row is read to the end even past the cap or after a failed
  // conversion: stopping early would cancel a statement that may change data.
  size_t held_rows = 0;
  for (PgResultPtr res = std::move(first); res; res.reset(PQgetResult(c))) {
    const auto status = PQresultStatus(res.get());
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
      if (!read.error) read.error = pg_result_error(c, res.get());
      continue;
    }
    // One row per result in single-row mode; the final result carries none
    // (or, had the mode been refused, all of them).
    if (plans) {
      append_rows(res.get(), *plans, read, start);
    } else if (PQntuples(res.get()) > 0 && held_rows <= ROW_CAP) {
      held_rows += static_cast<size_t>(PQntuples(res.get()));
      read.held.push_back(std::move(res));
      if (held_rows <= ROW_CAP) read.result.elapsed_ms = to_ms(since(start));
    }
  }
  return read;
}

Result<QueryResult> PgConnection::Impl::convert_held(RowsRead read) {
  if (!read.error && !read.held.empty()) {
    double elapsed = read.result.elapsed_ms;
    auto plans = plan_columns(read.held.front().get());
    if (!plans) return fail(std::move(plans.error()));
    for (const auto& res : read.held)
      if (!read.error && !read.result.truncated)
        append_rows(res.get(), *plans, read, std::chrono::steady_clock::now());
    read.result.elapsed_ms = elapsed;
  }
  if (read.error) return fail(std::move(*read.error));
  return std::move(read.result);
}

PgConnection::PgConnection(Key) : m_impl(std::make_unique<Impl>()) {}
PgConnection::~PgConnection() = default;

namespace {

// libpq says whether the server wanted a password we did not send; a password we sent and the
// server refused reads as an authentication failure after a password request.
PasswordNeed pg_password_need(PGconn* conn, std::string_view message) {
  if (PQconnectionNeedsPassword(conn)) return PasswordNeed::Missing;
  if (PQconnectionUsedPassword(conn) && message.find("authentication failed") != message.npos)
    return PasswordNeed::Rejected;
  return PasswordNeed::None;
}

}  // namespace

Result<std::unique_ptr<PgConnection>> PgConnection::open(const ConnectionProfile& profile) {
  auto opened = connect(profile);
  if (!opened) return fail(std::move(opened.error().message));
  return std::move(*opened);
}

ConnectResult<std::unique_ptr<PgConnection>> PgConnection::connect(
    const ConnectionProfile& profile) {
  std::vector<const char*> keys;
  std::vector<std::string> values;
  auto set = [&](const char* key, std::string value) {
    keys.push_back(key);
    values.push_back(std::move(value));
  };
  set("host", profile.host.empty() ? "localhost" : profile.host);
  set("port", std::to_string(profile.port == 0 ? 5432 : profile.port));
  if (!profile.user.empty()) set("user", profile.user);
  if (!profile.password.empty()) set("password", profile.password);
  if (!profile.database.empty()) set("dbname", profile.database);
  set("connect_timeout", "10");
  set("application_name", "vorn-db-client");
  // TLS whenever the server offers it, plain otherwise: credentials never
  // travel in the clear to a server that can protect them.
  set("sslmode", "prefer");
  // Every text this program holds is UTF-8; let the server convert.
  set("client_encoding", "UTF8");
  // A peer that stops answering ends the statement instead of hanging it.
  set("keepalives", "1");
  set("keepalives_idle", std::to_string(kKeepaliveIdleSeconds));
  set("keepalives_interval", std::to_string(kKeepaliveIntervalSeconds));
  set("keepalives_count", std::to_string(kKeepaliveCount));
  set("tcp_user_timeout", std::to_string(kUserTimeoutMs));

  std::vector<const char*> value_ptrs;
  for (const auto& v : values) value_ptrs.push_back(v.c_str());
  keys.push_back(nullptr);
  value_ptrs.push_back(nullptr);
  // expand_dbname = 0: a database name is only ever a name, never a connection
  // string.
  std::unique_ptr<PGconn, PgConnFinish> conn(PQconnectdbParams(keys.data(), value_ptrs.data(), 0));
  if (!conn) return std::unexpected(ConnectError{"out of memory while connecting to PostgreSQL"});
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    std::string message = pg_connection_error(conn.get());
    PasswordNeed need = pg_password_need(conn.get(), message);
    return std::unexpected(ConnectError{std::move(message), need});
  }
  // One-line server messages ("ERROR:  ..."), and no notices written to stderr.
  PQsetErrorVerbosity(conn.get(), PQERRORS_TERSE);
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);

  auto self = std::make_unique<PgConnection>(Key{});
  if (PGcancel* token = PQgetCancel(conn.get()))
    self->m_impl->cancel_token =
        std::shared_ptr<void>(token, [](void* t) { PQfreeCancel(static_cast<PGcancel*>(t)); });
  self->m_impl->gate->attach(PQsocket(conn.get()));
  self->m_impl->conn = std::move(conn);
  return self;
}

Result<Catalog> PgConnection::read_catalog(const CatalogReadOptions& options) {
  return read_pg_catalog(m_impl->conn.get(), options);
}

Result<QueryResult> PgConnection::run(std::string_view sql) {
  // Every call uses up a ticket, a blank one too, so a late cancel of this
  // statement can never reach the next.
  GateStatement statement(*m_impl->gate);
  return m_impl->run(sql);
}

Result<QueryResult> PgConnection::Impl::run(std::string_view sql) {
  const std::string text(trim_unicode_space(sql));
  if (text.empty()) return QueryResult{};
  // libpq takes the text up to its first NUL; never run less than was written.
  if (text.find('\0') != std::string::npos) return fail("The SQL text contains a NUL character");
  const auto start = std::chrono::steady_clock::now();
  PGconn* c = conn.get();

  DBC_TRY(send_statement(c, text));
  PgResultPtr prepared(PQgetResult(c));
  if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    std::string message = pg_result_error(c, prepared.get());
    // A lost connection is not a statement the server refused: its text alone.
    bool lost = PQstatus(c) == CONNECTION_BAD;
    prepared.reset();
    finish_statement(c);
    if (lost) return fail(std::move(message));
    return fail(std::string(kPreparePrefix) + message);
  }
  PgResultPtr(PQgetResult(c));  // the end of the parse's answer
  PQsetSingleRowMode(c);
  PgResultPtr first(PQgetResult(c));
  const auto status = first ? PQresultStatus(first.get()) : PGRES_COMMAND_OK;
  if ((status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) || PQnfields(first.get()) == 0) {
    auto counted = read_count(std::move(first), start);
    finish_statement(c);
    return counted;
  }
  RowsRead read = read_rows(std::move(first), start);
  finish_statement(c);
  return convert_held(std::move(read));
}

PgCancel PgConnection::cancel_handle() const {
  PgCancel handle;
  handle.m_token = m_impl->cancel_token;
  handle.m_gate = m_impl->gate;
  handle.m_ticket = m_impl->gate->next_ticket();
  return handle;
}

bool PgConnection::last_statement_abandoned() const {
  return m_impl->gate->last_statement_abandoned();
}

}  // namespace db_client
