// Runs the MySQL engine against the throwaway MariaDB server that scripts/test
// starts; its address comes from DBC_MYSQL_* variables.
#include "engines/engine_mysql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "mariadb_server.h"

namespace db_client {
namespace {

using namespace std::chrono_literals;

// Returns the variable's text, or an empty string when it is unset, so callers test for "not
// configured" with empty() and treat a variable set to nothing the same way.
std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// Every test works in a database of its own so test cases can run in
// parallel against the one server.
class MysqlEngineTest : public ::testing::Test {
 protected:
  // Skips unless the host is set. Otherwise it builds a profile without a database, derives a
  // per-test database name, and opens admin_ on that profile. It then drops and recreates the
  // database, and only then opens conn_ on a copy that names it, because conn_ can only select a
  // database that already exists.
  void SetUp() override {
    if (env("DBC_MYSQL_HOST").empty()) {
      GTEST_SKIP() << "DBC_MYSQL_HOST is not set; scripts/test starts a "
                      "MariaDB server and sets "
                      "DBC_MYSQL_HOST, DBC_MYSQL_PORT, DBC_MYSQL_USER, "
                      "DBC_MYSQL_PASSWORD";
    }
    server_.engine = EngineKind::MySQL;
    server_.name = "test server";
    server_.host = env("DBC_MYSQL_HOST");
    // The port variable must hold a decimal number whenever the host is set, because std::stoi
    // throws on empty or non-numeric text.
    server_.port = static_cast<uint16_t>(std::stoi(env("DBC_MYSQL_PORT")));
    server_.user = env("DBC_MYSQL_USER");
    server_.password = env("DBC_MYSQL_PASSWORD");

    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For the test ServerErrorTextIsReturned this gives "dbc_t_ServerErrorTextIsReturned", which
    // the transform below turns into "dbc_t_servererrortextisreturned". Test names differ within
    // the fixture, so each test gets its own database.
    db_ = std::string("dbc_t_") + info->name();
    // The lambda takes unsigned char so std::isalnum never sees a negative value. Every other
    // character becomes '_', which is why db_ can be spliced into SQL without quoting.
    std::transform(db_.begin(), db_.end(), db_.begin(), [](unsigned char c) {
      return std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
    });
    // The admin session has no current database, because db_ is dropped and recreated through it.
    // It also stays open after conn_ so that TearDown can drop the database.
    auto admin = MysqlConnection::open(server_);
    ASSERT_TRUE(admin) << "the test server is set but unreachable: " << admin.error();
    admin_ = std::move(*admin);
    // Dropping first clears a database left behind by a run that ended before its TearDown.
    exec(*admin_, "DROP DATABASE IF EXISTS " + db_);
    exec(*admin_, "CREATE DATABASE " + db_);
    profile_ = server_;
    profile_.database = db_;
    auto conn = MysqlConnection::open(profile_);
    ASSERT_TRUE(conn) << conn.error();
    conn_ = std::move(*conn);
  }

  // conn_ is closed before the drop so its session no longer uses the database. admin_ is null
  // when SetUp skipped or failed before opening it, and the drop's result is ignored.
  void TearDown() override {
    conn_.reset();
    if (admin_) (void)admin_->run("DROP DATABASE IF EXISTS " + db_);
  }

