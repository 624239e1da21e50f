/*
 * Tests SqliteConnection against the bundled sample database and against files made in a temporary
 * directory. The tests cover the catalog it reads, the shape and caps of query results, error
 * text, and cancelling through a handle. Most tests open the sample through open_sample_or_die and
 * run statements through run_ok. Both helpers record a failure as a non-fatal expectation and hand
 * back an empty value, so the test goes on and fails on content. Each sample open is checked to be
 * a separate, unchanged copy, so every test starts from the same 15 tracks, 7 invoices and 6
 * genres.
 */
#include "engines/engine_sqlite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/sample.h"
#include "temp_dir.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

namespace fs = std::filesystem;

// Returns the connection moved out of the result. When opening fails, it records the error text
// and returns nullptr instead.
std::unique_ptr<SqliteConnection> open_sample_or_die() {
  auto conn = SqliteConnection::open_sample();
  EXPECT_TRUE(conn) << conn.error();
  return conn ? std::move(*conn) : nullptr;
}

// Runs one statement and expects success, reporting the SQL and the error when it fails. A failure
// yields a default QueryResult, so the checks that follow fail on empty rows rather than throwing.
QueryResult run_ok(SqliteConnection& conn, std::string_view sql) {
  auto r = conn.run(sql);
  EXPECT_TRUE(r) << sql << ": " << r.error();
  return r ? *r : QueryResult{};
}

// Searches every schema in catalog order and returns the first table or view with that exact name,
// or nullptr. Several callers dereference the result directly, so they depend on the name being
// present.
const CatalogTable* find_table(const Catalog& catalog, std::string_view name) {
  for (const auto& schema : catalog)
    for (const auto& table : schema.tables)
      if (table.name == name) return &table;
  return nullptr;
}

// Text cells of one column, rendered.
std::vector<std::string> column_texts(const QueryResult& r, size_t col) {
  std::vector<std::string> out;
  // `row.at` throws std::out_of_range when col is past a row's width, instead of reading out of
  // bounds.
  for (const auto& row : r.rows) out.push_back(render_cell(row.at(col)));
  return out;
}

// Views come after all tables: track_catalog would sort before tracks, because '_' is below 's',
// yet it is listed last.
TEST(SqliteSample, CatalogListsTablesThenViewWithIndexesAndCounts) {
  auto conn = open_sample_or_die();
  auto catalog = conn->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  // The sample holds exactly one schema, and it is named main.
  ASSERT_EQ(catalog->size(), 1u);
  const CatalogSchema& main = catalog->front();
  EXPECT_EQ(main.name, "main");
  std::vector<std::string> names;
  size_t indexes = 0;
  for (const auto& t : main.tables) {
    names.push_back(t.name);
    // Index counts are summed over every entry, views included. The two indexes on tracks, checked
    // below, are part of the 5.
    indexes += t.indexes.size();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"albums", "artists", "customers", "genres", "invoices",
                                             "tracks", "track_catalog"}));
  EXPECT_EQ(indexes, 5u);  // the UNIQUE constraints' autoindexes are left out

  struct Count {
    const char* table;
    uint64_t rows;
  };
  // Only base tables get a count. Each name here must exist, because find_table's result is
  // dereferenced without a check.
  for (auto [table, rows] : {Count{"genres", 6}, Count{"artists", 7}, Count{"albums", 8},
                             Count{"tracks", 15}, Count{"customers", 6}, Count{"invoices", 7}})
    EXPECT_EQ(find_table(*catalog, table)->row_count, rows) << table;

  const CatalogTable* view = find_table(*catalog, "track_catalog");
  EXPECT_TRUE(view->is_view);
  // A view carries no row count at all (empty), as opposed to a count of zero.
  EXPECT_FALSE(view->row_count);
  ASSERT_EQ(view->columns.size(), 6u);
  EXPECT_EQ(view->columns[1].name, "track");

  const CatalogTable* tracks = find_table(*catalog, "tracks");
  EXPECT_FALSE(tracks->is_view);
  ASSERT_EQ(tracks->columns.size(), 8u);
  // Columns are indexed by position, so the catalog keeps the declared column order of tracks.
  const ColumnInfo& price = tracks->columns[5];
  EXPECT_EQ(price.name, "unit_price");
  EXPECT_EQ(price.data_type, "NUMERIC(10,2)");
  // data_type keeps the declared text verbatim, while kind classifies it. NUMERIC(10,2) maps to
  // Decimal.
  EXPECT_EQ(price.kind, ColumnKind::Decimal);
  EXPECT_TRUE(price.not_null);
  EXPECT_EQ(price.default_value, "0.99");
  EXPECT_EQ(tracks->columns[6].kind, ColumnKind::Boolean);
  EXPECT_TRUE(tracks->columns[0].primary_key);
  // A column without a DEFAULT has an empty default_value, unlike unit_price's "0.99".
  EXPECT_FALSE(tracks->columns[7].default_value);
  ASSERT_EQ(tracks->foreign_keys.size(), 2u);
  std::vector<ForeignKeyInfo> fks = tracks->foreign_keys;
  // The keys are sorted by child column before comparing, so the test does not depend on the order
  // read_catalog lists them in.
  std::sort(fks.begin(), fks.end(), [](auto& a, auto& b) { return a.column < b.column; });
  EXPECT_EQ(fks[0], (ForeignKeyInfo{"album_id", "albums", "album_id"}));
  EXPECT_EQ(fks[1], (ForeignKeyInfo{"genre_id", "genres", "genre_id"}));
  ASSERT_EQ(tracks->indexes.size(), 2u);
  EXPECT_EQ(find_table(*catalog, "genres")->indexes.size(), 0u);
  // at(0) throws rather than reading past the end if customers had no listed index.
  const IndexInfo& country = find_table(*catalog, "customers")->indexes.at(0);
  EXPECT_EQ(country, (IndexInfo{"idx_customers_country", false, {"country"}}));
}

