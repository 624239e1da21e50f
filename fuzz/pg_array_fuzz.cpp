// Feeds arbitrary bytes to the array decoder. The first byte picks the
// declared array type; the rest is the value. A decoded value must be valid
// UTF-8 and fit the cell text cap.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "engines/pg_decode.h"
#include "engines/pg_types.h"
#include "core/results.h"

using namespace db_client;

namespace {
constexpr PgArrayType kTypes[] = {
    {"_bool", pg_oid::kBool, "bool"},
    {"_int2", pg_oid::kInt2, "int2"},
    {"_int4", pg_oid::kInt4, "int4"},
    {"_int8", pg_oid::kInt8, "int8"},
    {"_float4", pg_oid::kFloat4, "float4"},
    {"_float8", pg_oid::kFloat8, "float8"},
    {"_numeric", pg_oid::kNumeric, "numeric"},
    {"_text", pg_oid::kText, "text"},
    {"_varchar", pg_oid::kVarchar, "varchar"},
    {"_json", pg_oid::kJson, "json"},
    {"_jsonb", pg_oid::kJsonb, "jsonb"},
    {"_date", pg_oid::kDate, "date"},
    {"_time", pg_oid::kTime, "time"},
    {"_timestamp", pg_oid::kTimestamp, "timestamp"},
    {"_timestamptz", pg_oid::kTimestamptz, "timestamptz"},
    {"_uuid", pg_oid::kUuid, "uuid"},
    {"_bytea", pg_oid::kBytea, "bytea"},
    {"int2vector", pg_oid::kInt2, "int2"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PgArrayType& type = kTypes[data[0] % std::size(kTypes)];
  std::string out;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (decode_pg_array(type, bytes, out)) {
    if (out.size() > TEXT_CAP || !is_valid_utf8(out)) __builtin_trap();
  }
  return 0;
}
