// Feeds arbitrary bytes to the numeric decoder. A decoded value must be
// NaN, an infinity or a plain decimal: optional "-", digits, optional "." and digits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engines/pg_decode.h"

namespace {
bool plain_decimal(std::string_view text) {
  if (text == "NaN" || text == "Infinity" || text == "-Infinity") return true;
  if (text.starts_with('-')) text.remove_prefix(1);
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(dot + 1);
  return !fraction.empty() && fraction.find_first_not_of("0123456789") == std::string_view::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (db_client::decode_pg_numeric(bytes, out) && !plain_decimal(out)) __builtin_trap();
  return 0;
}
