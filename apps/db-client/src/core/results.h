#pragma once
// Engine-neutral statement results and the schema catalog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db_client {

inline constexpr size_t ROW_CAP = 1000;
inline constexpr size_t TEXT_CAP = 16384;

struct NullCell {
  friend bool operator==(const NullCell&, const NullCell&) = default;
};
struct BytesCell {
  uint64_t length = 0;
  friend bool operator==(const BytesCell&, const BytesCell&) = default;
};

// Variants in order: Null, Int, Float, Text, Bytes.
using CellValue = std::variant<NullCell, int64_t, double, std::string, BytesCell>;

struct QueryResult {
  std::optional<uint64_t> rows_affected;
  std::vector<std::string> columns;
  std::vector<std::vector<CellValue>> rows;
  double elapsed_ms = 0;
  bool returns_rows = false;
  bool truncated = false;

  friend bool operator==(const QueryResult&, const QueryResult&) = default;
};

enum class ColumnKind : uint8_t { Integer, Real, Text, Blob, Boolean, Temporal, Decimal, Other };

struct ColumnInfo {
  std::string name;
  std::string data_type;
  ColumnKind kind = ColumnKind::Other;
  bool not_null = false;
  std::optional<std::string> default_value;  // "default" is a keyword
  bool primary_key = false;
  friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

struct ForeignKeyInfo {
  std::string column;
  std::string ref_table;
  std::string ref_column;
  friend bool operator==(const ForeignKeyInfo&, const ForeignKeyInfo&) = default;
};

struct IndexInfo {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;
  friend bool operator==(const IndexInfo&, const IndexInfo&) = default;
};

struct CatalogTable {
  std::string name;
  bool is_view = false;
  std::vector<ColumnInfo> columns;
  std::vector<ForeignKeyInfo> foreign_keys;
  std::vector<IndexInfo> indexes;
  std::optional<uint64_t> row_count;
  friend bool operator==(const CatalogTable&, const CatalogTable&) = default;
};

struct CatalogSchema {
  std::string name;
  std::vector<CatalogTable> tables;
  friend bool operator==(const CatalogSchema&, const CatalogSchema&) = default;
};

using Catalog = std::vector<CatalogSchema>;

std::string render_cell(const CellValue& cell);
ColumnKind classify_type(std::string_view declared_type);
// Cuts a text longer than TEXT_CAP bytes on a character boundary and marks it.
std::string text_cap(std::string text);
// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Wraps a name in the quote character, doubling every quote inside it.
std::string quote_identifier(std::string_view name, char quote = '"');
// Removes Unicode white space from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace db_client