  // On failure this records a non-fatal failure naming the statement and returns an empty
  // QueryResult, so the test keeps going and later expectations fail on the missing rows. It is
  // static so it can run on admin_ as well as conn_.
  static QueryResult exec(MysqlConnection &conn, const std::string &sql) {
    auto r = conn.run(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
    return r ? *r : QueryResult{};
  }
  QueryResult exec(const std::string &sql) { return exec(*conn_, sql); }

  // Searches the first schema only and returns nullptr when no table has that name. catalog.at(0)
  // throws if the catalog holds no schema.
  const CatalogTable *find_table(const Catalog &catalog, std::string_view name) {
    for (const auto &t : catalog.at(0).tables) {
      if (t.name == name) return &t;
    }
    return nullptr;
  }

  // Has no database so that admin_ and the no-database test can connect before db_ exists.
  // profile_ is this profile plus db_.
  ConnectionProfile server_;  // no database
  ConnectionProfile profile_;
  std::string db_;
  std::unique_ptr<MysqlConnection> admin_;
  std::unique_ptr<MysqlConnection> conn_;
};

TEST_F(MysqlEngineTest, NoCurrentDatabaseGivesOneEmptySchemaNamedMysql) {
  auto conn = MysqlConnection::open(server_);
  ASSERT_TRUE(conn) << conn.error();
  auto catalog = (*conn)->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 1u);
  EXPECT_EQ((*catalog)[0].name, "mysql");
  EXPECT_TRUE((*catalog)[0].tables.empty());
}

// The leading spaces and trailing newline check that surrounding whitespace does not stop the
// INSERT from running. Three VALUES tuples give rows_affected 3, and the catalog count matches
// exactly.
TEST_F(MysqlEngineTest, InsertReportsChangeCountAndCatalogSeesRows) {
  auto created = exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
  EXPECT_FALSE(created.returns_rows);
  auto inserted = exec("  INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')\n");
  EXPECT_EQ(inserted.rows_affected, 3u);
  EXPECT_FALSE(inserted.returns_rows);
  EXPECT_TRUE(inserted.columns.empty());
  EXPECT_TRUE(inserted.rows.empty());

  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 1u);
  EXPECT_EQ((*catalog)[0].name, db_);
  const CatalogTable *t = find_table(*catalog, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->row_count, 3u);
}

TEST_F(MysqlEngineTest, EmptyAndWhitespaceStatementsSendNothing) {
  // The third string holds a no-break space and an em space, so whitespace beyond ASCII also
  // counts as empty. Each result must equal a default QueryResult.
  for (std::string sql : {"", "  \n\t", "\u00a0\u2003 "}) {
    auto r = conn_->run(sql);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, QueryResult{}) << "for '" << sql << "'";
  }
}

// A misspelled keyword gets the server's own syntax error text. The last line shows the session
// still runs statements after an error.
TEST_F(MysqlEngineTest, ServerErrorTextIsReturned) {
  auto r = conn_->run("SELEC 1");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("SQL syntax"), std::string::npos) << r.error();
  EXPECT_EQ(exec("SELECT 1").rows.size(), 1u);  // still usable
}

TEST_F(MysqlEngineTest, ServerCannotReadLocalFiles) {
  exec("CREATE TABLE li (s TEXT)");
  // LOCAL INFILE asks the client to send a file from its own disk. The statement must fail, and
  // the zero count at 511 shows no row of the file arrived.
  auto r = conn_->run("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE li");
  EXPECT_FALSE(r) << "a local file was sent to the server";
  EXPECT_EQ(exec("SELECT COUNT(*) FROM li").rows.at(0).at(0), CellValue(int64_t{0}));
}

// Rows are ordered by big DESC, so the row holding INT64 max comes first. BIGINT UNSIGNED max
// exceeds int64_t and comes back as text. DECIMAL(12,3) comes back as the text "12.500", and YEAR
// comes back as an integer. The valid UTF-8 bytes in VARBINARY come back as a string, while
// X'FF00' becomes BytesCell{2}, matching its two bytes.
TEST_F(MysqlEngineTest, ValuesConvertByColumnType) {
  exec(
      "CREATE TABLE v (big BIGINT, ubig BIGINT UNSIGNED, dec_ DECIMAL(12,3), "
      "dbl DOUBLE, "
      "flt FLOAT, tiny TINYINT, yr YEAR, vb VARBINARY(16), d DATE, txt TEXT, "
      "n INT)");
  exec(
      "INSERT INTO v VALUES (9223372036854775807, 18446744073709551615, 12.5, "
      "2.5, 0.5, -128, "
      "2024, 'h\xc3\xa9llo', '2024-02-29', REPEAT('x', 16385), NULL),"
      "(-9223372036854775808, 0, -0.001, -1e300, -3, 127, 1901, X'FF00', "
      "'1000-01-01', '', 1)");
  auto r = exec("SELECT * FROM v ORDER BY big DESC");
  ASSERT_TRUE(r.returns_rows);
  EXPECT_FALSE(r.truncated);
  EXPECT_FALSE(r.rows_affected.has_value());
  EXPECT_EQ(r.columns, (std::vector<std::string>{"big", "ubig", "dec_", "dbl", "flt", "tiny", "yr",
                                                 "vb", "d", "txt", "n"}));
  ASSERT_EQ(r.rows.size(), 2u);
  // The 16385-character TEXT value comes back as its first 16384 characters plus an ellipsis and "
  // [truncated]". r.truncated stays false because that flag concerns rows, not cells.
  const std::string capped = std::string(16384, 'x') + "\u2026 [truncated]";
  std::vector<CellValue> first = {int64_t{9223372036854775807},
                                  std::string("18446744073709551615"),
                                  std::string("12.500"),
                                  2.5,
                                  0.5,
                                  int64_t{-128},
                                  int64_t{2024},
                                  std::string("h\xc3\xa9llo"),
                                  std::string("2024-02-29"),
                                  capped,
                                  NullCell{}};
  // FLOAT -3 arrives as the double -3.0, and the literal -9223372036854775808 as INT64_MIN.
  std::vector<CellValue> second = {INT64_MIN,     int64_t{0},   std::string("-0.001"),
                                   -1e300,        -3.0,         int64_t{127},
                                   int64_t{1901}, BytesCell{2}, std::string("1000-01-01"),
                                   std::string(), int64_t{1}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(r.rows[0][i], first[i])
        << "row 0, column " << r.columns[i] << ": " << render_cell(r.rows[0][i]);
    EXPECT_EQ(r.rows[1][i], second[i])
        << "row 1, column " << r.columns[i] << ": " << render_cell(r.rows[1][i]);
  }
}

