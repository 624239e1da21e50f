#pragma once
// PostgreSQL's built-in types by OID. libpq reports column types as bare OIDs;
// the names here are pg_type.typname, which is what placeholders and array
// labels show. Types outside this table are looked up on the connection.
#include <cstdint>
#include <span>
#include <string_view>

namespace db_client {

namespace pg_oid {
inline constexpr uint32_t kBool = 16;
inline constexpr uint32_t kBytea = 17;
inline constexpr uint32_t kName = 19;
inline constexpr uint32_t kInt8 = 20;
inline constexpr uint32_t kInt2 = 21;
inline constexpr uint32_t kInt4 = 23;
inline constexpr uint32_t kText = 25;
inline constexpr uint32_t kJson = 114;
inline constexpr uint32_t kFloat4 = 700;
inline constexpr uint32_t kFloat8 = 701;
inline constexpr uint32_t kBpchar = 1042;
inline constexpr uint32_t kVarchar = 1043;
inline constexpr uint32_t kDate = 1082;
inline constexpr uint32_t kTime = 1083;
inline constexpr uint32_t kTimestamp = 1114;
inline constexpr uint32_t kTimestamptz = 1184;
inline constexpr uint32_t kNumeric = 1700;
inline constexpr uint32_t kUuid = 2950;
inline constexpr uint32_t kJsonb = 3802;
}  // namespace pg_oid

struct PgTypeInfo {
  uint32_t oid = 0;
  std::string_view name;
  uint32_t element = 0;  // typelem; meaningful for arrays
  char category = 'U';   // typcategory; 'A' marks an array
};

// True when values of the type travel in the binary array format.
inline bool is_array_type(const PgTypeInfo& type) {
  return type.category == 'A' && type.element != 0;
}

const PgTypeInfo* builtin_pg_type(uint32_t oid);
std::span<const PgTypeInfo> builtin_pg_types();

}  // namespace db_client
