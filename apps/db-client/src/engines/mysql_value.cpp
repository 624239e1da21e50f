/*
 * Turns one text-protocol value into a cell. A null pointer becomes NULL and invalid UTF-8 becomes
 * a byte count. Integer and float type codes give numbers when the whole text parses. Everything
 * else, including numbers that fail to parse, becomes capped text.
 */
#include "engines/mysql_value.h"

#include <mysql.h>

#include <charconv>
#include <string>
#include <system_error>

namespace db_client {

namespace {

// Splits off one leading sign; from_chars itself takes "-" but not "+".
bool split_sign(std::string_view &text) {
  // Empty text counts as unsigned here; both callers then reject it by its emptiness.
  if (text.empty()) return false;
  bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  return negative;
}

}  // namespace

std::optional<int64_t> parse_mysql_int(std::string_view text) {
  bool negative = split_sign(text);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Parse the magnitude unsigned so INT64_MIN still fits.
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t max_positive = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > max_positive + 1) return std::nullopt;
    // Negatives may reach 2^63, which unsigned wraparound maps exactly to INT64_MIN, e.g.
    // "-9223372036854775808".
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > max_positive) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<double> parse_mysql_double(std::string_view text) {
  bool negative = split_sign(text);
  // A second sign, as in "--1" or "+-1", is refused here because from_chars itself would accept
  // the remaining "-".
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

CellValue mysql_cell(int type_code, const char *data, size_t length) {
  if (data == nullptr) return NullCell{};
  std::string_view bytes(data, length);
  if (!is_valid_utf8(bytes)) return BytesCell{length};
  switch (type_code) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      // An integer out of range, e.g. "18446744073709551615", falls through to text.
      if (auto v = parse_mysql_int(bytes)) return *v;
      break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      if (auto v = parse_mysql_double(bytes)) return *v;
      break;
    default:
      break;
  }
  return text_cap(std::string(bytes));
}

}  // namespace db_client
