#pragma once
// Code-point level helpers shared by the search text functions and the catalog.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_ui::search_text {

// Decodes the code point at `pos` and advances past it; invalid bytes read as U+FFFD one at a time.
char32_t next_code_point(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t cp);

// True for code points that belong inside a token (letters, digits, and anything non-ASCII that
// is not white space, punctuation or a symbol block).
bool is_token_char(char32_t cp);

// Calls `visit(std::string_view token)` for each token of a normalised text, in order.
template <class F>
void for_each_token(std::string_view normalized, F&& visit) {
  size_t pos = 0;
  size_t start = std::string_view::npos;
  while (pos < normalized.size()) {
    const size_t at = pos;
    const char32_t cp = next_code_point(normalized, pos);
    if (is_token_char(cp)) {
      if (start == std::string_view::npos) start = at;
    } else if (start != std::string_view::npos) {
      visit(normalized.substr(start, at - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) visit(normalized.substr(start));
}

// A two-code-point gram as one integer key.
inline uint64_t gram_key(char32_t a, char32_t b) {
  return (static_cast<uint64_t>(a) << 21) | static_cast<uint64_t>(b);
}

}  // namespace vorn_ui::search_text
