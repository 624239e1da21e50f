// The PostgreSQL engine against the real server that scripts/test starts
// (address in DBC_PG_*). Without those variables every test skips; with them
// an unreachable server fails the tests.
#include "engines/engine_pg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engines/pg_types.h"

namespace db_client {
namespace {

// Gives an empty string when the variable is unset, so callers test absence with empty(); a
// variable set to an empty value counts as unset.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Renders a cell as display text, for failure messages and for tests that check the length or ends
// of the rendered text.
std::string cell_text(const CellValue& cell) { return render_cell(cell); }

// Each test gets its own session in conn_, built from the DBC_PG_* variables. The helpers record
// gtest failures instead of aborting, so one bad statement still lets the test's later checks run.
class PgEngineTest : public ::testing::Test {
 protected:
  // The skip comes before any parsing. Once DBC_PG_HOST is set, DBC_PG_PORT must be set as well,
  // because std::stoi throws on an empty string.
  void SetUp() override {
    if (env("DBC_PG_HOST").empty())
      GTEST_SKIP() << "DBC_PG_HOST is not set; scripts/test starts a PostgreSQL server for these";
    profile_.name = "pg test";
    profile_.engine = EngineKind::PostgreSQL;
    profile_.host = env("DBC_PG_HOST");
    profile_.port = static_cast<uint16_t>(std::stoi(env("DBC_PG_PORT")));
    profile_.user = env("DBC_PG_USER");
    profile_.password = env("DBC_PG_PASSWORD");
    profile_.database = env("DBC_PG_DATABASE");
    // connect has already recorded the open error with EXPECT. The ASSERT here only stops the test
    // body from running against a null session.
    conn_ = connect(profile_);
    ASSERT_TRUE(conn_) << "the server at DBC_PG_HOST:DBC_PG_PORT does not answer";
  }

  // Static so that tests can open variant profiles (another database, a scratch port) as well as
  // the fixture's own. On failure the error text goes into the test log and nullptr is returned,
  // so the caller must check it.
  static std::unique_ptr<PgConnection> connect(const ConnectionProfile& profile) {
    auto conn = PgConnection::open(profile);
    EXPECT_TRUE(conn) << conn.error();
    return conn ? std::move(*conn) : nullptr;
  }

  // A null conn means the fixture session. On failure it returns an empty QueryResult, so checks
  // on its rows or columns fail instead of reading a missing value.
  QueryResult run_ok(std::string_view sql, PgConnection* conn = nullptr) {
    auto result = (conn ? conn : conn_.get())->run(sql);
    EXPECT_TRUE(result) << sql << ": " << result.error();
    return result ? *result : QueryResult{};
  }

  // Expects the statement to fail and returns the server or engine message. If it succeeds, the
  // failure is recorded and "" is returned, so a following starts_with or find check fails too.
  std::string run_error(std::string_view sql) {
    auto result = conn_->run(sql);
    EXPECT_FALSE(result) << sql;
    return result ? "" : result.error();
  }

  // The single cell of a one-row, one-column statement.
  CellValue scalar(std::string_view sql) {
    // If the shape is wrong, the failure is recorded and NullCell is returned, so the caller's
    // comparison fails as well.
    auto result = run_ok(sql);
    if (result.rows.size() != 1 || result.rows[0].size() != 1) {
      ADD_FAILURE() << sql << " gave " << result.rows.size() << " rows";
      return NullCell{};
    }
    return result.rows[0][0];
  }

