#pragma once
// Writing a query result as a CSV file: UTF-8, LF line ends, every field quoted, and a guard
// against spreadsheet formulas.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/results.h"

namespace db_client {

// One field: quoted, quotes doubled, an apostrophe in front when a spreadsheet would read the
// text as a formula (=, +, - or @ after leading white space and control characters).
std::string csv_field(std::string_view text);
// One record with its line feed.
std::string csv_record(const std::vector<std::string>& fields);

// Creates `path` (never replacing an existing file) and writes the header and every row, one
// write per record. Returns the number of rows written, or "CSV export failed: " and the
// system's text; whatever was written before a failure stays on disk.
Result<size_t> write_csv_file(const std::string& path, const QueryResult& result);

// "Exported 3 rows to /tmp/x.csv" (the path shown with invalid UTF-8 replaced).
std::string export_success_text(size_t rows, std::string_view path);

}  // namespace db_client
