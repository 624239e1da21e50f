/*
 * Tests how MySQL text-protocol values become cells. parse_mysql_int accepts only an optional
 * single sign followed by digits that fit int64, with no whitespace, fraction or hex.
 * parse_mysql_double requires the whole text to parse to a finite double. mysql_cell chooses the
 * cell by the column's type code, keeps out-of-range and decimal values as text, and turns invalid
 * UTF-8 into bytes whatever the type.
 */
#include "engines/mysql_value.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <climits>

namespace db_client {
namespace {

TEST(MysqlValue, IntegerTextMustBeSignedDigitsThatFit) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"+5", 5},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_mysql_int(c.text), c.want) << c.text;
}

TEST(MysqlValue, FloatTextMustParseWhole) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"2.5", 2.5},          {"-0", -0.0},          {"+1.5", 1.5},
      {"1e308", 1e308},      {"-3", -3.0},          {"1e999", std::nullopt},
      {"", std::nullopt},    {"abc", std::nullopt}, {"1.5x", std::nullopt},
      {"+-1", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_mysql_double(c.text), c.want) << c.text;
}

TEST(MysqlValue, CellsFollowTheTypeCode) {
  auto cell = [](int type, std::string_view text) {
    return mysql_cell(type, text.data(), text.size());
  };
  // A null data pointer means SQL NULL, whatever the column type.
  EXPECT_EQ(mysql_cell(MYSQL_TYPE_LONG, nullptr, 0), CellValue(NullCell{}));
  EXPECT_EQ(cell(MYSQL_TYPE_LONGLONG, "-42"), CellValue(int64_t{-42}));
  EXPECT_EQ(cell(MYSQL_TYPE_YEAR, "2024"), CellValue(int64_t{2024}));
  // An unsigned value too big for int64 is kept as its text rather than lost.
  EXPECT_EQ(cell(MYSQL_TYPE_LONGLONG, "18446744073709551615"),
            CellValue(std::string("18446744073709551615")));
  EXPECT_EQ(cell(MYSQL_TYPE_DOUBLE, "0.1"), CellValue(0.1));
  // Decimals stay as text so "0.10" keeps its exact digits and trailing zero.
  EXPECT_EQ(cell(MYSQL_TYPE_NEWDECIMAL, "0.10"), CellValue(std::string("0.10")));
  EXPECT_EQ(cell(MYSQL_TYPE_VAR_STRING, "42"), CellValue(std::string("42")));
  // The lambda builds a string_view from a C string, so the length stops at the embedded NUL: 2
  // bytes, and those are not valid UTF-8.
  EXPECT_EQ(cell(MYSQL_TYPE_BLOB, "\xff\xfe\x00"), CellValue(BytesCell{2}));
  // With an explicit length of 3, valid UTF-8 containing a NUL is text even in a BLOB column.
  EXPECT_EQ(mysql_cell(MYSQL_TYPE_BLOB, "a\0b", 3), CellValue(std::string("a\0b", 3)));
  // Invalid UTF-8 is bytes whatever the column claims to be.
  EXPECT_EQ(cell(MYSQL_TYPE_LONG, "\xc3"), CellValue(BytesCell{1}));
  const std::string long_text(TEXT_CAP + 1, 'y');
  EXPECT_EQ(cell(MYSQL_TYPE_STRING, long_text),
            CellValue(std::string(TEXT_CAP, 'y') + "\u2026 [truncated]"));
}

}  // namespace
}  // namespace db_client
