#include "engines/engine_mysql.h"

#include <mysql.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "engines/mysql_catalog.h"
#include "engines/mysql_value.h"
#include "engines/net_cancel.h"

namespace db_client {

// Kept for the life of the connection and shared with its cancel handles, so
// a cancel can open a second connection exactly like the first.
struct MysqlOptions {
  std::string host;
  unsigned int port = 3306;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> database;
};

namespace {

constexpr unsigned int kConnectTimeoutSeconds = 10;
// Only the cancel's own connection has these: it must give up on a server
// that accepted it and then went silent, while the live connection waits on
// a slow statement as long as it takes. Short, since leaving the program
// waits for a cancel request still on its way.
constexpr unsigned int kCancelConnectTimeoutSeconds = 5;
constexpr unsigned int kCancelIoTimeoutSeconds = 5;

enum class ConnectionRole { Live, Cancel };

struct MysqlClose {
  void operator()(MYSQL *conn) const { mysql_close(conn); }
};
using MysqlPtr = std::unique_ptr<MYSQL, MysqlClose>;

// Cancel requests run inside the library on threads of their own. Never
// destroyed: the exit handler below joins them instead.
CancelThreads &cancel_threads() {
  static auto *threads = new CancelThreads;
  return *threads;
}

// The library keeps process-wide state that must be set up once before any
// thread opens a connection. Its TLS state is torn down by an exit handler
// registered while it starts, and exit handlers run last-registered first,
// so the cancel requests are joined before that teardown.
void init_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    mysql_library_init(0, nullptr, nullptr);
    cancel_threads();
    std::atexit([] { cancel_threads().join_all(); });
  });
}

MysqlOptions options_for(const ConnectionProfile &profile) {
  MysqlOptions options;
  options.host = profile.host.empty() ? "localhost" : profile.host;
  options.port = profile.port == 0 ? 3306 : profile.port;
  if (!profile.user.empty()) options.user = profile.user;
  if (!profile.password.empty()) options.password = profile.password;
  if (!profile.database.empty()) options.database = profile.database;
  return options;
}

const char *or_null(const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; }

// The server's access-denied answers: a login it refused, with or without a password sent.
constexpr unsigned kAccessDenied = 1045;
constexpr unsigned kAccessDeniedNoPassword = 1698;

PasswordNeed mysql_password_need(MYSQL *conn, const MysqlOptions &options) {
  unsigned code = mysql_errno(conn);
  if (code != kAccessDenied && code != kAccessDeniedNoPassword) return PasswordNeed::None;
  return options.password ? PasswordNeed::Rejected : PasswordNeed::Missing;
}