  // A database of its own for a test that inspects the catalog, so tests
  // running in parallel never see each other's tables.
  std::unique_ptr<PgConnection> fresh_database(const std::string& name) {
    // FORCE ends any sessions left on a database of this name by an earlier aborted run. The name
    // is pasted into the SQL unquoted, so it must be a plain lowercase identifier.
    run_ok("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    run_ok("CREATE DATABASE " + name);
    // The copy differs from the fixture profile only in its database, so host, port, credentials
    // and TLS stay the same.
    ConnectionProfile profile = profile_;
    profile.database = name;
    return connect(profile);
  }

  // Kept after SetUp so that tests can derive wrong-password, other-port and other-database
  // profiles from it.
  ConnectionProfile profile_;
  std::unique_ptr<PgConnection> conn_;
};

// pg_temp objects belong to this session alone and disappear when it closes. Tests running in
// parallel therefore never collide on the type names, and nothing needs cleaning up.
TEST_F(PgEngineTest, ConvertsEveryScalarType) {
  run_ok("CREATE TYPE pg_temp.mood AS ENUM ('happy', 'sad')");
  run_ok("CREATE DOMAIN pg_temp.positive AS int4 CHECK (VALUE > 0)");
  // Every expression goes into one SELECT, so each case is one column of a single row. Integers of
  // any width come back as int64, and booleans, numerics, dates and times come back as text.
  // float4 is widened to double, which is why 0.1::float4 is compared with double{0.1f} and not
  // 0.1. Types with no converter, such as interval, inet, oid, timetz and enums, become "<name:
  // binary value>".
  struct Case {
    std::string expr;
    CellValue cell;
  } cases[] = {
      {"true", std::string("true")},
      {"false", std::string("false")},
      {"7::int2", int64_t{7}},
      {"-8::int4", int64_t{-8}},
      {"9000000000::int8", int64_t{9000000000}},
      {"1.5::float4", 1.5},
      {"0.1::float4", double{0.1f}},
      {"2.25::float8", 2.25},
      {"'héllo'::text", std::string("héllo")},
      {"'x'::varchar(5)", std::string("x")},
      {"'ab'::char(4)", std::string("ab  ")},
      {"'nm'::name", std::string("nm")},
      {"'\\x000102'::bytea", BytesCell{3}},
      {"'{\"b\": 1, \"a\": [1, 2.50]}'::json", std::string("{\"b\":1,\"a\":[1,2.50]}")},
      // jsonb hands its members over in its own stored order.
      {"'{\"bb\": 1, \"a\": {\"c\": null}}'::jsonb", std::string("{\"a\":{\"c\":null},\"bb\":1}")},
      {"123.45::numeric", std::string("123.45")},
      {"'NaN'::numeric", std::string("NaN")},
      {"-0.5::numeric", std::string("-0.5")},
      {"0.000::numeric", std::string("0.000")},
      {"'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'::uuid",
       std::string("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")},
      {"'2024-02-29'::date", std::string("2024-02-29")},
      {"'infinity'::date", std::string("infinity")},
      {"'-infinity'::date", std::string("-infinity")},
      {"'13:14:15'::time", std::string("13:14:15")},
      {"'13:14:15.5'::time", std::string("13:14:15.500")},
      {"'13:14:15.123456'::time", std::string("13:14:15.123456")},
      {"'13:14:15.000001'::time", std::string("13:14:15.000001")},
      {"'2024-01-02 03:04:05.25'::timestamp", std::string("2024-01-02 03:04:05.250")},
      {"'infinity'::timestamp", std::string("infinity")},
      {"'2024-01-02 00:00:00+00'::timestamptz", std::string("2024-01-02T00:00:00+00:00")},
      {"'2024-01-02 00:00:00.5+02'::timestamptz", std::string("2024-01-01T22:00:00.500+00:00")},
      {"'-infinity'::timestamptz", std::string("-infinity")},
      {"'1 day'::interval", std::string("<interval: binary value>")},
      {"'10.0.0.1'::inet", std::string("<inet: binary value>")},
      {"12::oid", std::string("<oid: binary value>")},
      {"'12:00+01'::timetz", std::string("<timetz: binary value>")},
      {"'happy'::pg_temp.mood", std::string("<mood: binary value>")},
      // The server describes a domain column by its base type.
      {"5::pg_temp.positive", int64_t{5}},
      {"NULL::int4", NullCell{}},
      {"NULL::pg_temp.mood", NullCell{}},
  };
  // The first expression gets no separator, giving "SELECT true, false, 7::int2, ...".
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(cases); ++i) sql += (i ? ", " : "") + cases[i].expr;
  auto result = run_ok(sql);
  ASSERT_EQ(result.rows.size(), 1u);
  // Checking the column count first keeps a missing or extra column from shifting every later
  // comparison onto the wrong case.
  ASSERT_EQ(result.rows[0].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(result.rows[0][i], cases[i].cell)
        << cases[i].expr << " gave " << cell_text(result.rows[0][i]);
}

TEST_F(PgEngineTest, RendersArrays) {
  // The enum from the other test lived in that test's own session, so this session creates it
  // again.
  run_ok("CREATE TYPE pg_temp.mood AS ENUM ('happy', 'sad')");
  struct Case {
    std::string expr;
    std::string text;
  } cases[] = {
      {"'{}'::int4[]", "[]"},
      {"'{1,2,NULL}'::int4[]", "[1, 2, NULL]"},
      {"'{-1,2}'::int2[]", "[-1, 2]"},
      {"'{9000000000}'::int8[]", "[9000000000]"},
      {"'{t,f}'::bool[]", "[true, false]"},
      {"'{1.0,0.1,NaN,-Infinity}'::float8[]", "[1, 0.1, NaN, -inf]"},
      {"'{0.1,1e10}'::float4[]", "[0.1, 10000000000]"},
      {"'{1.50,-0.5,NaN}'::numeric[]", "[1.50, -0.5, NaN]"},
      {"ARRAY['a', 'b', NULL]::text[]", "[\"a\", \"b\", NULL]"},
      {"ARRAY['say \"hi\"', E'bell\\x01', E'tab\\t']::text[]",
       "[\"say \\\"hi\\\"\", \"bell\\u0001\", \"tab\\t\"]"},
      {"ARRAY['v']::varchar[]", "[\"v\"]"},
      {"ARRAY['p']::char(2)[]", "[\"p \"]"},
      {"ARRAY['n']::name[]", "[\"n\"]"},
      {"ARRAY['{\"b\": 1, \"a\": 2}']::json[]", "[{\"b\":1,\"a\":2}]"},
      {"ARRAY['[1, {\"k\": \"v\"}]']::jsonb[]", "[[1,{\"k\":\"v\"}]]"},
      {"'{2024-02-29,infinity}'::date[]", "[\"2024-02-29\", \"infinity\"]"},
      {"'{01:02:03.5}'::time[]", "[\"01:02:03.500\"]"},
      {"'{2024-01-02 03:04:05}'::timestamp[]", "[\"2024-01-02 03:04:05\"]"},
      {"'{2024-01-02 03:04:05.000001+00}'::timestamptz[]",
       "[\"2024-01-02T03:04:05.000001+00:00\"]"},
      {"'{a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11}'::uuid[]",
       "[\"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\"]"},
      {"'{{1,2},{3,4}}'::int4[]", "<int4[]: 2-dimensional array unsupported>"},
      {"'{\"\\\\x01\"}'::bytea[]", "<bytea[]: unsupported array element type bytea>"},
      {"'{happy}'::pg_temp.mood[]", "<mood[]: unsupported array element type mood>"},
      {"ARRAY(SELECT generate_series(1, 100001))",
       "<int4[]: 100001 elements exceeds display limit of 100000>"},
  };
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(cases); ++i) sql += (i ? ", " : "") + cases[i].expr;
  auto result = run_ok(sql);
  ASSERT_EQ(result.rows.size(), 1u);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(result.rows[0][i], CellValue(cases[i].text)) << cases[i].expr;

