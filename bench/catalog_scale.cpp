// The catalog at scale, per engine, in one run:
//  - the time from sending a one-row UPDATE of a small table to its answer, in a database of
//    1,000 small tables and one of 20,000,000 rows (the worker re-reads the catalog, counts
//    included, before it answers); target under 2 s;
//  - a catalog read of 10,000 small tables; target under 2 s on PostgreSQL and MariaDB, under
//    0.6 s on SQLite.
// Each is measured with the bounded counts the program uses and, for comparison, with every
// table counted exactly and without limit (what the program did before).
//
// The data is created once and reused: SQLite files under $DBC_BENCH_DIR/sqlite, and databases
// on the servers named by DBC_PG_* and DBC_MYSQL_* (bench/servers.sh starts long-lived ones
// whose data persists under $DBC_BENCH_DIR, default /var/tmp/dbc-bench). An engine whose
// variables are not set is skipped. Usage: catalog_scale [--only=update|wide] [sqlite|pg|mysql]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "process.h"
#include "worker/worker.h"

namespace {

using namespace db_client;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSmallTables = 1000;
constexpr int kWideTables = 10000;
constexpr long kBigRows = 20'000'000;
constexpr CountLimits kUnbounded{std::chrono::hours{1}, std::chrono::hours{1}};
// No budget at all: every count is absent, which leaves the structure queries alone.
constexpr CountLimits kNoCounts{milliseconds{0}, milliseconds{0}};
constexpr const char* kUpdate = "UPDATE s0001 SET v = v + 1 WHERE id = 1";
constexpr const char* kWideTouch = "UPDATE w00000 SET v = v + 1 WHERE id = 1";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

LiveConnection open_or_die(const ConnectionProfile& profile) {
  auto live = open_live(profile);
  if (!live) die("connect failed: " + live.error());
  return std::move(*live);
}

QueryResult must_run(LiveConnection& live, const std::string& sql) {
  auto r = std::visit(
      [&](auto& conn) -> Result<QueryResult> {
        if constexpr (std::is_same_v<std::decay_t<decltype(conn)>, std::monostate>)
          return fail("no connection");
        else
          return conn->run(sql);
      },
      live);
  if (!r) die(sql.substr(0, 200) + ": " + r.error());
  return *r;
}

int64_t scalar(LiveConnection& live, const std::string& sql) {
  auto r = must_run(live, sql);
  if (r.rows.empty()) return -1;
  if (auto* n = std::get_if<int64_t>(&r.rows[0][0])) return *n;
  if (auto* t = std::get_if<std::string>(&r.rows[0][0])) return std::atoll(t->c_str());
  return -1;
}

Result<Catalog> read_catalog(LiveConnection& live, const CountLimits& limits) {
  return std::visit(
      [&](auto& conn) -> Result<Catalog> {
        if constexpr (std::is_same_v<std::decay_t<decltype(conn)>, std::monostate>)
          return fail("no connection");
        else
          return conn->read_catalog({.limits = limits, .stop = nullptr});
      },
      live);
}

std::string numbered(const char* prefix, int i, int width) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%0*d", prefix, width, i);
  return name;
}

// How one engine builds the two data sets: the steps that differ between engines. The rest, and
// the decision whether a data set is there already, is the same for all (ensure_data below).
struct Setup {
  std::function<void()> prepare;  // before connecting: databases or folders the profiles name
  std::string tables_sql;         // how many tables the connected database holds
  std::string big_rows_sql;       // how many rows "big" holds (at least)
  std::function<LiveConnection(const ConnectionProfile&)> recreate;  // empty, connected
  std::function<void(LiveConnection&, const char* prefix, int count, int width)> fill_small;
  std::function<void(LiveConnection&)> fill_big;
};

// One engine under test.
struct Target {
  std::string label;
  ConnectionProfile scale;  // 1,000 small tables s0000.. and "big"
  ConnectionProfile wide;   // 10,000 small tables w00000..
  // The wide database again, through a login without the server-wide privileges (MariaDB: no
  // PROCESS, so foreign keys come from information_schema); none when the engine has no such
  // difference.
  std::function<std::optional<ConnectionProfile>()> limited;
  Setup setup;
  double wide_target_ms;
};