ConnectResult<MysqlPtr> connect(const MysqlOptions &options,
                                ConnectionRole role = ConnectionRole::Live) {
  init_library();
  MysqlPtr conn(mysql_init(nullptr));
  if (!conn) return std::unexpected(ConnectError{"MySQL client: out of memory"});
  unsigned int timeout =
      role == ConnectionRole::Cancel ? kCancelConnectTimeoutSeconds : kConnectTimeoutSeconds;
  mysql_optionsv(conn.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  if (role == ConnectionRole::Cancel) {
    unsigned int io_timeout = kCancelIoTimeoutSeconds;
    mysql_optionsv(conn.get(), MYSQL_OPT_READ_TIMEOUT, &io_timeout);
    mysql_optionsv(conn.get(), MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  }
  // A profile names a host and a port, so "localhost" means TCP too, never
  // the library's default socket.
  unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(conn.get(), MYSQL_OPT_PROTOCOL, &protocol);
  // Opportunistic TLS: encrypt whenever the server offers it, plain
  // otherwise, so a password never travels in the clear where the server
  // could have protected it. Certificate checks are off explicitly: with
  // them on (the default of newer connectors) a server without TLS would be
  // refused, and a profile has no field for a CA to check against.
  my_bool use_tls = 1;
  my_bool verify_cert = 0;
  mysql_optionsv(conn.get(), MYSQL_OPT_SSL_ENFORCE, &use_tls);
  mysql_optionsv(conn.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify_cert);
  // The library would let any server it talks to ask for a local file by
  // name (LOAD DATA LOCAL); a server must not read the user's files.
  unsigned int local_infile = 0;
  mysql_optionsv(conn.get(), MYSQL_OPT_LOCAL_INFILE, &local_infile);
  if (!mysql_real_connect(conn.get(), options.host.c_str(), or_null(options.user),
                          or_null(options.password), or_null(options.database), options.port,
                          nullptr, 0)) {
    return std::unexpected(
        ConnectError{mysql_error(conn.get()), mysql_password_need(conn.get(), options)});
  }
  // A peer that stops answering ends the statement instead of hanging it.
  enable_keepalive(static_cast<int>(mysql_get_socket(conn.get())));
  return conn;
}

double elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  auto d = std::chrono::steady_clock::now() - start;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

// Reads and drops whatever is left of the reply (rows of an open result and
// further result sets) so the connection accepts the next statement. Errors
// in that tail belong to nobody and are dropped with it.
void discard_rest(MYSQL *conn, MYSQL_RES *open_result) {
  if (open_result != nullptr) mysql_free_result(open_result);
  while (mysql_more_results(conn)) {
    if (mysql_next_result(conn) != 0) break;
    if (MYSQL_RES *res = mysql_use_result(conn)) mysql_free_result(res);
  }
}

// Ends whatever statement connection `id` runs, over a second connection; every outcome is
// dropped.
void kill_query(const MysqlOptions &options, uint32_t id) {
  if (auto conn = connect(options, ConnectionRole::Cancel)) {
    std::string sql = "KILL QUERY " + std::to_string(id);
    if (mysql_real_query(conn->get(), sql.data(), sql.size()) == 0) {
      discard_rest(conn->get(), mysql_store_result(conn->get()));
    }
  }
}

}  // namespace

struct MysqlConnection::Impl {
  MysqlPtr conn;
  std::shared_ptr<const MysqlOptions> options;
  uint32_t connection_id = 0;
  std::shared_ptr<StatementGate> gate = std::make_shared<StatementGate>();

  Result<QueryResult> run(std::string_view sql);
  // The socket number is no longer ours once the library closes it.
  ~Impl() { gate->detach(); }
};

MysqlConnection::~MysqlConnection() = default;

Result<std::unique_ptr<MysqlConnection>> MysqlConnection::open(const ConnectionProfile &profile) {
  auto opened = connect(profile);
  if (!opened) return fail(std::move(opened.error().message));
  return std::move(*opened);
}

ConnectResult<std::unique_ptr<MysqlConnection>> MysqlConnection::connect(
    const ConnectionProfile &profile) {
  auto options = std::make_shared<const MysqlOptions>(options_for(profile));
  auto conn = db_client::connect(*options);
  if (!conn) return std::unexpected(std::move(conn.error()));
  std::unique_ptr<MysqlConnection> out(new MysqlConnection());
  out->m_impl = std::make_unique<Impl>();
  out->m_impl->connection_id = static_cast<uint32_t>(mysql_thread_id(conn->get()));
  out->m_impl->gate->attach(static_cast<int>(mysql_get_socket(conn->get())));
  out->m_impl->conn = std::move(*conn);
  out->m_impl->options = std::move(options);
  return out;
}

namespace {

// Sends "KILL QUERY" for the connection as soon as a catalog read's stop is requested, from a
// thread of its own while the worker waits on the server. The read waits for this thread before
// it sends anything else, so the kill can only reach a statement of the read itself.
class StopKiller {
 public:
  StopKiller(const CatalogStop *stop, std::shared_ptr<const MysqlOptions> options, uint32_t id)
      : m_done(eventfd(0, EFD_CLOEXEC)) {
    if (stop == nullptr || stop->fd() < 0 || m_done < 0) return;
    try {
      m_thread = std::thread([this, stop, options = std::move(options), id] {
        pthread_setname_np(pthread_self(), "db-mysql-cancel");
        pollfd fds[2] = {{stop->fd(), POLLIN, 0}, {m_done, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents != 0) kill_query(*options, id);
        mysql_thread_end();
      });
    } catch (const std::system_error &) {
      // No thread: the read still notices the stop between its statements.
    }
  }
  ~StopKiller() {
    if (m_done >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] auto written = write(m_done, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_done >= 0) close(m_done);
  }
  StopKiller(const StopKiller &) = delete;
  StopKiller &operator=(const StopKiller &) = delete;

 private:
  int m_done;
  std::thread m_thread;
};

}  // namespace

Result<Catalog> MysqlConnection::read_catalog(const CatalogReadOptions &options) {
  MYSQL *conn = m_impl->conn.get();
  Result<Catalog> catalog;
  {
    StopKiller killer(options.stop.get(), m_impl->options, m_impl->connection_id);
    catalog = read_mysql_catalog(conn, options);
  }
  // A kill that reached the server between two statements of the read would otherwise end the
  // next one, which may be the user's; this statement takes it instead.
  if (options.stop && options.stop->requested()) {
    constexpr std::string_view kAbsorb = "DO 0";
    if (mysql_real_query(conn, kAbsorb.data(), kAbsorb.size()) == 0) discard_rest(conn, nullptr);
  }
  return catalog;
}

Result<QueryResult> MysqlConnection::run(std::string_view sql) {
  // Every call uses up a ticket, a blank one too, so a late cancel of this
  // statement can never reach the next.
  GateStatement statement(*m_impl->gate);
  return m_impl->run(sql);
}

Result<QueryResult> MysqlConnection::Impl::run(std::string_view sql) {
  QueryResult result;
  std::string_view text = trim_unicode_space(sql);
  if (text.empty()) return result;
  MYSQL *conn = this->conn.get();

  auto start = std::chrono::steady_clock::now();
  if (mysql_real_query(conn, text.data(), text.size()) != 0) return fail(mysql_error(conn));

  // Rows stream from the socket; only the kept ones are ever converted.
  MYSQL_RES *res = mysql_use_result(conn);
  if (res == nullptr) {
    if (mysql_field_count(conn) != 0) return fail(mysql_error(conn));
    result.rows_affected = mysql_affected_rows(conn);
    result.elapsed_ms = elapsed_ms_since(start);
    discard_rest(conn, nullptr);
    return result;
  }

  unsigned int width = mysql_num_fields(res);
  MYSQL_FIELD *fields = mysql_fetch_fields(res);
  result.returns_rows = true;
  result.columns.reserve(width);
  for (unsigned int i = 0; i < width; ++i) {
    result.columns.emplace_back(fields[i].name, fields[i].name_length);
  }
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (result.rows.size() == ROW_CAP) {
      result.truncated = true;
      break;
    }
    unsigned long *lengths = mysql_fetch_lengths(res);
    std::vector<CellValue> &cells = result.rows.emplace_back();
    cells.reserve(width);
    for (unsigned int i = 0; i < width; ++i) {
      cells.push_back(mysql_cell(fields[i].type, row[i], lengths[i]));
    }
  }
  if (!result.truncated && mysql_errno(conn) != 0) {
    // A failure mid-stream (an interrupted statement reports here); the
    // error text must be taken before the tail is drained.
    std::string error = mysql_error(conn);
    discard_rest(conn, res);
    return fail(std::move(error));
  }
  result.elapsed_ms = elapsed_ms_since(start);
  discard_rest(conn, res);
  return result;
}

MysqlCancel MysqlConnection::cancel_handle() const {
  MysqlCancel handle;
  handle.m_options = m_impl->options;
  handle.m_connection_id = m_impl->connection_id;
  handle.m_gate = m_impl->gate;
  handle.m_ticket = m_impl->gate->next_ticket();
  return handle;
}

bool MysqlConnection::last_statement_abandoned() const {
  return m_impl->gate->last_statement_abandoned();
}

void MysqlCancel::cancel() const {
  if (!m_options) return;
  escalate_cancel(
      m_gate, m_ticket, "db-mysql-cancel",
      [options = m_options, id = m_connection_id] {
        kill_query(*options, id);
        mysql_thread_end();
      },
      &cancel_threads());
}

}  // namespace db_client