  // Twenty strings of 1000 characters come to over 20000 bytes. The rendering is cut, keeps a
  // closing bracket before the marker, and still fits within TEXT_CAP.
  const auto long_array =
      cell_text(scalar("SELECT array_agg(repeat('x', 1000)) FROM generate_series(1, 20)"));
  EXPECT_TRUE(long_array.ends_with("]… [truncated]")) << long_array.substr(long_array.size() - 30);
  EXPECT_LE(long_array.size(), TEXT_CAP);
  // Exactly 100000 elements is at the limit and is still rendered. Together with the 100001 case
  // above, this pins down the boundary.
  const auto exact = cell_text(scalar("SELECT ARRAY(SELECT generate_series(1, 100000))"));
  EXPECT_TRUE(exact.starts_with("[1, 2, 3, ")) << exact.substr(0, 20);
}

// 'a' followed by 9000 'é' is 18001 bytes in UTF-8. The result keeps 'a' plus 8191 'é', which is
// 16383 bytes, because one more two-byte 'é' would reach 16385. The cut therefore never splits a
// character.
TEST_F(PgEngineTest, LongTextIsCappedOnACharacterBoundary) {
  const auto text = cell_text(scalar("SELECT 'a' || repeat('é', 9000)"));
  EXPECT_EQ(
      text, "a" + [] {
        std::string s;
        for (int i = 0; i < 8191; ++i) s += "é";
        return s;
      }() + "… [truncated]");
  // A text of exactly 16384 one-byte characters comes back whole, with no marker.
  EXPECT_EQ(cell_text(scalar("SELECT repeat('z', 16384)")).size(), 16384u);
}

// Failures while the statement is being prepared (several statements, bad syntax, an unknown
// table) carry the prefix followed by the server's own text.
TEST_F(PgEngineTest, PreparationFailuresArePrefixed) {
  const std::string prefix = "Only one SQL statement at a time is supported: ";
  for (const char* sql : {"SELECT 1; SELECT 2", "SELEC 1", "SELECT * FROM no_such_table"}) {
    const auto error = run_error(sql);
    EXPECT_TRUE(error.starts_with(prefix) && error.size() > prefix.size()) << error;
  }
  EXPECT_NE(run_error("SELEC 1").find("syntax error"), std::string::npos);
  // Execution failures are the server's text alone.
  const auto error = run_error("SELECT 1 / 0");
  EXPECT_FALSE(error.starts_with(prefix));
  EXPECT_NE(error.find("division by zero"), std::string::npos) << error;
  // The explicit length keeps the embedded NUL. A plain const char* constructor would stop at it
  // and send only "SELECT 1".
  EXPECT_EQ(run_error(std::string("SELECT 1\0; DROP TABLE x", 24)),
            "The SQL text contains a NUL character");
  // The session stays usable after each failure.
  EXPECT_EQ(scalar("SELECT 1"), CellValue(int64_t{1}));
}

// Whitespace alone gives a default QueryResult. DDL reports no rows and no affected count. A
// trailing semicolon is accepted. A SELECT that matches nothing still reports returns_rows and its
// column names.
TEST_F(PgEngineTest, ResultShapes) {
  auto empty = run_ok(" \n\t ");
  EXPECT_EQ(empty, QueryResult{});

  auto created = run_ok("CREATE TEMP TABLE shapes (id int4 PRIMARY KEY, name text)");
  EXPECT_EQ(created.rows_affected, 0u);
  EXPECT_FALSE(created.returns_rows);
  EXPECT_EQ(run_ok("INSERT INTO shapes VALUES (1, 'a'), (2, 'b'), (3, NULL)").rows_affected, 3u);
  EXPECT_EQ(run_ok("UPDATE shapes SET name = 'x' WHERE id > 100").rows_affected, 0u);
  EXPECT_EQ(run_ok("UPDATE shapes SET name = 'x' WHERE id > 1;").rows_affected, 2u);

  auto none = run_ok("SELECT id, name FROM shapes WHERE false");
  EXPECT_TRUE(none.returns_rows);
  EXPECT_EQ(none.columns, (std::vector<std::string>{"id", "name"}));
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.rows_affected);