TEST(SqliteSample, DataHasTheFixedValues) {
  auto conn = open_sample_or_die();
  auto first =
      run_ok(*conn,
             "SELECT name, album_id, genre_id, duration_ms, unit_price, explicit, composer "
             "FROM tracks WHERE track_id = 1");
  ASSERT_EQ(first.rows.size(), 1u);
  // unit_price comes back as a double and explicit as integer 0, even though the catalog
  // classifies those columns as Decimal and Boolean.
  EXPECT_EQ(first.rows[0], (std::vector<CellValue>{std::string("First Light"), int64_t{1},
                                                   int64_t{6}, int64_t{254000}, 0.99, int64_t{0},
                                                   std::string("A. Vizudurev")}));
  struct Check {
    const char* sql;
    const char* expected;
  };
  // Each query folds its answer into one cell, using group_concat or ||, so one rendered string
  // pins it. For example, "1:2,2:2,3:1,4:1,5:1" says customers 1 and 2 have two invoices each, 7
  // in all.
  for (auto [sql, expected] : {
           Check{"SELECT group_concat(track_id) FROM tracks WHERE explicit = 1", "5,11"},
           Check{"SELECT COUNT(*) FROM tracks WHERE composer IS NULL", "4"},
           Check{"SELECT COUNT(*) FROM tracks WHERE unit_price NOT IN (0.79, 0.99, 1.29, 1.49)",
                 "0"},
           Check{"SELECT title || '|' || artist_id || '|' || release_date || '|' || rating FROM "
                 "albums "
                 "WHERE album_id = 1",
                 "Northern Skies|1|2014-05-02|4.6"},
           Check{"SELECT album_id FROM albums WHERE rating IS NULL", "6"},
           Check{"SELECT group_concat(album_id) FROM albums WHERE artist_id = 5", "5,6"},
           Check{"SELECT artist_id FROM artists WHERE country IS NULL", "5"},
           Check{"SELECT MIN(founded) || '-' || MAX(founded) FROM artists", "1976-2019"},
           Check{"SELECT customer_id FROM customers WHERE city IS NULL", "4"},
           Check{"SELECT customer_id FROM customers WHERE signup_at IS NULL", "6"},
           Check{"SELECT group_concat(name) FROM genres ORDER BY genre_id",
                 "Rock,Jazz,Electronic,Classical,Hip-Hop,Ambient"},
           Check{
               "SELECT group_concat(customer_id || ':' || n) FROM (SELECT customer_id, COUNT(*) n "
               "FROM invoices GROUP BY customer_id)",
               "1:2,2:2,3:1,4:1,5:1"},
           Check{"SELECT COUNT(*) FROM invoices WHERE invoice_date NOT LIKE '2023-__-__ __:__:__'",
                 "0"},
       }) {
    auto r = run_ok(*conn, sql);
    ASSERT_EQ(r.rows.size(), 1u) << sql;
    EXPECT_EQ(render_cell(r.rows[0][0]), expected) << sql;
  }
}

