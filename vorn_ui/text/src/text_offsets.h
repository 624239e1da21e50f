#pragma once
// Byte and code-point arithmetic on UTF-8 text shared by the editing core and the text widgets.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "vorn_ui/text_object.h"

namespace vorn_ui::text_offsets {

inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

inline std::size_t code_points(std::string_view s) { return count_code_points(s); }

// Byte offset of the code point with index `column` (the end when there are fewer).
inline std::size_t byte_at_column(std::string_view line, std::size_t column) {
  std::size_t i = 0;
  while (i < line.size() && column > 0) {
    ++i;
    while (i < line.size() && is_cont(static_cast<unsigned char>(line[i]))) ++i;
    --column;
  }
  return i;
}

// Where an offset lands after replacing [pos, pos + del) by `ins` bytes.
inline std::size_t map_through(std::size_t p, std::size_t pos, std::size_t del, std::size_t ins) {
  if (p < pos) return p;
  if (p >= pos + del) return p + ins - del;
  return pos + std::min(p - pos, ins);
}

}  // namespace vorn_ui::text_offsets