  // 1000 rows fill ROW_CAP exactly and are not marked truncated. 1001 rows keep the first 1000,
  // ending at n = 1000, and set truncated.
  auto full = run_ok("SELECT generate_series(1, 1000) AS n");
  EXPECT_EQ(full.rows.size(), ROW_CAP);
  EXPECT_FALSE(full.truncated);
  auto over = run_ok("SELECT generate_series(1, 1001) AS n");
  EXPECT_EQ(over.rows.size(), ROW_CAP);
  EXPECT_TRUE(over.truncated);
  EXPECT_EQ(over.rows.back()[0], CellValue(int64_t{1000}));
  EXPECT_GT(over.elapsed_ms, 0.0);

  // COPY to the client is drained so the session stays in step.
  EXPECT_EQ(run_ok("COPY shapes TO STDOUT").rows_affected, 3u);
  // COPY FROM STDIN fails because the engine has no input to send. The count after it shows the
  // table untouched and the session still answering.
  EXPECT_FALSE(conn_->run("COPY shapes FROM STDIN"));
  EXPECT_EQ(scalar("SELECT count(*) FROM shapes"), CellValue(int64_t{3}));
}

// DELETE ... RETURNING over 1500 rows keeps only ROW_CAP rows, yet the count of zero afterwards
// shows that the engine read the statement to its end instead of abandoning it at the cap.
TEST_F(PgEngineTest, RowsPastTheCapStillCompleteTheStatement) {
  run_ok("CREATE TEMP TABLE doomed AS SELECT generate_series(1, 1500) AS id");
  auto deleted = run_ok("DELETE FROM doomed RETURNING id");
  EXPECT_EQ(deleted.rows.size(), ROW_CAP);
  EXPECT_TRUE(deleted.truncated);
  EXPECT_EQ(scalar("SELECT count(*) FROM doomed"), CellValue(int64_t{0}));

  run_ok("INSERT INTO doomed SELECT generate_series(1, 1500)");
  auto moved = run_ok(
      "WITH gone AS (DELETE FROM doomed RETURNING id) "
      "SELECT id FROM gone ORDER BY id");
  EXPECT_TRUE(moved.truncated);
  EXPECT_EQ(scalar("SELECT count(*) FROM doomed"), CellValue(int64_t{0}));

  // A failed conversion fails the statement, yet the statement still ran to its end.
  run_ok("INSERT INTO doomed SELECT generate_series(1, 5)");
  run_ok("CREATE TEMP TABLE bad_json (v json)");
  run_ok("INSERT INTO bad_json VALUES ('1e400')");
  auto failed =
      conn_->run("WITH gone AS (DELETE FROM doomed RETURNING id) SELECT v FROM bad_json, gone");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "invalid PostgreSQL json value");
  // The DELETE inside the failed statement still ran, so no rows remain.
  EXPECT_EQ(scalar("SELECT count(*) FROM doomed"), CellValue(int64_t{0}));
}

