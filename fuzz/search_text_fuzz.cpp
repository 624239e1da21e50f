// The command search's text normalisation on arbitrary bytes: valid UTF-8 out, white space
// collapsed and trimmed, normalising twice changes nothing, and the index tokens and grams of
// the result come from inside it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vorn_ui/search.h"

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once = vorn_ui::normalize_search_text(text);
  if (!valid_utf8(once)) std::abort();
  if (!once.empty() && (once.front() == ' ' || once.back() == ' ')) std::abort();
  if (once.find("  ") != std::string::npos) std::abort();
  if (vorn_ui::normalize_search_text(once) != once) std::abort();
  for (const auto& token : vorn_ui::index_tokens(once))
    if (token.empty() || once.find(token) == std::string::npos) std::abort();
  for (const auto& gram : vorn_ui::index_grams(once))
    if (gram.empty() || !valid_utf8(gram)) std::abort();
  return 0;
}