// Types come from each result column. 1.5e0 is a double and converts to one, while 1.5 is an exact
// decimal and stays the text "1.5", like the DECIMAL column at 514.
TEST_F(MysqlEngineTest, ExpressionTypesFollowTheResultMetadata) {
  // Computed columns carry their own type codes: an integer expression
  // beyond the signed range and a string that looks like a number.
  auto r = exec(
      "SELECT 18446744073709551615 AS u, '42' AS s, 1.5e0 AS f, 1.5 "
      "AS d, NULL AS n");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], CellValue(std::string("18446744073709551615")));
  EXPECT_EQ(r.rows[0][1], CellValue(std::string("42")));
  EXPECT_EQ(r.rows[0][2], CellValue(1.5));
  EXPECT_EQ(r.rows[0][3], CellValue(std::string("1.5")));
  EXPECT_EQ(r.rows[0][4], CellValue(NullCell{}));
}

// Tables come back in name order: child, middle, parent. An empty table has a count of 0, while a
// view has no count at all. The AUTO_INCREMENT column has no default, and a string default keeps
// its quotes, as in "'x'".
TEST_F(MysqlEngineTest, CatalogListsTablesViewsKeysAndIndexes) {
  exec(
      "CREATE TABLE parent (id INT UNSIGNED NOT NULL AUTO_INCREMENT, code "
      "VARCHAR(255) NOT NULL "
      "DEFAULT 'x', PRIMARY KEY (id), UNIQUE KEY code_u (code))");
  exec(
      "CREATE TABLE child (a INT NOT NULL, b INT NOT NULL, parent_id INT "
      "UNSIGNED, note TEXT, "
      "PRIMARY KEY (a, b), KEY pair (b, a), "
      "CONSTRAINT fk FOREIGN KEY (parent_id) REFERENCES parent (id))");
  exec("CREATE VIEW middle AS SELECT id FROM parent");
  exec("INSERT INTO parent (code) VALUES ('p1'), ('p2')");

  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 1u);
  const auto &tables = (*catalog)[0].tables;
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].name, "child");
  EXPECT_EQ(tables[1].name, "middle");
  EXPECT_EQ(tables[2].name, "parent");

  const CatalogTable &child = tables[0];
  EXPECT_FALSE(child.is_view);
  EXPECT_EQ(child.row_count, 0u);
  ASSERT_EQ(child.columns.size(), 4u);
  EXPECT_EQ(child.columns[0].name, "a");
  EXPECT_TRUE(child.columns[0].primary_key);
  EXPECT_TRUE(child.columns[0].not_null);
  EXPECT_EQ(child.columns[2].data_type, "int(10) unsigned");
  EXPECT_EQ(child.columns[2].kind, ColumnKind::Integer);
  EXPECT_FALSE(child.columns[2].not_null);
  EXPECT_EQ(child.columns[3].kind, ColumnKind::Text);
  // Each entry reads as local column, referenced table, referenced column.
  EXPECT_EQ(child.foreign_keys, (std::vector<ForeignKeyInfo>{{"parent_id", "parent", "id"}}));
  // Each index once, columns in index order, indexes in the server's name
  // order; the key behind the foreign key is listed too.
  std::vector<IndexInfo> want = {
      {"fk", false, {"parent_id"}}, {"pair", false, {"b", "a"}}, {"PRIMARY", true, {"a", "b"}}};
  EXPECT_EQ(child.indexes, want);

  const CatalogTable &view = tables[1];
  EXPECT_TRUE(view.is_view);
  EXPECT_FALSE(view.row_count.has_value());
  ASSERT_EQ(view.columns.size(), 1u);
  EXPECT_TRUE(view.indexes.empty());

  const CatalogTable &parent = tables[2];
  EXPECT_EQ(parent.row_count, 2u);
  ASSERT_EQ(parent.columns.size(), 2u);
  EXPECT_EQ(parent.columns[0].default_value, std::nullopt);
  EXPECT_EQ(parent.columns[1].data_type, "varchar(255)");
  EXPECT_EQ(parent.columns[1].default_value, "'x'");
  EXPECT_EQ(parent.indexes,
            (std::vector<IndexInfo>{{"code_u", true, {"code"}}, {"PRIMARY", true, {"id"}}}));
}

