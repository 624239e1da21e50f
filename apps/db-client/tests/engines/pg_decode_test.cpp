// The binary array and numeric decoders, driven with hand-built wire bytes.
#include "engines/pg_decode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engines/pg_types.h"

namespace db_client {
namespace {

// Big-endian byte string builder.
struct Wire {
  // Each writer appends big-endian and returns *this, so calls chain.
  std::string bytes;
  // High byte first: 0x1234 appends 0x12 and then 0x34.
  Wire& u16(uint16_t v) {
    bytes.push_back(static_cast<char>(v >> 8));
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Wire& i32(int32_t v) {
    // Going through unsigned keeps two's-complement bits, so -1 writes four 0xFF bytes.
    auto u = static_cast<uint32_t>(v);
    u16(static_cast<uint16_t>(u >> 16));
    return u16(static_cast<uint16_t>(u));
  }
  Wire& i64(int64_t v) {
    auto u = static_cast<uint64_t>(v);
    i32(static_cast<int32_t>(u >> 32));
    return i32(static_cast<int32_t>(u));
  }
  Wire& raw(std::string_view s) {
    bytes += s;
    return *this;
  }
};

// Builds the binary numeric layout: digit count, weight, sign and display scale as 16-bit fields,
// followed by the base-10000 digit groups. Weight is the power of 10000 of the first group. For
// example, weight 0 with {123, 4500} and scale 2 gives 123.4500, shown as "123.45".
std::string numeric_bytes(int16_t weight, uint16_t sign, uint16_t scale,
                          std::vector<uint16_t> digits) {
  Wire w;
  // Casting weight to uint16_t keeps a negative weight's bits.
  w.u16(static_cast<uint16_t>(digits.size()))
      .u16(static_cast<uint16_t>(weight))
      .u16(sign)
      .u16(scale);
  for (auto d : digits) w.u16(d);
  return w.bytes;
}

// A one-dimensional array; nullopt elements are NULL.
std::string array_bytes(uint32_t element_oid,
                        const std::vector<std::optional<std::string>>& elements) {
  Wire w;
  // The header is: dimension count 1, a zero second field, the element OID, then the single
  // dimension's length and lower bound 1.
  w.i32(1)
      .i32(0)
      .i32(static_cast<int32_t>(element_oid))
      .i32(static_cast<int32_t>(elements.size()))
      .i32(1);
  for (const auto& e : elements) {
    if (!e) {
      // A length of -1 marks NULL and is followed by no bytes.
      w.i32(-1);
    } else {
      w.i32(static_cast<int32_t>(e->size())).raw(*e);
    }
  }
  return w.bytes;
}

std::string be32(int32_t v) { return Wire().i32(v).bytes; }
std::string be64(int64_t v) { return Wire().i64(v).bytes; }

// The type name, element OID and element name. The placeholder label is the name without its
// leading underscore plus "[]", so "_int4" becomes "int4[]".
const PgArrayType kInt4Array{"_int4", pg_oid::kInt4, "int4"};
const PgArrayType kTextArray{"_text", pg_oid::kText, "text"};

// Text, or the error message prefixed with "error: ".
std::string numeric(const std::string& bytes) {
  std::string out;
  if (auto decoded = decode_pg_numeric(bytes, out); !decoded) return "error: " + decoded.error();
  return out;
}
std::string array(const PgArrayType& type, const std::string& bytes) {
  std::string out;
  if (auto decoded = decode_pg_array(type, bytes, out); !decoded)
    return "error: " + decoded.error();
  return out;
}

TEST(PgNumeric, RendersExactDecimals) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {numeric_bytes(0, 0, 2, {123, 4500}), "123.45"},
      {numeric_bytes(-1, 0, 1, {5000}), "0.5"},
      {numeric_bytes(1, 0, 0, {1}), "10000"},
      {numeric_bytes(0, 0x4000, 6, {1, 2}), "-1.000200"},
      {numeric_bytes(0, 0xC000, 0, {}), "NaN"},
      {numeric_bytes(0, 0xD000, 0, {}), "Infinity"},
      {numeric_bytes(0, 0xF000, 0, {}), "-Infinity"},
      {numeric_bytes(0, 0, 3, {}), "0.000"},
      {numeric_bytes(0, 0, 0, {}), "0"},
      {numeric_bytes(0, 0x4000, 2, {0}), "0.00"},  // no sign on zero
      {numeric_bytes(-1, 0x4000, 1, {5000}), "-0.5"},
      {numeric_bytes(-2, 0, 8, {12}), "0.00000012"},
      {numeric_bytes(2, 0, 0, {7, 1}), "700010000"},  // groups past the last count as 0
      {numeric_bytes(0, 0, 2, {1, 2345}), "1.23"},    // cut to the display scale
      {numeric_bytes(1, 0, 3, {12, 3456, 7800}), "123456.780"},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric(c.bytes), c.text) << c.text;
}

TEST(PgNumeric, RejectsMalformedValues) {
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", "invalid PostgreSQL numeric"},
      {std::string(7, '\0'), "invalid PostgreSQL numeric"},
      {Wire().u16(0xFFFF).u16(0).u16(0).u16(0).bytes, "negative numeric digit count"},
      {numeric_bytes(0, 0, 0, {1}) + "x", "invalid PostgreSQL numeric length"},
      {numeric_bytes(0, 0, 0, {1}).substr(0, 9), "invalid PostgreSQL numeric length"},
      {numeric_bytes(0, 0x1234, 0, {1}), "invalid PostgreSQL numeric sign"},
      {numeric_bytes(0, 0, 0, {1, 10000}), "invalid PostgreSQL numeric digit"},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric(c.bytes), "error: " + c.error) << c.error;
  // NaN with stray digits is still a length error: the length is checked first.
  EXPECT_EQ(numeric(numeric_bytes(0, 0xC000, 0, {1}).substr(0, 8)),
            "error: invalid PostgreSQL numeric length");
}