void fill_small_tables(LiveConnection& conn, const char* prefix, int count, int width) {
  for (int i = 0; i < count; ++i) {
    const std::string name = numbered(prefix, i, width);
    must_run(conn, "CREATE TABLE " + name + " (id INT PRIMARY KEY, v INT, label VARCHAR(40))");
    must_run(conn, "INSERT INTO " + name + " (id, v) VALUES (1, 1), (2, 2), (3, 3)");
    if (i % 1000 == 999) std::fprintf(stderr, "  %d tables\n", i + 1);
  }
}

void ensure_data(const Target& t) {
  const Setup& s = t.setup;
  if (s.prepare) s.prepare();
  auto scale = open_or_die(t.scale);
  if (scalar(scale, s.tables_sql) != kSmallTables + 1 || scalar(scale, s.big_rows_sql) < kBigRows) {
    std::fprintf(stderr, "%s: creating %s (1,000 tables and 20,000,000 rows)...\n", t.label.c_str(),
                 t.scale.name.c_str());
    scale = s.recreate(t.scale);
    s.fill_small(scale, "s", kSmallTables, 4);
    s.fill_big(scale);
  }
  auto wide = open_or_die(t.wide);
  if (scalar(wide, s.tables_sql) != kWideTables) {
    std::fprintf(stderr, "%s: creating %s (10,000 tables)...\n", t.label.c_str(),
                 t.wide.name.c_str());
    wide = s.recreate(t.wide);
    s.fill_small(wide, "w", kWideTables, 5);
  }
}

// --- SQLite -------------------------------------------------------------------------------

Target sqlite_target(const std::string& dir) {
  Target t;
  t.label = "SQLite";
  t.scale = new_profile("scale.db", EngineKind::SQLite);
  t.scale.file_path = dir + "/scale.db";
  t.wide = new_profile("wide.db", EngineKind::SQLite);
  t.wide.file_path = dir + "/wide.db";
  t.wide_target_ms = 600;
  t.setup.prepare = [dir] { std::filesystem::create_directories(dir); };
  t.setup.tables_sql = "SELECT count(*) FROM sqlite_master WHERE type = 'table'";
  t.setup.big_rows_sql = "SELECT coalesce(max(id), 0) FROM big";
  t.setup.recreate = [](const ConnectionProfile& p) {
    std::filesystem::remove(p.file_path);
    return open_or_die(p);
  };
  t.setup.fill_small = [](LiveConnection& conn, const char* prefix, int count, int width) {
    must_run(conn, "BEGIN");
    fill_small_tables(conn, prefix, count, width);
    must_run(conn, "COMMIT");
  };
  t.setup.fill_big = [](LiveConnection& conn) {
    must_run(conn, "CREATE TABLE big (id INTEGER PRIMARY KEY, v INTEGER NOT NULL)");
    must_run(conn, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(kBigRows) + ") INSERT INTO big SELECT i, i % 1000 FROM n");
  };
  return t;
}

// --- PostgreSQL ---------------------------------------------------------------------------

ConnectionProfile pg_profile(const std::string& database) {
  ConnectionProfile p = new_profile(database, EngineKind::PostgreSQL);
  p.host = env("DBC_PG_HOST");
  p.port = static_cast<uint16_t>(std::atoi(env("DBC_PG_PORT").c_str()));
  p.user = env("DBC_PG_USER");
  p.password = env("DBC_PG_PASSWORD");
  p.database = database;
  return p;
}

// Tables are made by server-side loops, a few hundred per transaction so the lock table holds.
void pg_fill_small_tables(LiveConnection& conn, const char* prefix, int count, int width) {
  for (int from = 0; from < count; from += 250) {
    const int to = std::min(count, from + 250) - 1;
    must_run(conn, "DO $$ BEGIN FOR i IN " + std::to_string(from) + ".." + std::to_string(to) +
                       " LOOP EXECUTE format('CREATE TABLE " + prefix +
                       "%s (id int PRIMARY KEY, v int, label varchar(40))', lpad(i::text, " +
                       std::to_string(width) + ", '0')); EXECUTE format('INSERT INTO " + prefix +
                       "%s (id, v) VALUES (1, 1), (2, 2), (3, 3)', lpad(i::text, " +
                       std::to_string(width) + ", '0')); END LOOP; END $$");
  }
  must_run(conn, "ANALYZE");
}

