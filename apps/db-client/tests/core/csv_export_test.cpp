/*
 * Tests CSV export end to end: csv_field's quoting and formula guard, then write_csv_file writing
 * a header line and one line per row into a fresh TempDir path. The file tests also cover refusing
 * an existing file, reporting the system error text, and the success message. Expected file
 * contents are compared byte for byte through vorn_test::read_file.
 */
#include "core/csv_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/model.h"
#include "files.h"
#include "temp_dir.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

// Every field is wrapped in double quotes, and inner quotes are doubled. A leading =, @, - or +
// gets a ' prefix inside the quotes, even after leading ASCII blanks or control bytes: " @x"
// becomes "' @x". A sign later in the text, as in "a=b", is left alone.
TEST(CsvField, QuotingAndFormulaGuard) {
  struct Case {
    std::string text;
    std::string field;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=SUM(A1:A2)", "\"'=SUM(A1:A2)\""},
      {" @x", "\"' @x\""},
      {"-0.5", "\"'-0.5\""},
      {"+1", "\"'+1\""},
      {"\t\r\n\x01\x7f=x", "\"'\t\r\n\x01\x7f=x\""},
      {"a'b", "\"a'b\""},
      {"a=b", "\"a=b\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"a,b\nc", "\"a,b\nc\""},
      {"\xC2\xA0=x", "\"\xC2\xA0=x\""},  // non-ASCII space does not count as leading blank
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// Builds a row-returning QueryResult from column names and rows, with returns_rows set.
QueryResult result_of(std::vector<std::string> columns, std::vector<std::vector<CellValue>> rows) {
  QueryResult r;
  r.returns_rows = true;
  r.columns = std::move(columns);
  r.rows = std::move(rows);
  return r;
}

// The returned count is data rows only, not the header. A null cell is written as the text NULL,
// and each line ends in a single \n.
TEST(WriteCsvFile, TwoLinesWithNull) {
  TempDir dir;
  auto path = dir.file("out.csv");
  auto written =
      write_csv_file(path, result_of({"a", "b"}, {{CellValue(int64_t{1}), CellValue()}}));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 1u);
  EXPECT_EQ(vorn_test::read_file(path), "\"a\",\"b\"\n\"1\",\"NULL\"\n");
}

// Header names are guarded like cells, so "-total" gets the ' prefix. The float cell's text is
// taken from render_cell so this test does not pin float formatting.
TEST(WriteCsvFile, RowsInOrderWithGuardedHeaderAndCells) {
  TempDir dir;
  auto path = dir.file("out.csv");
  auto r = result_of({"-total", "name"}, {{CellValue(int64_t{-5}), CellValue(std::string("x\"y"))},
                                          {CellValue(0.5), CellValue(std::string("@home"))}});
  ASSERT_TRUE(write_csv_file(path, r));
  EXPECT_EQ(vorn_test::read_file(path), "\"'-total\",\"name\"\n\"'-5\",\"x\"\"y\"\n\"" +
                                            render_cell(CellValue(0.5)) + "\",\"'@home\"\n");
}

TEST(WriteCsvFile, ZeroRowsWritesTheHeaderOnly) {
  TempDir dir;
  auto path = dir.file("empty.csv");
  auto written = write_csv_file(path, result_of({"id"}, {}));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, 0u);
  EXPECT_EQ(vorn_test::read_file(path), "\"id\"\n");
  EXPECT_EQ(export_success_text(0, path), "Exported 0 rows to " + path);
}

// The existing content must survive. The error is "CSV export failed: " followed by the system's
// message.
TEST(WriteCsvFile, NeverReplacesAnExistingFile) {
  TempDir dir;
  auto path = dir.file("taken.csv");
  vorn_test::write_file(path, "keep me");
  auto written = write_csv_file(path, result_of({"a"}, {{CellValue(int64_t{1})}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "CSV export failed: File exists");
  EXPECT_EQ(vorn_test::read_file(path), "keep me");
}

TEST(WriteCsvFile, MissingDirectoryFailsWithTheSystemText) {
  TempDir dir;
  auto written = write_csv_file(dir.file("no/such/dir.csv"), result_of({"a"}, {}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "CSV export failed: No such file or directory");
}

// The path is shown with invalid UTF-8 replaced, so the 0xFF byte becomes U+FFFD (EF BF BD).
TEST(ExportSuccessText, ShowsInvalidUtf8Replaced) {
  EXPECT_EQ(export_success_text(3, "/tmp/a\xff.csv"), "Exported 3 rows to /tmp/a\xEF\xBF\xBD.csv");
}

}  // namespace
}  // namespace db_client