TEST(SqliteSample, CatalogViewSnippetListsAllTracksByArtistThenAlbum) {
  auto conn = open_sample_or_die();
  // This relies on the catalog view snippet being at index 3 of sample_snippets().
  auto r = run_ok(*conn, sample_snippets()[3].sql);
  EXPECT_EQ(r.columns,
            (std::vector<std::string>{"track", "artist", "album", "genre", "unit_price"}));
  ASSERT_EQ(r.rows.size(), 15u);
  auto artists = column_texts(r, 1);
  auto albums = column_texts(r, 2);
  // Adjacent (artist, album) pairs are compared lexicographically with std::tie on rendered text.
  // Track order inside an album is not checked.
  for (size_t i = 1; i < r.rows.size(); ++i)
    EXPECT_LE(std::tie(artists[i - 1], albums[i - 1]), std::tie(artists[i], albums[i]));
}

TEST(SqliteSample, EverySnippetAndTheSampleQueryRun) {
  auto conn = open_sample_or_die();
  auto q = run_ok(*conn, sample_query());
  // The sample query yields 8 rows, and its first cell fixes which row sorts first.
  EXPECT_EQ(q.rows.size(), 8u);
  EXPECT_EQ(render_cell(q.rows[0][0]), "Late Set at the Harbour");
  for (const Snippet& s : sample_snippets())
    EXPECT_FALSE(run_ok(*conn, s.sql).rows.empty()) << s.name;
}

TEST(SqliteSample, EachOpenIsAFreshDatabase) {
  auto a = open_sample_or_die();
  // Emptying tracks in connection a must not reach b: the second open still counts all 15 tracks.
  run_ok(*a, "DELETE FROM tracks");
  auto b = open_sample_or_die();
  EXPECT_EQ(render_cell(run_ok(*b, "SELECT COUNT(*) FROM tracks").rows[0][0]), "15");
}

TEST(SqliteRun, RowCap) {
  auto conn = open_sample_or_die();
  // A recursive CTE that yields the integers 1 through %d, so the row count is exactly the number
  // formatted in.
  const char* counter =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) SELECT i FROM "
      "n";
  // 200 bytes hold the format with a four-digit bound, with room to spare.
  char sql[200];
  std::snprintf(sql, sizeof sql, counter, 1000);
  // 1000 rows fit the cap exactly, so nothing is marked truncated.
  auto exact = run_ok(*conn, sql);
  EXPECT_EQ(exact.rows.size(), 1000u);
  EXPECT_FALSE(exact.truncated);
  std::snprintf(sql, sizeof sql, counter, 1001);
  // With 1001 rows, the first 1000 are kept in order and the flag is set. The last kept value is
  // 1000.
  auto over = run_ok(*conn, sql);
  EXPECT_EQ(over.rows.size(), 1000u);
  EXPECT_TRUE(over.truncated);
  EXPECT_TRUE(over.returns_rows);
  EXPECT_EQ(over.rows.back()[0], CellValue(int64_t{1000}));
}

