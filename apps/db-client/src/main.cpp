// Until the window exists: open the sample database, run the sample query and
// print its result as a text table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_sqlite.h"
#include "sample.h"

namespace {

// Display width in characters; every code point counts as one column.
size_t width(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string pad(const std::string& text, size_t to) {
  return text + std::string(to - width(text), ' ');
}

}  // namespace

int main() {
  using namespace db_client;
  auto conn = SqliteConnection::open_sample();
  if (!conn) {
    std::fprintf(stderr, "open sample database: %s\n", conn.error().c_str());
    return 1;
  }
  auto result = (*conn)->run(sample_query());
  if (!result) {
    std::fprintf(stderr, "sample query: %s\n", result.error().c_str());
    return 1;
  }
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths;
  for (const auto& name : result->columns) widths.push_back(width(name));
  for (const auto& row : result->rows) {
    auto& line = cells.emplace_back();
    for (size_t c = 0; c < row.size(); ++c) {
      line.push_back(render_cell(row[c]));
      widths[c] = std::max(widths[c], width(line.back()));
    }
  }
  auto print_row = [&](const std::vector<std::string>& row) {
    std::string out;
    for (size_t c = 0; c < row.size(); ++c) out += (c ? " | " : "") + pad(row[c], widths[c]);
    std::printf("%s\n", out.c_str());
  };
  std::printf("%s\n\n%s\n\n", sample_profile().name.c_str(), std::string(sample_query()).c_str());
  print_row(result->columns);
  std::string rule;
  for (size_t c = 0; c < widths.size(); ++c) rule += (c ? "-+-" : "") + std::string(widths[c], '-');
  std::printf("%s\n", rule.c_str());
  for (const auto& row : cells) print_row(row);
  std::printf("\n%zu rows \u00B7 %.1f ms\n", result->rows.size(), result->elapsed_ms);
  return 0;
}