// Foreign keys come from InnoDB's dictionary when the login may read it and from
// information_schema otherwise, and when a table name is stored encoded; all give the same keys.
TEST_F(MysqlEngineTest, ForeignKeysAreTheSameWhicheverWayTheyAreRead) {
  // Cleanup is declared before any assertion so that its destructor drops the user and the extra
  // database even when an ASSERT leaves the test early. For this test the user is
  // 'dbc_t_foreignkeysare_np'@'%'.
  const std::string other = db_ + "_far", user = "'" + db_.substr(0, 20) + "_np'@'%'";
  struct Cleanup {  // also after a failed assertion
    MysqlConnection &admin;
    std::string other, user;
    ~Cleanup() {
      (void)admin.run("DROP USER IF EXISTS " + user);
      (void)admin.run("DROP DATABASE IF EXISTS " + other);
    }
  } cleanup{*admin_, other, user};
  // Dropping first clears a user left by an earlier run, so the CREATE USER at 649 does not fail.
  exec(*admin_, "DROP USER IF EXISTS " + user);
  exec(*admin_, "CREATE DATABASE IF NOT EXISTS " + other);
  exec(*admin_, "CREATE TABLE " + other + ".remote (id INT PRIMARY KEY)");
  // The UNIQUE KEY (k, id) gives parent an index led by k, which c2's reference to parent (k, id)
  // needs.
  exec("CREATE TABLE parent (id INT PRIMARY KEY, k INT, UNIQUE KEY (k, id))");
  exec(
      "CREATE TABLE child (id INT PRIMARY KEY, pid INT, pk INT, "
      "CONSTRAINT c1 FOREIGN KEY (pid) REFERENCES parent (id), "
      "CONSTRAINT c2 FOREIGN KEY (pk, pid) REFERENCES parent (k, id))");
  // The reference crosses into another database, yet the expected key at 674 names only the table
  // "remote".
  exec("CREATE TABLE far (rid INT, FOREIGN KEY (rid) REFERENCES " + other + ".remote (id))");
  const std::string password = "p" + std::to_string(std::random_device{}()) + "x";
  exec(*admin_, "CREATE USER " + user + " IDENTIFIED BY '" + password + "'");
  // Privileges cover only db_, which is why the limited login cannot read innodb_sys_foreign, as
  // 657 and 658 confirm.
  exec(*admin_, "GRANT ALL ON " + db_ + ".* TO " + user);
  ConnectionProfile limited = profile_;
  limited.user = db_.substr(0, 20) + "_np";
  limited.password = password;
  auto narrow = MysqlConnection::open(limited);
  ASSERT_TRUE(narrow) << narrow.error();
  const std::string dictionary = "SELECT COUNT(*) FROM information_schema.innodb_sys_foreign";
  ASSERT_TRUE(conn_->run(dictionary)) << "the test login reads InnoDB's dictionary";
  ASSERT_FALSE((*narrow)->run(dictionary)) << "the limited login does not";

  using Keys = std::vector<ForeignKeyInfo>;
  // Each column pair of a key is its own entry. c1 gives (pid, id), and c2 gives (pk, k) then
  // (pid, id), so pid appears twice.
  const Keys child_keys = {{"pid", "parent", "id"}, {"pk", "parent", "k"}, {"pid", "parent", "id"}};
  // The first pass adds nothing. The second adds `odd-child`, whose hyphen makes its stored name
  // encoded. Each pass is read by both logins, and every result must match.
  for (const char *odd :
       {"", "CREATE TABLE `odd-child` (x INT, FOREIGN KEY (x) REFERENCES parent (id))"}) {
    if (*odd != '\0') exec(odd);
    for (MysqlConnection *conn : {conn_.get(), narrow->get()}) {
      SCOPED_TRACE(std::string(conn == conn_.get() ? "full login" : "limited login") + " " + odd);
      auto catalog = conn->read_catalog();
      ASSERT_TRUE(catalog) << catalog.error();
      // A missing table yields the sentinel key {"missing", "", ""}, so the comparison fails
      // visibly instead of dereferencing a null pointer.
      auto keys_of = [&](std::string_view name) {
        const CatalogTable *t = find_table(*catalog, name);
        return t ? t->foreign_keys : Keys{{"missing", "", ""}};
      };
      EXPECT_EQ(keys_of("child"), child_keys);
      EXPECT_EQ(keys_of("far"), (Keys{{"rid", "remote", "id"}}));
      EXPECT_EQ(keys_of("parent"), Keys{});
      if (*odd != '\0') {
        EXPECT_EQ(keys_of("odd-child"), (Keys{{"x", "parent", "id"}}));
      }
    }
  }
  // Closes the limited session before Cleanup drops its user.
  narrow->reset();
}