// A column of a type the engine has not met yet is named by the server only once the statement has
// ended; its rows are kept until then and convert as any others, the cap and the conversion
// failures included, on the first run and on later ones alike.
TEST_F(PgEngineTest, RowsOfTypesLookedUpAfterTheStatementConvertAsAnyOthers) {
  run_ok("CREATE TYPE pg_temp.tone AS ENUM ('low', 'high')");
  // The first pass meets the enum before the engine knows it. The second pass finds it already
  // known. Both passes must give the same cap, truncation and rendering.
  for (int run = 0; run < 2; ++run) {
    auto over = run_ok("SELECT 'high'::pg_temp.tone AS t, i FROM generate_series(1, 1001) AS i");
    EXPECT_EQ(over.rows.size(), ROW_CAP) << "run " << run;
    EXPECT_TRUE(over.truncated) << "run " << run;
    EXPECT_EQ(over.rows.back()[1], CellValue(int64_t{1000})) << "run " << run;
    EXPECT_EQ(over.rows.front()[0], CellValue(std::string("<tone: binary value>")));
  }
  // An array of the not-yet-known enum, together with a bad json value in the same row, still
  // yields the json error. The SELECT 1 after it proves the session stayed in step.
  auto failed = conn_->run("SELECT ARRAY['low']::pg_temp.tone[] AS a, '1e400'::json AS v");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "invalid PostgreSQL json value");
  EXPECT_EQ(scalar("SELECT 1"), CellValue(int64_t{1}));
}

// Schemas come sorted by name, and so do the tables in each schema (big_orders, lines, orders).
// Each table lists whether it is a view, its columns, its foreign keys as column/table/column
// triples, its indexes (primary keys included) and its row count. A view has no count. Type names
// use the long server spelling ("integer", "character varying") without length or precision. A
// composite foreign key appears as one entry per column pair.
TEST_F(PgEngineTest, ReadsTheCatalog) {
  auto db = fresh_database("dbc_pg_catalog");
  ASSERT_TRUE(db);
  for (const char* sql : {
           "CREATE SCHEMA sales",
           "CREATE TABLE public.customers (id int4 PRIMARY KEY, name varchar(40) NOT NULL, "
           "balance numeric(12,2) DEFAULT 0)",
           "CREATE TABLE sales.orders (region text, number int8, customer int4 REFERENCES "
           "public.customers(id), placed timestamptz, PRIMARY KEY (region, number))",
           "CREATE TABLE sales.lines (region text, number int8, line int2, \"odd \"\"name\" bool, "
           "FOREIGN KEY (region, number) REFERENCES sales.orders (region, number))",
           "CREATE UNIQUE INDEX lines_key ON sales.lines (number, line)",
           "CREATE VIEW sales.big_orders AS SELECT * FROM sales.orders",
           "INSERT INTO public.customers VALUES (1, 'a'), (2, 'b')",
       })
    run_ok(sql, db.get());

  auto catalog = db->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  // Positional builder for ColumnInfo: name, type name, kind, not null, default text, part of the
  // primary key.
  auto col = [](std::string name, std::string type, ColumnKind kind, bool not_null,
                std::optional<std::string> def, bool pk) {
    return ColumnInfo{std::move(name), std::move(type), kind, not_null, std::move(def), pk};
  };
  Catalog expected = {
      {"public",
       {{"customers",
         false,
         {col("id", "integer", ColumnKind::Integer, true, std::nullopt, true),
          col("name", "character varying", ColumnKind::Text, true, std::nullopt, false),
          col("balance", "numeric", ColumnKind::Decimal, false, "0", false)},
         {},
         {{"customers_pkey", true, {"id"}}},
         2}}},
      {"sales",
       {{"big_orders",
         true,
         {col("region", "text", ColumnKind::Text, false, std::nullopt, false),
          col("number", "bigint", ColumnKind::Integer, false, std::nullopt, false),
          col("customer", "integer", ColumnKind::Integer, false, std::nullopt, false),
          col("placed", "timestamp with time zone", ColumnKind::Temporal, false, std::nullopt,
              false)},
         {},
         {},
         std::nullopt},
        {"lines",
         false,
         {col("region", "text", ColumnKind::Text, false, std::nullopt, false),
          col("number", "bigint", ColumnKind::Integer, false, std::nullopt, false),
          col("line", "smallint", ColumnKind::Integer, false, std::nullopt, false),
          col("odd \"name", "boolean", ColumnKind::Boolean, false, std::nullopt, false)},
         {{"region", "orders", "region"}, {"number", "orders", "number"}},
         {{"lines_key", true, {"number", "line"}}},
         0},
        {"orders",
         false,
         {col("region", "text", ColumnKind::Text, true, std::nullopt, true),
          col("number", "bigint", ColumnKind::Integer, true, std::nullopt, true),
          col("customer", "integer", ColumnKind::Integer, false, std::nullopt, false),
          col("placed", "timestamp with time zone", ColumnKind::Temporal, false, std::nullopt,
              false)},
         {{"customer", "customers", "id"}},
         {{"orders_pkey", true, {"region", "number"}}},
         0}}},
  };
  EXPECT_EQ(*catalog, expected);

  // A new table shows up on the next read, with its exact row count.
  EXPECT_EQ(run_ok("CREATE TABLE \"we\"\"ird\" (x int)", db.get()).rows_affected, 0u);
  run_ok("INSERT INTO \"we\"\"ird\" SELECT generate_series(1, 7)", db.get());
  catalog = db->read_catalog();
  ASSERT_TRUE(catalog);
  ASSERT_EQ((*catalog)[0].tables.size(), 2u);
  EXPECT_EQ((*catalog)[0].tables[1].name, "we\"ird");
  EXPECT_EQ((*catalog)[0].tables[1].row_count, 7u);
  EXPECT_TRUE((*catalog)[0].tables[1].indexes.empty());
  // The catalog session closes first. The drop runs from the fixture session, which is connected
  // to a different database.
  db.reset();
  run_ok("DROP DATABASE dbc_pg_catalog WITH (FORCE)");
}

