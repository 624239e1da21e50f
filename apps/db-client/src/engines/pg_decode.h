#pragma once
// Decoders for PostgreSQL's binary wire formats: pure functions over the raw
// value bytes. Every failure is a fixed message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace db_client {

// How the binary form of a built-in type is read. Other covers every type
// that is shown undecoded.
enum class PgValueKind : uint8_t {
  Bool,
  Int2,
  Int4,
  Int8,
  Float4,
  Float8,
  Numeric,
  Text,
  Json,
  Jsonb,
  Date,
  Time,
  Timestamp,
  Timestamptz,
  Uuid,
  Bytea,
  Other
};
PgValueKind pg_value_kind(uint32_t oid);
// Wire width of a fixed-size kind; 0 when the length varies.
size_t pg_value_width(PgValueKind kind);

// The declared type of an array column.
struct PgArrayType {
  std::string_view name;          // pg_type name of the array type, e.g. "_int4"
  uint32_t element_oid = 0;       // the declared element type
  std::string_view element_name;  // its pg_type name, e.g. "int4"
};

// Element count above which an array is shown as a placeholder, undecoded.
inline constexpr int32_t PG_ARRAY_ELEMENT_LIMIT = 100000;
// Bytes of array content before the closing mark; keeps a cell within the text
// cap.
inline constexpr size_t PG_ARRAY_OUTPUT_LIMIT = 16368;

// Renders one array value as "[a, b, NULL]" (or a placeholder) into `out`.
Result<void> decode_pg_array(const PgArrayType& type, std::string_view bytes, std::string& out);
// Appends the exact decimal text of a binary numeric to `out`.
Result<void> decode_pg_numeric(std::string_view bytes, std::string& out);

// Appends a json (or, with `jsonb` set, jsonb) value written compactly, with
// object members and number spellings as received.
Result<void> append_pg_json(std::string_view bytes, bool jsonb, std::string& out);

// Appends `text` as a JSON string literal.
void append_json_string(std::string_view text, std::string& out);

// Calendar renderings of PostgreSQL's binary date/time values (days or
// microseconds since 2000-01-01); its infinities render as "infinity" and
// "-infinity".
void append_pg_date(int32_t days, std::string& out);
void append_pg_time(int64_t micros, std::string& out);
void append_pg_timestamp(int64_t micros, std::string& out);
void append_pg_timestamptz(int64_t micros, std::string& out);
void append_pg_uuid(std::string_view bytes16, std::string& out);
// Shortest round-trip decimal without exponent; NaN, inf and -inf spelled out.
void append_pg_float(double value, std::string& out);
void append_pg_float(float value, std::string& out);

// Big-endian readers; the caller guarantees the width.
inline uint16_t pg_be16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline uint32_t pg_be32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
inline uint64_t pg_be64(const char* p) { return uint64_t{pg_be32(p)} << 32 | pg_be32(p + 4); }

}  // namespace db_client