TEST_F(MysqlEngineTest, TableNameWithBacktickIsBrowsedAndCounted) {
  // Inside a quoted identifier a backtick is written twice. The catalog reports the name with a
  // single backtick, "we`ird", and still counts its two rows.
  exec("CREATE TABLE `we``ird` (x INT)");
  exec("INSERT INTO `we``ird` VALUES (7), (8)");
  auto catalog = conn_->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  const CatalogTable *t = find_table(*catalog, "we`ird");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->row_count, 2u);
  auto page = exec("SELECT * FROM `" + db_ + "`.`we``ird` LIMIT 100 OFFSET 1");
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0][0], CellValue(int64_t{8}));
}

// The %d in the format takes the row count, and 200 bytes hold the formatted statement. 1000 rows
// fit exactly without truncation. 5000 rows give ROW_CAP rows with truncated set, and the last
// kept value is 1000, so the first rows are the ones kept.
TEST_F(MysqlEngineTest, RowsAreCappedAndTheConnectionStaysUsable) {
  const char *numbers =
      "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + "
      "1 FROM s WHERE n < %d) "
      "SELECT n FROM s";
  auto select_n = [&](int n) {
    char sql[200];
    std::snprintf(sql, sizeof sql, numbers, n);
    return exec(sql);
  };
  auto full = select_n(1000);
  EXPECT_EQ(full.rows.size(), 1000u);
  EXPECT_FALSE(full.truncated);

  auto over = select_n(5000);
  EXPECT_EQ(over.rows.size(), ROW_CAP);
  EXPECT_TRUE(over.truncated);
  EXPECT_EQ(over.rows.back()[0], CellValue(int64_t{1000}));

  // A SELECT matching nothing still reports returns_rows and its column names, and it has no
  // rows_affected.
  auto none = exec("SELECT 1 AS one FROM DUAL WHERE 1 = 0");
  EXPECT_TRUE(none.returns_rows);
  EXPECT_EQ(none.columns, std::vector<std::string>{"one"});
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.rows_affected.has_value());
}