// The owner revokes its own rights on secret_t, so counting that table fails with a permission
// error.
TEST_F(PgEngineTest, CatalogCountsKeepTheUsersTransactionUsable) {
  auto db = fresh_database("dbc_pg_catalog_tx");
  ASSERT_TRUE(db);
  run_ok("CREATE TABLE open_t (x int)", db.get());
  run_ok("CREATE TABLE secret_t (x int)", db.get());
  run_ok("REVOKE ALL ON secret_t FROM CURRENT_USER", db.get());  // its count fails
  // Outside a transaction the counts run pipelined; the failed one stays absent.
  auto outside = db->read_catalog();
  ASSERT_TRUE(outside) << outside.error();
  ASSERT_EQ(outside->at(0).tables.size(), 2u);
  EXPECT_EQ(outside->at(0).tables[0].row_count, 0u);
  EXPECT_FALSE(outside->at(0).tables[1].row_count);
  EXPECT_EQ(scalar("SELECT 1"), CellValue(int64_t{1}));

  // Inside the open transaction the catalog read sees the transaction's own uncommitted row. If
  // the failed count had aborted the transaction, the next INSERT would fail and COMMIT would roll
  // back, and the final count would not be 2.
  run_ok("BEGIN", db.get());
  run_ok("INSERT INTO open_t VALUES (1)", db.get());
  auto catalog = db->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 1u);
  const auto& tables = (*catalog)[0].tables;
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].row_count, 1u);  // the open transaction's own row
  EXPECT_EQ(tables[1].name, "secret_t");
  EXPECT_FALSE(tables[1].row_count);
  run_ok("INSERT INTO open_t VALUES (2)", db.get());
  run_ok("COMMIT", db.get());
  EXPECT_EQ(run_ok("SELECT count(*) FROM open_t", db.get()).rows[0][0], CellValue(int64_t{2}));
  db.reset();
  run_ok("DROP DATABASE dbc_pg_catalog_tx WITH (FORCE)");
}