TEST(SqliteRun, ResultShapes) {
  auto conn = open_sample_or_die();
  // The blank texts include the ideographic space and the no-break space, so non-ASCII whitespace
  // also counts as blank. Each blank text gives an all-default result.
  for (const char* blank : {"", "  \n\t ", "\u3000\u00A0"}) {
    auto r = run_ok(*conn, blank);
    EXPECT_EQ(r, QueryResult{}) << "blank text touches nothing";
  }
  // WHERE 0 produces no rows but still reports returns_rows and the column names, and leaves
  // rows_affected empty.
  auto none = run_ok(*conn, "SELECT name FROM tracks WHERE 0");
  EXPECT_TRUE(none.returns_rows);
  EXPECT_EQ(none.columns, std::vector<std::string>{"name"});
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.rows_affected);

  // Whitespace around a statement and a trailing semicolon are accepted. One INSERT of two value
  // rows reports 2.
  auto insert = run_ok(*conn, "  INSERT INTO genres (name) VALUES ('Folk'), ('Blues');  ");
  EXPECT_EQ(insert.rows_affected, 2u);
  EXPECT_FALSE(insert.returns_rows);
  EXPECT_TRUE(insert.columns.empty());
  // DDL reports no changes, not the previous statement's count.
  EXPECT_EQ(run_ok(*conn, "CREATE TABLE t (a)").rows_affected, 0u);
  // 7 tracks are priced above 1.2, given the price set checked in DataHasTheFixedValues.
  EXPECT_EQ(
      run_ok(*conn, "UPDATE tracks SET unit_price = 1.99 WHERE unit_price > 1.2").rows_affected,
      7u);
  // 7 matches the invoice total from the per-customer counts: 2+2+1+1+1.
  EXPECT_EQ(run_ok(*conn, "DELETE FROM invoices").rows_affected, 7u);
  // Only a non-negative time is checked, since a real duration varies from run to run.
  EXPECT_GE(insert.elapsed_ms, 0.0);
}

TEST(SqliteRun, ErrorsComeBackAsText) {
  auto conn = open_sample_or_die();
  struct Row {
    const char* sql;
    const char* error;
  };
  // "SELECT 1; nonsense" gets the multiple-statement message, not a syntax error, so any non-blank
  // tail is refused as a second statement. The other texts are SQLite's own messages, passed
  // through unchanged.
  for (auto [sql, error] : {Row{"SELECT 1; SELECT 2", "Multiple statements provided"},
                            Row{"SELECT 1; nonsense", "Multiple statements provided"},
                            Row{"SELEC 1", "near \"SELEC\": syntax error"},
                            Row{"SELECT * FROM nowhere", "no such table: nowhere"},
                            Row{"INSERT INTO genres (genre_id, name) VALUES (1, 'Dup')",
                                "UNIQUE constraint failed: genres.genre_id"}}) {
    // This calls run directly rather than run_ok, because failure is the expected outcome here.
    auto r = conn->run(sql);
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(r.error(), error);
  }
  // One statement with a trailing semicolon, comment or blank is still one statement.
  for (const char* sql : {"SELECT 1;", "SELECT 1; -- done", "SELECT 1;\n\n"})
    EXPECT_EQ(run_ok(*conn, sql).rows.size(), 1u) << sql;
  // The connection stays usable after each failure.
  EXPECT_EQ(run_ok(*conn, "SELECT COUNT(*) FROM genres").rows[0][0], CellValue(int64_t{6}));
}

TEST(SqliteRun, ValuesByStorageClassOfEachCell) {
  auto conn = open_sample_or_die();
  run_ok(*conn, "CREATE TABLE mixed (v)");
  // The rows cover one value of each storage class, plus text cast from bytes that are not valid
  // UTF-8, plus an empty blob.
  run_ok(
      *conn,
      "INSERT INTO mixed VALUES (7), ('seven'), (7.5), (NULL), (x'00010203'), (CAST(x'61FF62' AS "
      "TEXT)), (zeroblob(0))");
  auto r = run_ok(*conn, "SELECT v FROM mixed ORDER BY rowid");
  std::vector<CellValue> col;
  for (auto& row : r.rows) col.push_back(row[0]);
  // Blobs become BytesCell carrying only their length, 4 and 0. The cast text comes back as text
  // with the replacement character in place of the invalid byte.
  EXPECT_EQ(col, (std::vector<CellValue>{int64_t{7}, std::string("seven"), 7.5, NullCell{},
                                         BytesCell{4}, std::string("a\uFFFDb"), BytesCell{0}}));
}