Target pg_target() {
  Target t;
  t.label = "PostgreSQL";
  t.scale = pg_profile("dbc_scale");
  t.wide = pg_profile("dbc_scale_wide");
  t.wide_target_ms = 2000;
  t.setup.prepare = [] {
    auto admin = open_or_die(pg_profile(env("DBC_PG_DATABASE")));
    for (const char* name : {"dbc_scale", "dbc_scale_wide"})
      if (scalar(admin, std::string("SELECT count(*) FROM pg_database WHERE datname = '") + name +
                            "'") == 0)
        must_run(admin, std::string("CREATE DATABASE ") + name);
  };
  t.setup.tables_sql = "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'";
  // The planner's figure, kept by ANALYZE: exact enough here, and no scan of twenty million rows.
  t.setup.big_rows_sql =
      "SELECT coalesce(max(reltuples), 0)::int8 FROM pg_class WHERE relname = 'big'";
  t.setup.recreate = [](const ConnectionProfile& p) {
    auto conn = open_or_die(p);
    must_run(conn, "DROP SCHEMA public CASCADE");
    must_run(conn, "CREATE SCHEMA public");
    return conn;
  };
  t.setup.fill_small = pg_fill_small_tables;
  t.setup.fill_big = [](LiveConnection& conn) {
    must_run(conn, "CREATE TABLE big (id int4 NOT NULL, v int4 NOT NULL)");
    must_run(conn, "INSERT INTO big SELECT g, g % 1000 FROM generate_series(1, " +
                       std::to_string(kBigRows) + ") g");
    must_run(conn, "ANALYZE big");
  };
  return t;
}

// --- MariaDB ------------------------------------------------------------------------------

ConnectionProfile mysql_profile(const std::string& database) {
  ConnectionProfile p = new_profile(database, EngineKind::MySQL);
  p.host = env("DBC_MYSQL_HOST");
  p.port = static_cast<uint16_t>(std::atoi(env("DBC_MYSQL_PORT").c_str()));
  p.user = env("DBC_MYSQL_USER");
  p.password = env("DBC_MYSQL_PASSWORD");
  p.database = database;
  return p;
}

// A login that may do anything in the wide database and nothing server-wide, with a password
// made afresh for each run.
std::optional<ConnectionProfile> mysql_limited_login() {
  constexpr const char* kUser = "dbc_scale_narrow";
  std::random_device random;
  const std::string password = "n" + std::to_string(random()) + "x" + std::to_string(random());
  auto admin = open_or_die(mysql_profile(""));
  must_run(admin, std::string("CREATE USER IF NOT EXISTS '") + kUser + "'@'%'");
  must_run(admin, std::string("ALTER USER '") + kUser + "'@'%' IDENTIFIED BY '" + password + "'");
  must_run(admin, std::string("GRANT ALL ON dbc_scale_wide.* TO '") + kUser + "'@'%'");
  ConnectionProfile p = mysql_profile("dbc_scale_wide");
  p.user = kUser;
  p.password = password;
  return p;
}

