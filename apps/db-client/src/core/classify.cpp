/*
 * Strips quoted text and comments from the SQL, counts the semicolon-separated pieces that hold
 * anything but white space, then upper-cases the remaining runs of ASCII letters and looks each
 * one up in CONFIRM_KEYWORDS. The statement count and the word scan both work on the output of
 * strip, so a semicolon or keyword inside a string or comment never counts. Only the emptiness
 * test decodes UTF-8 to recognise Unicode white space; the word scan looks at ASCII letters alone.
 */
#include "core/classify.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace db_client {
namespace {

// Quotes, comments and line feeds are all ASCII, so walking bytes gives the same stripped copy
// as walking code points: bytes of other characters are copied untouched.
std::string strip(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      size_t j = i + 1;
      while (j < n) {
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;  // doubled quote: still inside
            continue;
          }
          break;
        }
        ++j;
      }
      // Each quoted run collapses to one space, whether or not it is closed, so the words on
      // either side stay apart; an unclosed quote swallows the rest of the text.
      out += ' ';
      i = j < n ? j + 1 : n;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      size_t end = text.find('\n', i + 2);
      if (end == std::string_view::npos) break;  // runs to the end: adds nothing
      out += ' ';
      // The line feed is consumed as well, and the space stands in for it.
      i = end + 1;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;  // unclosed: adds nothing
      out += ' ';
      i = end + 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Decodes one UTF-8 sequence at `i`; invalid bytes come back as themselves (never white space).
uint32_t next_code_point(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len <= 1 || i + len > s.size()) {
    ++i;
    return b;
  }
  // The lead byte keeps its payload bits under the mask 0x1F, 0x0F or 0x07 for two, three or four
  // bytes.
  uint32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (cb & 0x3F);
  }
  i += len;
  return cp;
}

bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

bool has_content(std::string_view piece) {
  size_t i = 0;
  while (i < piece.size())
    if (!is_unicode_space(next_code_point(piece, i))) return true;
  return false;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (!is_ascii_letter(s[i])) {
      ++i;
      continue;
    }
    std::string word;
    // Digits and underscores end a word, so insert_log yields INSERT and LOG, and that text needs
    // confirmation.
    while (i < s.size() && is_ascii_letter(s[i])) {
      char c = s[i++];
      word += c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace

bool classify_statement(std::string_view text) {
  std::string stripped = strip(text);

  size_t statements = 0;
  size_t start = 0;
  while (true) {
    size_t semi = stripped.find(';', start);
    std::string_view piece(stripped.data() + start,
                           (semi == std::string::npos ? stripped.size() : semi) - start);
    // Trailing or repeated semicolons leave pieces of pure white space, which do not count:
    // "SELECT 1; " is one statement and "SELECT 1;SELECT 2" is two.
    if (has_content(piece)) ++statements;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  // Empty or comment-only text gives zero statements and so also asks for confirmation.
  if (statements != 1) return true;

  auto found = words(stripped);
  if (found.empty()) return true;
  if (found.front() == "WITH") return true;
  return std::any_of(found.begin(), found.end(), [](const std::string& w) {
    return std::find(CONFIRM_KEYWORDS.begin(), CONFIRM_KEYWORDS.end(), w) != CONFIRM_KEYWORDS.end();
  });
}

}  // namespace db_client