// Each procedure returns more than one result. Only the first is kept, and the statement run after
// each CALL shows the remaining results did not leave the connection unusable.
TEST_F(MysqlEngineTest, OnlyTheFirstResultSetIsKept) {
  exec(
      "CREATE PROCEDURE two_sets() BEGIN "
      "SELECT 1 AS first_set; "
      "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n "
      "< 2000) "
      "SELECT n FROM s; END");
  exec(
      "CREATE PROCEDURE big_then_more() BEGIN "
      "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n "
      "< 1500) "
      "SELECT n FROM s; SELECT 2; END");
  exec("CREATE PROCEDURE change_then_rows() BEGIN DO 1; SELECT 3; END");
  auto r = exec("CALL two_sets()");
  EXPECT_EQ(r.columns, std::vector<std::string>{"first_set"});
  EXPECT_EQ(r.rows, (std::vector<std::vector<CellValue>>{{int64_t{1}}}));
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(exec("SELECT 'next'").rows.at(0).at(0), CellValue(std::string("next")));

  // The first set of 1500 rows is capped at ROW_CAP, and the later SELECT 2 is dropped.
  auto big = exec("CALL big_then_more()");
  EXPECT_EQ(big.rows.size(), ROW_CAP);
  EXPECT_TRUE(big.truncated);
  EXPECT_EQ(exec("SELECT 'after'").rows.at(0).at(0), CellValue(std::string("after")));

  // DO 1 yields no result set, so SELECT 3 is the first set and returns_rows is true.
  auto third = exec("CALL change_then_rows()");
  EXPECT_TRUE(third.returns_rows);
  EXPECT_EQ(exec("SELECT 4").rows.at(0).at(0), CellValue(int64_t{4}));
}