// The handle is taken before run, because run blocks this thread until the statement ends. The 300
// ms wait gives pg_sleep time to start. The cancel time is shared with the main thread as a raw
// steady_clock count.
TEST_F(PgEngineTest, CancelFromAnotherThreadEndsTheStatement) {
  using Clock = std::chrono::steady_clock;
  const PgCancel cancel = conn_->cancel_handle();
  std::atomic<Clock::rep> cancelled_at{0};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelled_at = Clock::now().time_since_epoch().count();
    cancel.cancel();
  });
  auto result = conn_->run("SELECT pg_sleep(30)");
  const auto ended = Clock::now();
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("canceling statement due to user request"), std::string::npos)
      << result.error();
  const auto after_cancel = ended - Clock::time_point(Clock::duration(cancelled_at.load()));
  // Stores the cancel-to-return latency as a property in the test report, for reading outside the
  // assertions.
  RecordProperty("ms_after_cancel",
                 static_cast<int>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(after_cancel).count()));
  // Loose on purpose (a busy machine must not make it flaky): it proves the
  // statement ended on the cancel, not after its 30 seconds.
  EXPECT_LT(after_cancel, std::chrono::seconds(5));
  // After a cancel the same session still answers new statements.
  EXPECT_EQ(scalar("SELECT 2"), CellValue(int64_t{2}));
  // A default handle does nothing.
  PgCancel().cancel();
}

TEST_F(PgEngineTest, LostSessionGivesErrorsUntilAFreshConnect) {
  // A second session asks the server to end this session's backend process by its pid.
  const auto pid = std::get<int64_t>(scalar("SELECT pg_backend_pid()"));
  auto other = connect(profile_);
  ASSERT_TRUE(other);
  run_ok("SELECT pg_terminate_backend(" + std::to_string(pid) + ")", other.get());
  // The server ends the session as a restart ends every session.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(run_error("SELECT 1").empty());
  EXPECT_FALSE(conn_->read_catalog());
  auto fresh = connect(profile_);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(run_ok("SELECT 3", fresh.get()).rows[0][0], CellValue(int64_t{3}));
}

TEST_F(PgEngineTest, ServerRestartUnderALiveConnection) {
  // DBC_PG_RESTART holds a shell command that restarts the scratch server. It runs through
  // std::system and must exit with 0.
  if (env("DBC_PG_RESTART").empty())
    GTEST_SKIP() << "DBC_PG_RESTART is not set; scripts/test provides a scratch server for this";
  // The scratch server listens on its own port and takes the postgres user with no password.
  ConnectionProfile scratch = profile_;
  scratch.port = static_cast<uint16_t>(std::stoi(env("DBC_PG_SCRATCH_PORT")));
  scratch.user = "postgres";
  scratch.password.clear();
  scratch.database = "postgres";
  auto live = connect(scratch);
  ASSERT_TRUE(live);
  EXPECT_EQ(run_ok("SELECT 1", live.get()).rows.size(), 1u);

  ASSERT_EQ(std::system(env("DBC_PG_RESTART").c_str()), 0);
  for (int i = 0; i < 2; ++i) {
    auto lost = live->run("SELECT 1");
    ASSERT_FALSE(lost);
    EXPECT_FALSE(lost.error().empty());
  }
  EXPECT_FALSE(live->read_catalog());
  auto fresh = connect(scratch);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(run_ok("SELECT 4", fresh.get()).rows[0][0], CellValue(int64_t{4}));
}

TEST_F(PgEngineTest, ConnectionSettingsAndFailures) {
  // The engine sets application_name and client_encoding itself on every connection.
  EXPECT_EQ(scalar("SHOW application_name"), CellValue(std::string("vorn-db-client")));
  EXPECT_EQ(scalar("SHOW client_encoding"), CellValue(std::string("UTF8")));
  if (env("DBC_PG_TLS") == "1") {
    // pg_stat_ssl.ssl is boolean, so it arrives as the text "true".
    EXPECT_EQ(scalar("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
              CellValue(std::string("true")));
  }

  // sslmode=prefer: where the server cannot offer TLS (its Unix socket) the
  // connection is still made, in plain.
  if (!env("DBC_PG_SOCKET_DIR").empty()) {
    ConnectionProfile local = profile_;
    // A directory given as the host makes the connection go over the server's Unix socket.
    local.host = env("DBC_PG_SOCKET_DIR");
    auto plain = connect(local);
    ASSERT_TRUE(plain);
    EXPECT_EQ(run_ok("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", plain.get()).rows,
              (std::vector<std::vector<CellValue>>{{std::string("false")}}));
  }

  ConnectionProfile wrong = profile_;
  wrong.password = "not the password";
  auto denied = PgConnection::open(wrong);
  ASSERT_FALSE(denied);
  EXPECT_NE(denied.error().find("password authentication failed"), std::string::npos)
      << denied.error();

  // A database name is never read as a connection string.
  ConnectionProfile injected = profile_;
  // The server's reply names the database literally, which shows the string was sent as a name and
  // not parsed for key=value settings.
  injected.database = "dbname=postgres";
  auto odd = PgConnection::open(injected);
  ASSERT_FALSE(odd);
  EXPECT_NE(odd.error().find("\"dbname=postgres\" does not exist"), std::string::npos)
      << odd.error();

  // Empty host and port 0 mean localhost:5432; whatever answers there (or
  // nothing), an error names that address.
  ConnectionProfile defaults = profile_;
  defaults.host.clear();
  defaults.port = 0;
  // Only a failed attempt is checked, because a server may really be listening on localhost:5432.
  if (auto attempt = PgConnection::open(defaults); !attempt) {
    EXPECT_NE(attempt.error().find("\"localhost\""), std::string::npos) << attempt.error();
    EXPECT_NE(attempt.error().find("5432"), std::string::npos) << attempt.error();
  }

  ConnectionProfile refused = profile_;
  // Nothing is expected on port 1, so the operating system refuses the connection.
  refused.port = 1;
  auto closed = PgConnection::open(refused);
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().find("Connection refused"), std::string::npos) << closed.error();
}