TEST(SqliteRun, InvalidUtf8InTextAndNamesIsReplaced) {
  auto conn = open_sample_or_die();
  // The invalid bytes sit both in a value and in a quoted column alias, so the column names are
  // repaired as well as the cells.
  auto r = run_ok(*conn, "SELECT 'a\xFF\xC3' AS \"n\xFE\"");
  EXPECT_EQ(r.columns, std::vector<std::string>{"n\uFFFD"});
  // Two stray bytes become two separate replacement characters.
  EXPECT_EQ(r.rows[0][0], CellValue(std::string("a\uFFFD\uFFFD")));
}

TEST(SqliteRun, LongTextIsCapped) {
  auto conn = open_sample_or_die();
  // SQLite's printf with '%.*c' repeats the character N times. 17408 is 16384 + 1024, past the
  // 16384-byte text cap.
  auto r = run_ok(*conn, "SELECT printf('%.*c', 17408, 'x')");
  // Over-long text keeps its first 16384 bytes and then gets the ellipsis and " [truncated]"
  // marker.
  EXPECT_EQ(std::get<std::string>(r.rows[0][0]), std::string(16384, 'x') + "\u2026 [truncated]");
  auto exact = run_ok(*conn, "SELECT printf('%.*c', 16384, 'x')");
  // Text of exactly 16384 bytes is left whole, with no marker.
  EXPECT_EQ(std::get<std::string>(exact.rows[0][0]).size(), 16384u);
}

TEST(SqliteFile, OpenCreatesAndReadsOddCatalogs) {
  TempDir dir;
  const std::string path = dir.file("odd.db");
  {
    // Opening a path that does not exist creates the file.
    auto conn = SqliteConnection::open_file(path);
    ASSERT_TRUE(conn) << conn.error();
    EXPECT_TRUE(fs::exists(path));
    auto empty = (*conn)->read_catalog();
    ASSERT_TRUE(empty);
    // A new, empty database reads as one main schema with no tables.
    EXPECT_EQ(*empty, (Catalog{CatalogSchema{"main", {}}}));
    // A doubled quote inside a quoted identifier escapes it, so the table is named we"ird. The
    // inner block closes this connection before the reopen below reads the file back.
    ASSERT_TRUE((*conn)->execute_batch(R"(
      CREATE TABLE parent (a INTEGER, b TEXT, PRIMARY KEY (b, a));
      CREATE TABLE "we""ird" (id INTEGER PRIMARY KEY, untyped, code TEXT UNIQUE,
                              pa INTEGER, pb TEXT, FOREIGN KEY (pb, pa) REFERENCES parent);
      CREATE UNIQUE INDEX "we""ird_code" ON "we""ird" (code, id);
      CREATE INDEX by_expr ON "we""ird" (lower(code), untyped);
      INSERT INTO "we""ird" (untyped) VALUES (1), (2), (3);
    )"));
  }
  auto conn = SqliteConnection::open_file(path);
  ASSERT_TRUE(conn);
  auto catalog = (*conn)->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  const CatalogTable* weird = find_table(*catalog, "we\"ird");
  ASSERT_NE(weird, nullptr);
  EXPECT_EQ(weird->row_count, 3u);
  // A column with no declared type has an empty data_type and is classed Blob, matching SQLite's
  // affinity for untyped columns.
  EXPECT_EQ(weird->columns[1].data_type, "");
  EXPECT_EQ(weird->columns[1].kind, ColumnKind::Blob);
  // A key naming no parent columns points at the parent's primary key, in key order.
  EXPECT_EQ(weird->foreign_keys,
            (std::vector<ForeignKeyInfo>{{"pb", "parent", "b"}, {"pa", "parent", "a"}}));
  // code's UNIQUE autoindex is absent. The expression index lists only its plain column, untyped;
  // lower(code) is dropped.
  std::vector<IndexInfo> want = {{"by_expr", false, {"untyped"}},
                                 {"we\"ird_code", true, {"code", "id"}}};
  auto got = weird->indexes;
  // Both lists are sorted by name, "by_expr" before "we\"ird_code", so the comparison does not
  // depend on listing order.
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.name < b.name; });
  EXPECT_EQ(got, want);

  auto page = run_ok(**conn, "SELECT * FROM \"we\"\"ird\" LIMIT 2");
  EXPECT_EQ(page.rows.size(), 2u);
}