TEST_F(MysqlEngineTest, CancelInterruptsTheRunningStatement) {
  // The session id lets admin_ find this statement in the process list.
  auto id = exec("SELECT CONNECTION_ID()");
  ASSERT_EQ(id.rows.size(), 1u);
  const int64_t victim = std::get<int64_t>(id.rows[0][0]);
  MysqlCancel handle = conn_->cancel_handle();

  // Cancel only once the server shows the statement running, so the kill
  // cannot land before it starts.
  std::atomic<bool> sent{false};
  // Polls up to 200 times at 20 ms intervals, about four seconds in all. It stops once the cancel
  // has gone out.
  std::thread canceller([&] {
    for (int i = 0; i < 200 && !sent; ++i) {
      auto running = admin_->run("SELECT COUNT(*) FROM information_schema.processlist WHERE id = " +
                                 std::to_string(victim) + " AND info LIKE 'SELECT SLEEP%'");
      if (running && !running->rows.empty() && running->rows[0][0] == CellValue(int64_t{1})) {
        handle.cancel();
        sent = true;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
  });
  auto start = std::chrono::steady_clock::now();
  auto r = conn_->run("SELECT SLEEP(30)");
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  ASSERT_TRUE(sent);
  ASSERT_FALSE(r) << "the statement was not interrupted";
  EXPECT_NE(r.error().find("interrupted"), std::string::npos) << r.error();
  // 20 s is well below SLEEP(30), so passing this bound requires the interruption. The last line
  // shows the session still works.
  EXPECT_LT(took, 20s);
  EXPECT_EQ(exec("SELECT 5").rows.at(0).at(0), CellValue(int64_t{5}));
}

TEST_F(MysqlEngineTest, CancelWhenIdleLeavesTheConnectionAlone) {
  // The 300 ms wait gives any stray kill time to land before the check that the session still runs
  // statements.
  conn_->cancel_handle().cancel();
  MysqlCancel{}.cancel();  // a handle of no connection does nothing
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(exec("SELECT 6").rows.at(0).at(0), CellValue(int64_t{6}));
}

TEST_F(MysqlEngineTest, WrongPasswordGivesTheServerMessage) {
  ConnectionProfile bad = profile_;
  bad.password = "not the password";
  auto conn = MysqlConnection::open(bad);
  ASSERT_FALSE(conn);
  EXPECT_NE(conn.error().find("Access denied for user '" + bad.user + "'"), std::string::npos)
      << conn.error();
}

TEST_F(MysqlEngineTest, LocalhostConnectsOverTcp) {
  // A Unix socket connection would show up as user@localhost.
  ConnectionProfile local = profile_;
  local.host = "localhost";
  auto conn = MysqlConnection::open(local);
  ASSERT_TRUE(conn) << conn.error();
  auto r = (*conn)->run("SELECT USER()");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->rows.size(), 1u);
  EXPECT_EQ(render_cell(r->rows[0][0]).find("@localhost"), std::string::npos)
      << render_cell(r->rows[0][0]);
}

TEST_F(MysqlEngineTest, UnreachableServerFailsWithText) {
  ConnectionProfile bad = profile_;
  // Port 1 makes the open fail, and the error text must not be empty.
  bad.port = 1;  // nothing listens there
  auto conn = MysqlConnection::open(bad);
  ASSERT_FALSE(conn);
  EXPECT_FALSE(conn.error().empty());
}

// A server of this test's own, so it can be restarted without disturbing the tests that share
// the main one.
ConnectionProfile private_profile(const vorn_test::MariadbServer &server) {
  // Uses root with no password and no database, on the private server's own port.
  ConnectionProfile p;
  p.engine = EngineKind::MySQL;
  p.host = "127.0.0.1";
  p.port = server.port();
  p.user = "root";
  return p;
}

TEST(MysqlEngineRestartTest, PlainServerRestartedUnderALiveConnection) {
  // The main server's host variable is used as the sign that MariaDB is installed and a private
  // server can be started.
  if (env("DBC_MYSQL_HOST").empty()) {
    GTEST_SKIP() << "DBC_MYSQL_HOST is not set; scripts/test installs and starts MariaDB";
  }
  vorn_test::MariadbServer server;
  ASSERT_TRUE(server.start()) << "private server did not start";
  auto conn = MysqlConnection::open(private_profile(server));
  ASSERT_TRUE(conn) << conn.error();
  // This server offers no TLS: the connection falls back to plain.
  auto cipher = (*conn)->run("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  ASSERT_TRUE(cipher) << cipher.error();
  ASSERT_EQ(cipher->rows.size(), 1u);
  EXPECT_EQ(cipher->rows[0][1], CellValue(std::string()));

  // After the restart the old session fails, fails again on a second attempt, and read_catalog
  // fails too, while a fresh connection works.
  server.stop();
  ASSERT_TRUE(server.start()) << "private server did not restart";
  auto lost = (*conn)->run("SELECT 1");
  ASSERT_FALSE(lost) << "a statement on the old connection succeeded";
  EXPECT_FALSE(lost.error().empty());
  EXPECT_FALSE((*conn)->run("SELECT 1")) << "the engine must not reconnect by itself";
  EXPECT_FALSE((*conn)->read_catalog());

  auto fresh = MysqlConnection::open(private_profile(server));
  ASSERT_TRUE(fresh) << fresh.error();
  auto r = (*fresh)->run("SELECT 8");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->rows.at(0).at(0), CellValue(int64_t{8}));
}

TEST_F(MysqlEngineTest, UsesTlsWhenTheServerOffersIt) {
  // Skips unless the main server was started with TLS. An empty Ssl_cipher value means no
  // encryption.
  if (env("DBC_MYSQL_TLS") != "1") GTEST_SKIP() << "the test server was started without TLS";
  auto r = exec("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_NE(r.rows[0][1], CellValue(std::string())) << "the connection is not encrypted";
}

// Access denied without a password sent asks for one; with a password sent, it was refused; an
// account without a password never asks.
TEST_F(MysqlEngineTest, LoginFailuresTellAMissingPasswordFromARefusedOne) {
  ConnectionProfile missing = profile_;
  missing.password.clear();
  ConnectionProfile wrong = profile_;
  wrong.password = "not-the-password";
  // connect, unlike open, returns a structured error whose password field tells a missing password
  // from a refused one. An unreachable server gives PasswordNeed::None.
  auto refused = MysqlConnection::connect(missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().password, PasswordNeed::Missing) << refused.error().message;
  refused = MysqlConnection::connect(wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().password, PasswordNeed::Rejected) << refused.error().message;

  // substr(6, 16) drops the "dbc_t_" prefix and keeps 16 characters. For this test that gives
  // "dbc_open_loginfailurestel".
  const std::string open_user = "dbc_open_" + db_.substr(6, 16);
  exec(*admin_, "DROP USER IF EXISTS '" + open_user + "'@'%'");
  exec(*admin_, "CREATE USER '" + open_user + "'@'%'");
  ConnectionProfile open = profile_;
  open.user = open_user;
  open.password.clear();
  open.database.clear();
  auto conn = MysqlConnection::connect(open);
  EXPECT_TRUE(conn) << (conn ? "" : conn.error().message);
  ConnectionProfile unreachable = profile_;
  unreachable.port = 1;  // nothing listens there
  refused = MysqlConnection::connect(unreachable);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().password, PasswordNeed::None) << refused.error().message;
  exec(*admin_, "DROP USER IF EXISTS '" + open_user + "'@'%'");
}

}  // namespace
}  // namespace db_client