TEST(PgArray, RendersOneDimensionalArraysOfEveryElementKind) {
  const auto uuid =
      std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0\x01\x23\x45\x67\x89\xab\xcd\xef", 16);
  struct Case {
    PgArrayType type;
    std::vector<std::optional<std::string>> elements;
    std::string text;
  } cases[] = {
      {kInt4Array, {be32(1), be32(-2), be32(3)}, "[1, -2, 3]"},
      {{"_int2", pg_oid::kInt2, "int2"}, {Wire().u16(0xFFFF).bytes}, "[-1]"},
      {{"_int8", pg_oid::kInt8, "int8"}, {be64(INT64_MIN)}, "[-9223372036854775808]"},
      {{"_bool", pg_oid::kBool, "bool"},
       {std::string(1, '\1'), std::string(1, '\0')},
       "[true, false]"},
      {{"_float8", pg_oid::kFloat8, "float8"},
       {be64(std::bit_cast<int64_t>(1.0)), be64(std::bit_cast<int64_t>(0.1)),
        be64(std::bit_cast<int64_t>(-1e20)), be64(std::bit_cast<int64_t>(std::nan(""))),
        be64(std::bit_cast<int64_t>(-HUGE_VAL))},
       "[1, 0.1, -100000000000000000000, NaN, -inf]"},
      {{"_float4", pg_oid::kFloat4, "float4"},
       {be32(std::bit_cast<int32_t>(0.1f)), be32(std::bit_cast<int32_t>(HUGE_VALF))},
       "[0.1, inf]"},
      {{"_numeric", pg_oid::kNumeric, "numeric"},
       {numeric_bytes(0, 0, 2, {123, 4500}), std::nullopt},
       "[123.45, NULL]"},
      {kTextArray, {"a", "b", std::nullopt}, "[\"a\", \"b\", NULL]"},
      {kTextArray, {"say \"hi\"\\\x01\n\té"}, "[\"say \\\"hi\\\"\\\\\\u0001\\n\\té\"]"},
      {{"_varchar", pg_oid::kVarchar, "varchar"}, {""}, "[\"\"]"},
      {{"_json", pg_oid::kJson, "json"},
       {"{ \"b\" : [1, 2.50, \"x\"], \"a\": null }"},
       "[{\"b\":[1,2.50,\"x\"],\"a\":null}]"},
      {{"_jsonb", pg_oid::kJsonb, "jsonb"}, {"\x01{\"k\": true}"}, "[{\"k\":true}]"},
      {{"_date", pg_oid::kDate, "date"},
       {be32(0), be32(-1), be32(INT32_MAX), be32(INT32_MIN)},
       "[\"2000-01-01\", \"1999-12-31\", \"infinity\", \"-infinity\"]"},
      {{"_time", pg_oid::kTime, "time"},
       {be64(3723000000), be64(1500)},
       "[\"01:02:03\", \"00:00:00.001500\"]"},
      {{"_timestamp", pg_oid::kTimestamp, "timestamp"},
       {be64(86400000000LL + 250000)},
       "[\"2000-01-02 00:00:00.250\"]"},
      {{"_timestamptz", pg_oid::kTimestamptz, "timestamptz"},
       {be64(-1)},
       "[\"1999-12-31T23:59:59.999999+00:00\"]"},
      {{"_uuid", pg_oid::kUuid, "uuid"}, {uuid}, "[\"12345678-9abc-def0-0123-456789abcdef\"]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(array(c.type, array_bytes(c.type.element_oid, c.elements)), c.text) << c.text;
}

TEST(PgArray, EmptyAndPlaceholderForms) {
  // A zero-dimension array ends after the element OID: 12 bytes in all. Any extra byte is an
  // error.
  const std::string empty = Wire().i32(0).i32(0).i32(23).bytes;
  EXPECT_EQ(array(kInt4Array, empty), "[]");
  EXPECT_EQ(array(kInt4Array, empty + "x"), "error: invalid PostgreSQL empty array length");

  // Two dimensions of (2, 1) each. A placeholder is returned from the header alone, so no elements
  // are needed.
  const std::string two_d = Wire().i32(2).i32(0).i32(23).i32(2).i32(1).i32(2).i32(1).bytes;
  EXPECT_EQ(array(kInt4Array, two_d), "<int4[]: 2-dimensional array unsupported>");

  // Only the header: the 100001 count is refused before any element is read.
  const std::string huge = Wire().i32(1).i32(0).i32(23).i32(100001).i32(1).bytes;
  EXPECT_EQ(array(kInt4Array, huge), "<int4[]: 100001 elements exceeds display limit of 100000>");

  std::vector<std::optional<std::string>> many(100000, be32(7));
  // 100000 elements pass the count check but overrun the output limit, so the text is cut.
  const std::string decoded = array(kInt4Array, array_bytes(23, many));
  EXPECT_TRUE(decoded.starts_with("[7, 7, ")) << decoded.substr(0, 40);
  EXPECT_TRUE(decoded.ends_with("]… [truncated]"));

  PgArrayType bytea{"_bytea", pg_oid::kBytea, "bytea"};
  // An element type with no renderer gives a placeholder, not an error.
  EXPECT_EQ(array(bytea, array_bytes(pg_oid::kBytea, {"\x01"})),
            "<bytea[]: unsupported array element type bytea>");
  // Types like int2vector carry no leading underscore; their name is the label.
  PgArrayType vector{"int2vector", pg_oid::kInt2, "int2"};
  EXPECT_EQ(
      array(vector, Wire().i32(3).i32(0).i32(21).i32(1).i32(0).i32(1).i32(0).i32(1).i32(0).bytes),
      "<int2vector[]: 3-dimensional array unsupported>");
}

TEST(PgArray, RejectsMalformedValues) {
  // A valid one-dimension int4 header up to the element OID. Each case adds or breaks one field,
  // in parse order.
  const std::string header = Wire().i32(1).i32(0).i32(23).bytes;
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {std::string(3, '\0'), "truncated PostgreSQL array header"},
      {Wire().i32(-1).i32(0).i32(23).bytes, "invalid PostgreSQL array dimensions"},
      {Wire().i32(0).i32(0).bytes, "truncated PostgreSQL array header"},
      {header + be32(1), "truncated PostgreSQL array header"},
      {Wire().i32(0).i32(0).i32(-5).bytes, "invalid PostgreSQL array element OID"},
      {Wire().i32(0).i32(0).i32(25).bytes,
       "PostgreSQL array element OID does not match its declared type"},
      {header + be32(-1) + be32(1), "negative PostgreSQL array length"},
      {header + be32(1) + be32(1) + std::string(2, '\0'),
       "truncated PostgreSQL array element length"},
      {header + be32(1) + be32(1) + be32(-2), "negative PostgreSQL array element length"},
      {header + be32(1) + be32(1) + be32(4) + std::string(2, '\0'),
       "truncated PostgreSQL array element"},
      {header + be32(1) + be32(1) + be32(2) + std::string(2, '\0'),
       "invalid int4 array element length"},
      {array_bytes(23, {be32(1)}) + "z", "invalid trailing PostgreSQL array bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(array(kInt4Array, c.bytes), "error: " + c.error) << c.error;

  const PgArrayType bools{"_bool", pg_oid::kBool, "bool"};
  // bool accepts only one byte holding 0 or 1.
  EXPECT_EQ(array(bools, array_bytes(16, {std::string(1, '\2')})),
            "error: invalid PostgreSQL bool array element");
  EXPECT_EQ(array(bools, array_bytes(16, {std::string(2, '\1')})),
            "error: invalid PostgreSQL bool array element");
  // uuid needs exactly 16 bytes, and "short" has 5.
  EXPECT_EQ(array({"_uuid", pg_oid::kUuid, "uuid"}, array_bytes(pg_oid::kUuid, {"short"})),
            "error: invalid uuid array element length");
  EXPECT_EQ(array(kTextArray, array_bytes(25, {"\xff"})),
            "error: invalid UTF-8 in PostgreSQL text array element");
  EXPECT_EQ(array({"_jsonb", pg_oid::kJsonb, "jsonb"}, array_bytes(pg_oid::kJsonb, {"\x01{"})),
            "error: invalid PostgreSQL json value");
  // The nested numeric decoder's error is returned as it is.
  EXPECT_EQ(array({"_numeric", pg_oid::kNumeric, "numeric"},
                  array_bytes(pg_oid::kNumeric, {numeric_bytes(0, 0x1234, 0, {})})),
            "error: invalid PostgreSQL numeric sign");
}

TEST(PgArray, CutsOutputAtTheLimitButChecksEveryElement) {
  // 20 elements of 1000 letters: far past the limit.
  std::vector<std::optional<std::string>> elements(20, std::string(1000, 'x'));
  const std::string text = array(kTextArray, array_bytes(25, elements));
  EXPECT_TRUE(text.ends_with("]… [truncated]"));
  // The marker is 16 bytes (1 + 3 + 12), so the limit works out to 16384 − 16 = 16368.
  EXPECT_EQ(text.size(), PG_ARRAY_OUTPUT_LIMIT + std::string_view("]… [truncated]").size());
  EXPECT_EQ(text.size(), 16384u);

  // A bad element after the cut still fails the value.
  elements.push_back(std::string("\xff"));
  // Decoding continues past the cut, so a bad 21st element still fails the whole value.
  EXPECT_EQ(array(kTextArray, array_bytes(25, elements)),
            "error: invalid UTF-8 in PostgreSQL text array element");

  // A two-byte character straddling the limit is dropped whole.
  std::string filler(PG_ARRAY_OUTPUT_LIMIT - 3,
                     'y');  // "[" + '"' + filler = limit - 1 bytes
  // é is two bytes and would end one byte past the limit, so it is dropped whole instead of
  // leaving half a character.
  const std::string straddle = array(kTextArray, array_bytes(25, {filler + "é"}));
  EXPECT_EQ(straddle, "[\"" + filler + "]… [truncated]");
  // Exactly at the limit nothing is cut.
  std::string exact(PG_ARRAY_OUTPUT_LIMIT - 4, 'z');
  // "[\"" + exact + "\"]" is exactly the limit, so output reaching the limit is not cut.
  EXPECT_EQ(array(kTextArray, array_bytes(25, {exact})), "[\"" + exact + "\"]");
}

TEST(PgTemporal, FractionDigitsAndCalendarEdges) {
  struct Case {
    int64_t micros;
    std::string time;
  } times[] = {
      {0, "00:00:00"},
      {500000, "00:00:00.500"},
      {123456, "00:00:00.123456"},
      {86399999999, "23:59:59.999999"},
      {86400000000, "24:00:00"},
  };
  for (const auto& c : times) {
    std::string out;
    append_pg_time(c.micros, out);
    EXPECT_EQ(out, c.time);
  }
  struct DateCase {
    int32_t days;
    std::string date;
  } dates[] = {
      {0, "2000-01-01"},         {59, "2000-02-29"},    {-730119, "0001-01-01"},
      {-730120, "0000-12-31"},   {-1096, "1996-12-31"}, {2914635, "9980-01-01"},
      {-1000000, "-0738-02-03"},
  };
  for (const auto& c : dates) {
    std::string out;
    append_pg_date(c.days, out);
    EXPECT_EQ(out, c.date);
  }
  std::string out;
  append_pg_timestamptz(0, out);
  EXPECT_EQ(out, "2000-01-01T00:00:00+00:00");
  out.clear();
  // INT64_MAX and INT64_MIN are the infinity values for both timestamp kinds.
  append_pg_timestamp(INT64_MAX, out);
  EXPECT_EQ(out, "infinity");
  out.clear();
  append_pg_timestamptz(INT64_MIN, out);
  EXPECT_EQ(out, "-infinity");
}

TEST(PgJson, CompactsAndKeepsMemberOrderAndNumberSpelling) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {" { \"z\" : 1 , \"a\" : [ ] , \"m\" : { } } ", "{\"z\":1,\"a\":[],\"m\":{}}"},
      {"[1.000, 2E+3, -0, 18446744073709551615]", "[1.000,2E+3,0,18446744073709551615]"},
      {"\"tab\\tand \\u00e9\"", "\"tab\\tand é\""},
      {"{\"k\":1,\"k\":2}", "{\"k\":1,\"k\":2}"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(append_pg_json(c.in, false, out)) << c.in;
    EXPECT_EQ(out, c.out);
  }
  // A failed parse leaves out exactly as it was, with nothing half-appended.
  std::string out = "keep";
  EXPECT_EQ(append_pg_json("{\"a\":", false, out), fail("invalid PostgreSQL json value"));
  EXPECT_EQ(out, "keep");
  // With the jsonb flag set, the first byte is a version, and 2 is refused.
  EXPECT_EQ(append_pg_json("\x02{}", true, out), fail("unsupported PostgreSQL jsonb version"));
}

}  // namespace
}  // namespace db_client