TEST(SqliteFile, OpenFailureIsText) {
  TempDir dir;
  // The missing directories are not created, so the open fails with SQLite's message.
  auto conn = SqliteConnection::open_file(dir.file("missing/dir/x.db"));
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "unable to open database file");
}

TEST(SqliteFile, UriNamesAreAccepted) {
  TempDir dir;
  // The test expects the file at the plain path, so "file:" and "?mode=rwc" are read as URI syntax
  // rather than as part of the file name.
  auto conn = SqliteConnection::open_file("file:" + dir.file("uri.db") + "?mode=rwc");
  ASSERT_TRUE(conn) << conn.error();
  EXPECT_TRUE(fs::exists(dir.file("uri.db")));
}

TEST(SqliteFile, BrokenViewIsListedWithoutColumns) {
  auto conn = open_sample_or_die();
  // Dropping albums leaves the view defined but unreadable.
  run_ok(*conn, "DROP TABLE albums");  // track_catalog reads albums
  auto catalog = conn->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  // The catalog still succeeds, with five tables plus the broken view.
  EXPECT_EQ(catalog->front().tables.size(), 6u);
  const CatalogTable* view = find_table(*catalog, "track_catalog");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->columns.empty());
}

// Keys and indexes however they were written: a key added with a later column in lower case (even
// with case-sensitive LIKE), an index naming its table in another case; a user table whose name
// only resembles SQLite's own.
TEST(SqliteFile, KeysAndIndexesAddedLaterAreListed) {
  auto conn = open_sample_or_die();
  // With case-sensitive LIKE switched on, lower-case keywords must still be matched.
  run_ok(*conn, "PRAGMA case_sensitive_like = ON");
  run_ok(*conn, "CREATE TABLE sqliteusers (id INTEGER)");
  run_ok(*conn, "CREATE TABLE notes (body TEXT)");
  // The key is added later with lower-case "integer references", rather than in the CREATE TABLE.
  run_ok(*conn, "ALTER TABLE notes ADD COLUMN artist integer references artists(artist_id)");
  // The index names its table in upper case as NOTES, yet it is still listed under notes.
  run_ok(*conn, "CREATE INDEX notes_by_artist ON NOTES (artist, body)");
  auto catalog = conn->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  const CatalogTable* notes = find_table(*catalog, "notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->foreign_keys, (std::vector<ForeignKeyInfo>{{"artist", "artists", "artist_id"}}));
  EXPECT_EQ(notes->indexes,
            (std::vector<IndexInfo>{{"notes_by_artist", false, {"artist", "body"}}}));
  // A table whose name only starts like SQLite's internal tables is still listed.
  EXPECT_NE(find_table(*catalog, "sqliteusers"), nullptr);
}

// The catalog reads "main" only; a temporary table of the same name does not stand in for it.
TEST(SqliteFile, CatalogDescribesMainEvenWhenATempTableSharesAName) {
  auto conn = open_sample_or_die();
  run_ok(*conn, "CREATE TEMP TABLE genres (shadow INTEGER, other TEXT)");
  auto catalog = conn->read_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  const CatalogTable* genres = find_table(*catalog, "genres");
  ASSERT_NE(genres, nullptr);
  ASSERT_FALSE(genres->columns.empty());
  // The first column is main's genre_id, not the temp table's shadow, and the count of 6 is main's
  // as well.
  EXPECT_EQ(genres->columns[0].name, "genre_id");
  EXPECT_EQ(genres->row_count, 6u);
}

// The read runs in a transaction of its own, nested in the user's when one is open, and leaves
// either state as it found it.
TEST(SqliteFile, CatalogReadLeavesTheTransactionStateAsItWas) {
  auto conn = open_sample_or_die();
  ASSERT_TRUE(conn->read_catalog());
  // COMMIT failing proves the catalog read left no transaction open.
  auto commit = conn->run("COMMIT");
  ASSERT_FALSE(commit);
  EXPECT_EQ(commit.error(), "cannot commit - no transaction is active");

  run_ok(*conn, "BEGIN");
  run_ok(*conn, "INSERT INTO genres (name) VALUES ('Polka')");
  auto inside = conn->read_catalog();
  ASSERT_TRUE(inside) << inside.error();
  // Inside the user's transaction, the read sees the uncommitted 7th genre.
  EXPECT_EQ(find_table(*inside, "genres")->row_count, 7u);
  run_ok(*conn, "ROLLBACK");
  // The ROLLBACK still undoes the insert, so the read neither committed nor ended the user's
  // transaction.
  EXPECT_EQ(column_texts(run_ok(*conn, "SELECT COUNT(*) FROM genres"), 0),
            std::vector<std::string>{"6"});
}

TEST(SqliteFile, CatalogOfAFileThatIsNoDatabaseFailsWithText) {
  TempDir dir;
  const std::string path = dir.file("notes.txt");
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("this is not a database, just a text file that is long enough to have a header\n", f);
  std::fclose(f);
  auto conn = SqliteConnection::open_file(path);
  // Opening succeeds because the file is not read yet. The first real read reports SQLite's
  // message, as does any later statement.
  ASSERT_TRUE(conn) << "opening reads nothing yet";
  auto catalog = (*conn)->read_catalog();
  ASSERT_FALSE(catalog);
  EXPECT_EQ(catalog.error(), "file is not a database");
  auto r = (*conn)->run("SELECT 1 FROM sqlite_master");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "file is not a database");
}

