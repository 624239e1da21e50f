#pragma once
// Turns one text-protocol value of a MySQL result into a cell.
#include <string_view>

#include "core/results.h"

namespace db_client {

// `type_code` is the column's MySQL type code from the result metadata;
// `data` is null for SQL NULL.
CellValue mysql_cell(int type_code, const char *data, size_t length);

// An optional sign and one or more decimal digits that fit signed 64-bit.
std::optional<int64_t> parse_mysql_int(std::string_view text);
// The whole text as a 64-bit float; nothing else accepted.
std::optional<double> parse_mysql_double(std::string_view text);

}  // namespace db_client