// Sends every oid from the built-in table in one IN list. ORDER BY oid pairs row i with entry i,
// which holds only if the table is sorted by ascending oid with no repeats. The row-count check
// catches any oid the server lacks.
TEST_F(PgEngineTest, BuiltinTypeTableMatchesTheServer) {
  std::string oids;
  for (const auto& t : builtin_pg_types())
    oids += (oids.empty() ? "" : ",") + std::to_string(t.oid);
  // oid is cast to int8 because an oid column would render as "<oid: binary value>". typcategory
  // is a single character, so it is compared as a one-character string.
  auto result = run_ok(
      "SELECT oid::int8, typname::text, typelem::int8, typcategory::text FROM pg_type "
      "WHERE oid IN (" +
      oids + ") ORDER BY oid");
  ASSERT_EQ(result.rows.size(), builtin_pg_types().size());
  for (size_t i = 0; i < result.rows.size(); ++i) {
    const auto& t = builtin_pg_types()[i];
    const auto& row = result.rows[i];
    EXPECT_EQ(row[0], CellValue(int64_t{t.oid}));
    EXPECT_EQ(row[1], CellValue(std::string(t.name))) << t.oid;
    EXPECT_EQ(row[2], CellValue(int64_t{t.element})) << t.name;
    EXPECT_EQ(row[3], CellValue(std::string(1, t.category))) << t.name;
  }
}

// Whether a failed login lacked a password or had one refused decides whether the user is asked
// for one; a server that trusts the login never asks.
TEST_F(PgEngineTest, LoginFailuresTellAMissingPasswordFromARefusedOne) {
  ConnectionProfile missing = profile_;
  missing.password.clear();
  ConnectionProfile wrong = profile_;
  wrong.password = "not-the-password";
  ConnectionProfile no_database = profile_;
  no_database.database = "dbc_no_such_database";
  struct Case {
    const char* what;
    const ConnectionProfile* profile;
    PasswordNeed need;
  };
  for (const Case& c : {Case{"no password", &missing, PasswordNeed::Missing},
                        Case{"wrong password", &wrong, PasswordNeed::Rejected},
                        Case{"unknown database", &no_database, PasswordNeed::None}}) {
    // connect, unlike open, reports a structured error carrying both a message and a PasswordNeed.
    // An unknown database fails after the login succeeded, so no password is needed.
    auto conn = PgConnection::connect(*c.profile);
    ASSERT_FALSE(conn) << c.what;
    EXPECT_EQ(conn.error().password, c.need) << c.what << ": " << conn.error().message;
    EXPECT_FALSE(conn.error().message.empty()) << c.what;
  }
  EXPECT_TRUE(PgConnection::connect(profile_));
  // Without a scratch server, the trusted-login case cannot run.
  if (env("DBC_PG_SCRATCH_PORT").empty()) return;
  ConnectionProfile trusted = profile_;  // the scratch server trusts every login
  trusted.port = static_cast<uint16_t>(std::stoi(env("DBC_PG_SCRATCH_PORT")));
  trusted.user = "postgres";
  trusted.password.clear();
  trusted.database = "postgres";
  auto conn = PgConnection::connect(trusted);
  EXPECT_TRUE(conn) << (conn ? "" : conn.error().message);
}

}  // namespace
}  // namespace db_client