// The count to 10^9 runs long enough for a cancel to land mid-statement.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT COUNT(*) FROM n";

TEST(SqliteCancel, InterruptsTheRunningStatementFromAnotherThread) {
  auto conn = open_sample_or_die();
  // The handle is tied to the first statement run after it is taken. Later tests show it does not
  // reach later statements.
  SqliteCancel handle = conn->cancel_handle();
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // Keep cancelling until the statement gives up; the first may land before it starts.
    while (!done) {
      handle.cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto r = conn->run(kEndless);
  // done is set only after run returns, and join comes before the checks, so the canceller keeps
  // firing for the whole statement.
  done = true;
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "interrupted");
  // The next statement is not touched by the spent handle.
  handle.cancel();
  // Cancelling the spent handle again leaves the next statement alone.
  EXPECT_EQ(run_ok(*conn, "SELECT 1").rows.size(), 1u);
}

TEST(SqliteCancel, CancelBeforeStartRefusesThatStatementOnly) {
  auto conn = open_sample_or_die();
  SqliteCancel handle = conn->cancel_handle();
  // A cancel issued before the statement starts still refuses that statement. The one after it
  // runs normally.
  handle.cancel();
  auto r = conn->run("SELECT 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "interrupted");
  EXPECT_TRUE(conn->run("SELECT 1"));
}

TEST(SqliteCancel, HandleOfAFinishedStatementNeverReachesALaterOne) {
  auto conn = open_sample_or_die();
  SqliteCancel old = conn->cancel_handle();
  // old's statement is this SELECT 1. Calling cancel on it without pause during the next, longer
  // statement must not interrupt it.
  run_ok(*conn, "SELECT 1");
  std::atomic<bool> done{false};
  std::thread spammer([&] {
    while (!done) old.cancel();
  });
  auto r = conn->run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
      "SELECT COUNT(*) FROM n");
  done = true;
  spammer.join();
  ASSERT_TRUE(r) << r.error();
}

TEST(SqliteCancel, ABlankStatementUsesUpItsTicket) {
  auto conn = open_sample_or_die();
  SqliteCancel handle = conn->cancel_handle();
  handle.cancel();
  // A blank text runs nothing, yet it still consumes the pending cancel, so the SELECT after it
  // succeeds.
  EXPECT_EQ(run_ok(*conn, "  "), QueryResult{});
  EXPECT_TRUE(conn->run("SELECT 1")) << "the cancel named the blank statement, not this one";
}

TEST(SqliteCancel, HandleOutlivesTheConnection) {
  SqliteCancel handle;
  // A default-constructed handle has no connection, and cancel does nothing.
  handle.cancel();  // empty handle: nothing to do
  {
    auto conn = open_sample_or_die();
    handle = conn->cancel_handle();
  }
  // The handle outlives its connection. The test passes if this call simply returns.
  handle.cancel();  // connection closed: nothing is touched
  SUCCEED();
}

}  // namespace
}  // namespace db_client
