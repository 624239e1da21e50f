/*
 * Tests the result helpers: render_cell text for every cell variant, classify_type's mapping from
 * declared column types to ColumnKind, text_cap's byte limit, the lossy and strict UTF-8 checks,
 * identifier quoting and Unicode-aware trimming.
 */
#include "core/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace db_client {
namespace {

TEST(RenderCell, Floats) {
  struct Row {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [value, text] :
       {Row{3.0, "3.0"}, Row{-12.0, "-12.0"}, Row{0.0, "0.0"}, Row{-0.0, "-0.0"}, Row{2.5, "2.5"},
        Row{1e15, "1000000000000000"}, Row{0.1 + 0.2, "0.3"}, Row{1.0 / 3.0, "0.333333"},
        Row{-0.000001, "-0.000001"}, Row{999999999999999.0, "999999999999999.0"}, Row{4.6, "4.6"},
        Row{std::nan(""), "NaN"}, Row{inf, "inf"}, Row{-inf, "-inf"}})
    EXPECT_EQ(render_cell(CellValue(value)), text) << value;
}

// Integers print in full, including INT64_MIN, and strings pass through unchanged with tabs kept.
// Bytes print only their length, between guillemets.
TEST(RenderCell, OtherVariants) {
  EXPECT_EQ(render_cell(NullCell{}), "NULL");
  EXPECT_EQ(render_cell(int64_t{-42}), "-42");
  EXPECT_EQ(render_cell(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(render_cell(std::string("a\tb")), "a\tb");
  EXPECT_EQ(render_cell(BytesCell{16}), "\u00AB16 bytes\u00BB");
  EXPECT_EQ(render_cell(BytesCell{0}), "\u00AB0 bytes\u00BB");
}

// Matching ignores case, and "int" anywhere in the name means Integer, so point, interval and a
// name beginning with "é" all count. An empty type is Blob, but a single space is Other.
TEST(ClassifyType, Table) {
  struct Row {
    const char* declared;
    ColumnKind kind;
  };
  for (auto [declared, kind] : {Row{"INTEGER", ColumnKind::Integer},
                                Row{"int unsigned", ColumnKind::Integer},
                                Row{"point", ColumnKind::Integer},
                                Row{"interval", ColumnKind::Integer},
                                Row{"boolean", ColumnKind::Boolean},
                                Row{"varchar(20)", ColumnKind::Text},
                                Row{"character varying", ColumnKind::Text},
                                Row{"CLOB", ColumnKind::Text},
                                Row{"blob", ColumnKind::Blob},
                                Row{"", ColumnKind::Blob},
                                Row{"double precision", ColumnKind::Real},
                                Row{"Float", ColumnKind::Real},
                                Row{"REAL", ColumnKind::Real},
                                Row{"timestamp", ColumnKind::Temporal},
                                Row{"DATETIME", ColumnKind::Temporal},
                                Row{"date", ColumnKind::Temporal},
                                Row{"NUMERIC(10,2)", ColumnKind::Decimal},
                                Row{"decimal", ColumnKind::Decimal},
                                Row{"money", ColumnKind::Decimal},
                                Row{"json", ColumnKind::Other},
                                Row{"uuid", ColumnKind::Other},
                                Row{" ", ColumnKind::Other},
                                Row{"\xC3\xA9int", ColumnKind::Integer}})
    EXPECT_EQ(classify_type(declared), kind) << declared;
}

// The cap is 16384 bytes; text of exactly that size is returned unchanged. Longer text is cut back
// to the last whole UTF-8 character at or below the cap, and "… [truncated]" is appended.
TEST(TextCap, CutsOnCharacterBoundary) {
  const std::string mark = "\u2026 [truncated]";
  EXPECT_EQ(text_cap(std::string(16384, 'a')), std::string(16384, 'a'));
  EXPECT_EQ(text_cap(std::string(16385, 'a')), std::string(16384, 'a') + mark);
  // "é" (2 bytes) occupying bytes 16383..16384 straddles the cut and is dropped
  // whole.
  std::string straddle = std::string(16383, 'a') + "\u00E9" + "tail";
  // The é occupies bytes 16383 and 16384, so it is dropped and 16383 bytes remain.
  EXPECT_EQ(text_cap(straddle), std::string(16383, 'a') + mark);
  // A 4-byte character ending exactly at the cap is kept.
  std::string fits = std::string(16380, 'a') + "\U0001F600" + "x";
  // The 4-byte character fills bytes 16380 through 16383, ending exactly at the cap, so it stays.
  EXPECT_EQ(text_cap(fits), std::string(16380, 'a') + "\U0001F600" + mark);
  EXPECT_EQ(text_cap(""), "");
}

// Counts of U+FFFD show how input is split. A truncated sequence at the end gives one replacement,
// while an overlong pair gives two, a surrogate three and a code point above U+10FFFF four. An
// embedded NUL is valid. is_valid_utf8 must hold exactly when the lossy form equals the input.
TEST(Utf8, LossyReplacesEachInvalidSequence) {
  struct Row {
    std::string in;
    std::string out;
  };
  const std::string r = "\uFFFD";
  for (const auto& [in, out] :
       {Row{"plain", "plain"}, Row{"caf\xC3\xA9", "caf\u00E9"}, Row{"a\xFFz", "a" + r + "z"},
        Row{"\xC3", r}, Row{"\xE2\x82", r},                 // truncated 3-byte sequence
        Row{"\xE2\x82z", r + "z"}, Row{"\xC0\xAF", r + r},  // overlong
        Row{"\xED\xA0\x80", r + r + r},                     // surrogate
        Row{"\xF4\x90\x80\x80", r + r + r + r},             // above U+10FFFF
        Row{std::string("a\0b", 3), std::string("a\0b", 3)}}) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

// Only the chosen quote character (double quote by default) is doubled; the other quote style
// passes through.
TEST(QuoteIdentifier, DoublesTheQuoteOnly) {
  EXPECT_EQ(quote_identifier("plain"), "\"plain\"");
  EXPECT_EQ(quote_identifier("a\"b`c"), "\"a\"\"b`c\"");
  EXPECT_EQ(quote_identifier("a\"b`c", '`'), "`a\"b``c`");
  EXPECT_EQ(quote_identifier(""), "\"\"");
}

// Both ends lose ASCII whitespace and Unicode spaces such as NBSP, ideographic space, U+2028 and
// NEL. Zero-width space is not trimmed, and invalid bytes stop the trim, so "x\xFF " keeps the
// 0xFF byte.
TEST(Utf8, TrimUnicodeSpace) {
  struct Row {
    std::string in;
    std::string out;
  };
  for (const auto& [in, out] :
       {Row{"", ""}, Row{" \t\r\n", ""}, Row{"  SELECT 1;\n", "SELECT 1;"},
        Row{"\u00A0\u3000x\u2028\u0085", "x"}, Row{"a b", "a b"}, Row{"\u200Bx", "\u200Bx"},
        Row{"x\xFF ", "x\xFF"}, Row{" \xE3\x80", "\xE3\x80"}})
    EXPECT_EQ(trim_unicode_space(in), out);
}

}  // namespace
}  // namespace db_client