Target mysql_target() {
  Target t;
  t.label = "MariaDB";
  t.scale = mysql_profile("dbc_scale");
  t.wide = mysql_profile("dbc_scale_wide");
  t.limited = mysql_limited_login;
  t.wide_target_ms = 2000;
  t.setup.prepare = [] {
    auto admin = open_or_die(mysql_profile(""));
    must_run(admin, "CREATE DATABASE IF NOT EXISTS dbc_scale");
    must_run(admin, "CREATE DATABASE IF NOT EXISTS dbc_scale_wide");
  };
  t.setup.tables_sql =
      "SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE()";
  t.setup.big_rows_sql = "SELECT coalesce(max(id), 0) FROM big";
  t.setup.recreate = [](const ConnectionProfile& p) {
    auto admin = open_or_die(mysql_profile(""));
    must_run(admin, "DROP DATABASE IF EXISTS " + p.database);
    must_run(admin, "CREATE DATABASE " + p.database);
    return open_or_die(p);
  };
  t.setup.fill_small = fill_small_tables;
  t.setup.fill_big = [](LiveConnection& conn) {
    must_run(conn, "CREATE TABLE big (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    // In slices, so no one transaction holds twenty million rows of undo.
    for (long from = 1; from <= kBigRows; from += 2'000'000)
      must_run(conn, "INSERT INTO big SELECT seq, seq % 1000 FROM seq_" + std::to_string(from) +
                         "_to_" + std::to_string(from + 1'999'999));
  };
  return t;
}

// --- Measurements -------------------------------------------------------------------------

struct Timing {
  double median_ms = 0;
  double max_ms = 0;
};

Timing summarize(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU time of this thread, where the catalog reads run; with the server's process alongside it,
// the figures stay comparable when other work shares the machine.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The server process that answers this connection (PostgreSQL's backend, MariaDB's one process);
// 0 for SQLite or when it is not on this machine.
pid_t server_pid(const Target& t, LiveConnection& live) {
  if (t.label == "PostgreSQL") return static_cast<pid_t>(scalar(live, "SELECT pg_backend_pid()"));
  if (t.label != "MariaDB") return 0;
  auto file = must_run(live, "SELECT @@pid_file");
  const auto* path = file.rows.empty() ? nullptr : std::get_if<std::string>(&file.rows[0][0]);
  std::ifstream in(path ? *path : std::string());
  pid_t pid = 0;
  return in >> pid ? pid : 0;
}

double server_cpu_ms(pid_t pid) { return pid > 0 ? vorn_test::cpu_seconds(pid) * 1000.0 : 0; }

size_t absent_counts(const Catalog& catalog) {
  size_t absent = 0;
  for (const auto& s : catalog)
    for (const auto& t : s.tables) absent += !t.is_view && !t.row_count;
  return absent;
}

// From sending the UPDATE to its answer, through the real worker.
Timing update_latency(const Target& t, const CountLimits& limits, size_t& absent) {
  DbWorker worker = DbWorker::spawn(limits);
  worker.send({WorkerCommand::Connect{t.scale}});
  auto connected = worker.wait_events();
  if (connected.size() != 1 || !std::holds_alternative<WorkerEvent::Connected>(connected[0].value))
    die(t.label + ": connect failed");
  std::vector<double> ms;
  for (uint64_t id = 1; id <= 5; ++id) {
    const auto start = Clock::now();
    worker.send({WorkerCommand::RunQuery{kUpdate, t.scale.id, id}});
    auto events = worker.wait_events();
    ms.push_back(ms_since(start));
    auto* finished =
        events.size() == 1 ? std::get_if<WorkerEvent::QueryFinished>(&events[0].value) : nullptr;
    if (!finished || !finished->result) die(t.label + ": the UPDATE failed");
    absent = finished->catalog ? absent_counts(*finished->catalog) : SIZE_MAX;
  }
  return summarize(ms);
}

struct WideTiming {
  Timing wall;
  double client_cpu_ms = 0;  // medians
  double server_cpu_ms = 0;
};

WideTiming wide_read(const Target& t, const CountLimits& limits, size_t& absent) {
  auto live = open_or_die(t.wide);
  const pid_t server = server_pid(t, live);
  std::vector<double> ms, client, served;
  for (int i = 0; i < 3; ++i) {
    // A change before each read, as after a user's statement: SQLite may keep the counts of a
    // read only while it can prove nothing changed, and every read here should count.
    must_run(live, kWideTouch);
    const double client_before = thread_cpu_ms(), server_before = server_cpu_ms(server);
    const auto start = Clock::now();
    auto catalog = read_catalog(live, limits);
    ms.push_back(ms_since(start));
    client.push_back(thread_cpu_ms() - client_before);
    served.push_back(server_cpu_ms(server) - server_before);
    if (!catalog) die(t.label + ": catalog read failed: " + catalog.error());
    size_t tables = 0;
    for (const auto& s : *catalog) tables += s.tables.size();
    if (tables != kWideTables) die(t.label + ": the catalog lists " + std::to_string(tables));
    absent = absent_counts(*catalog);
  }
  return {summarize(ms), median(client), median(served)};
}

// Which measurements one run takes: "update", "wide" or both.
struct Parts {
  bool update = true;
  bool wide = true;
};

void measure_update(const Target& t) {
  size_t absent = 0;
  const Timing bounded = update_latency(t, {}, absent);
  std::printf(
      "%s: one-row UPDATE answered in %.0f ms (median of 5, max %.0f; %zu of %d counts "
      "absent); target < 2000 ms\n",
      t.label.c_str(), bounded.median_ms, bounded.max_ms, absent, kSmallTables + 1);
  const Timing unbounded = update_latency(t, kUnbounded, absent);
  std::printf(
      "%s:   every table counted without limit (as before): %.0f ms (max %.0f; %zu "
      "absent)\n",
      t.label.c_str(), unbounded.median_ms, unbounded.max_ms, absent);
  std::fflush(stdout);
}

void print_cpu(const WideTiming& w) {
  std::printf("; CPU %.0f ms here", w.client_cpu_ms);
  if (w.server_cpu_ms > 0) std::printf(", %.0f ms in the server", w.server_cpu_ms);
  std::printf(")\n");
}

// Connecting and the first read, as the worker does on Connect: SQLite parses the schema of all
// 10,000 tables on the connection's first statement.
void measure_first_read(const Target& t) {
  std::vector<double> ms, cpu;
  size_t absent = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const double cpu_before = thread_cpu_ms();
    auto live = open_or_die(t.wide);
    auto catalog = read_catalog(live, {});
    ms.push_back(ms_since(start));
    cpu.push_back(thread_cpu_ms() - cpu_before);
    if (!catalog) die(t.label + ": catalog read failed: " + catalog.error());
    absent = absent_counts(*catalog);
  }
  const Timing first = summarize(ms);
  std::printf(
      "%s:   connecting and the first read: %.0f ms (median of 3, max %.0f; %zu absent; CPU %.0f "
      "ms here)\n",
      t.label.c_str(), first.median_ms, first.max_ms, absent, median(cpu));
}

void measure_wide(const Target& t) {
  size_t absent = 0;
  const WideTiming wide = wide_read(t, {}, absent);
  std::printf(
      "%s: catalog read of 10,000 tables %.0f ms (median of 3, max %.0f; %zu counts "
      "absent; target < %.0f ms",
      t.label.c_str(), wide.wall.median_ms, wide.wall.max_ms, absent, t.wide_target_ms);
  print_cpu(wide);
  const WideTiming all = wide_read(t, kUnbounded, absent);
  std::printf("%s:   counted without limit: %.0f ms (max %.0f", t.label.c_str(), all.wall.median_ms,
              all.wall.max_ms);
  print_cpu(all);
  const WideTiming structure = wide_read(t, kNoCounts, absent);
  std::printf("%s:   structure alone (no counts): %.0f ms (max %.0f", t.label.c_str(),
              structure.wall.median_ms, structure.wall.max_ms);
  print_cpu(structure);
  measure_first_read(t);
  if (auto limited = t.limited ? t.limited() : std::nullopt) {
    Target narrow = t;
    narrow.wide = *limited;
    const WideTiming through = wide_read(narrow, {}, absent);
    std::printf(
        "%s:   through a login without server-wide privileges: %.0f ms (max %.0f; %zu absent",
        t.label.c_str(), through.wall.median_ms, through.wall.max_ms, absent);
    print_cpu(through);
    const WideTiming bare = wide_read(narrow, kNoCounts, absent);
    std::printf("%s:     its structure alone (no counts): %.0f ms (max %.0f", t.label.c_str(),
                bare.wall.median_ms, bare.wall.max_ms);
    print_cpu(bare);
  }
  std::fflush(stdout);
}

void measure(const Target& t, const Parts& parts) {
  ensure_data(t);
  if (parts.update) measure_update(t);
  if (parts.wide) measure_wide(t);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> engines(argv + 1, argv + argc);
  Parts parts;
  if (!engines.empty() && engines.front().starts_with("--only=")) {
    const std::string only = engines.front().substr(7);
    if (only != "update" && only != "wide") die("--only takes update or wide");
    parts = {only == "update", only == "wide"};
    engines.erase(engines.begin());
  }
  if (engines.empty()) engines = {"sqlite", "pg", "mysql"};
  const std::string dir =
      (env("DBC_BENCH_DIR").empty() ? std::string("/var/tmp/dbc-bench") : env("DBC_BENCH_DIR")) +
      "/sqlite";
  for (const auto& engine : engines) {
    if (engine == "sqlite") {
      measure(sqlite_target(dir), parts);
    } else if (engine == "pg") {
      if (env("DBC_PG_HOST").empty())
        std::fprintf(stderr, "pg: DBC_PG_HOST is not set (source bench/servers.sh); skipped\n");
      else
        measure(pg_target(), parts);
    } else if (engine == "mysql") {
      if (env("DBC_MYSQL_HOST").empty())
        std::fprintf(stderr,
                     "mysql: DBC_MYSQL_HOST is not set (source bench/servers.sh); skipped\n");
      else
        measure(mysql_target(), parts);
    } else {
      die("unknown engine " + engine + " (sqlite, pg or mysql)");
    }
  }
  return 0;
}
