// Text normalisation for the search catalog: lower case, Latin accents folded, white space
// collapsed, and the token and gram views of the result.
#include "search_text.h"

#include <unordered_set>
#include <vector>

#include "vorn_ui/search.h"

namespace vorn_ui {
namespace search_text {

// Decodes one UTF-8 code point at `pos` and advances past it. A malformed sequence (bad lead byte,
// truncation, bad continuation byte, overlong form, surrogate or value above U+10FFFF) yields
// U+FFFD and advances just one byte, so the next call starts again at the following byte. The
// caller must keep pos < s.size().
char32_t next_code_point(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms, e.g. C0 80 decodes to 0, below 0x80, and becomes U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

// Emits one to four bytes chosen by range, e.g. U+00E9 becomes C3 A9; the value is not checked.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ASCII letters and digits, three letter-like Latin-1 signs, and any other code point outside the
// excluded ranges below, so scripts not listed count as token characters.
bool is_token_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  if (cp <= 0xBF) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;  // ª µ º; the rest is symbols
  if (cp == 0xD7 || cp == 0xF7) return false;                     // × ÷
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, currency, arrows, maths, boxes
  if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;  // variation selectors
  if (cp == 0xFEFF || cp == 0xFFFD) return false;
  return true;
}

}  // namespace search_text

namespace {

using search_text::append_utf8;
using search_text::next_code_point;

// Base letters of U+0100..U+017F (Latin Extended-A); '*' marks the two-letter ligatures.
constexpr std::string_view kLatinExtendedA =
    "aaaaaa"
    "cccccccc"
    "dddd"
    "eeeeeeeeee"
    "gggggggg"
    "hhhh"
    "iiiiiiiiii"
    "**"
    "jj"
    "kkk"
    "llllllllll"
    "nnnnnnn"
    "nn"
    "oooooo"
    "**"
    "rrrrrr"
    "ssssssss"
    "tttttt"
    "uuuuuuuuuuuu"
    "ww"
    "yyy"
    "zzzzzz"
    "s";
static_assert(kLatinExtendedA.size() == 0x80);

// Base letters of U+00C0..U+00FF; '*' marks letters written with two.
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiiidnooooo\xd7ouuuuy**aaaaaa*ceeeeiiiidnooooo\xf7ouuuuy*y";
static_assert(kLatin1.size() == 0x40);

// All C0 controls, DEL and the Unicode space and line separators count as white space.
bool is_space(char32_t cp) {
  return cp <= 0x20 || cp == 0x7F || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Appends the folded form of one code point.
void fold_into(std::string& out, char32_t cp) {
  // In ASCII only A–Z change, by adding 32.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    return;
  }
  if (cp >= 0xC0 && cp <= 0xFF) {
    const char base = kLatin1[cp - 0xC0];
    // The table holds × and ÷ as their own byte values, so they are re-encoded as UTF-8 rather
    // than pushed as single bytes.
    if (base == '\xd7') return append_utf8(out, 0xD7);
    if (base == '\xf7') return append_utf8(out, 0xF7);
    if (base != '*') return out.push_back(base);
    switch (cp) {
      case 0xC6:
      case 0xE6:
        out += "ae";
        return;
      case 0xDE:
      case 0xFE:
        out += "th";
        return;
      case 0xDF:
        out += "ss";
        return;
    }
    return append_utf8(out, cp);
  }
  if (cp >= 0x100 && cp <= 0x17F) {
    const char base = kLatinExtendedA[cp - 0x100];
    if (base != '*') return out.push_back(base);
    // Latin Extended-A has two starred pairs: Ĳ and ĳ fold to "ij", the other pair to "oe".
    out += (cp == 0x132 || cp == 0x133) ? "ij" : "oe";
    return;
  }
  if (cp >= 0x218 && cp <= 0x21B) return out.push_back(cp < 0x21A ? 's' : 't');  // Ș ș Ț ț
  if (cp >= 0x300 && cp <= 0x36F) return;  // combining accents of decomposed text
  if (cp == 0x1E9E) {                      // capital sharp s
    out += "ss";
    return;
  }
  // In this range even code points are capitals and the next odd one is the small form, e.g.
  // U+1E00 to U+1E01; U+1E96–U+1E9F do not follow that pairing and are left alone.
  if (cp >= 0x1E00 && cp <= 0x1EFF && cp % 2 == 0 && (cp <= 0x1E94 || cp >= 0x1EA0)) {
    return append_utf8(out, cp + 1);  // Latin Extended Additional pairs upper, lower
  }
  // Greek capitals lie 0x20 below their small forms; U+03A2 is unassigned and skipped.
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return append_utf8(out, cp + 0x20);  // Greek
  if (cp >= 0x410 && cp <= 0x42F) return append_utf8(out, cp + 0x20);                 // Cyrillic
  // Cyrillic U+0400–U+040F lie 0x50 below their small forms.
  if (cp >= 0x400 && cp <= 0x40F) return append_utf8(out, cp + 0x50);
  append_utf8(out, cp);
}

}  // namespace

// A space is written lazily: a run of white space only sets pending_space, and one space goes in
// before the next kept character, so runs at either end vanish, e.g. "  Ab\tC " gives "ab c".
std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = next_code_point(text, pos);
    if (is_space(cp)) {
      pending_space = !out.empty();
      continue;
    }
    const size_t before = out.size();
    if (pending_space) out.push_back(' ');
    fold_into(out, cp);
    if (out.size() == before + (pending_space ? 1 : 0)) {
      out.resize(before);  // folded to nothing (a lone combining accent): the space still waits
      continue;
    }
    pending_space = false;
  }
  return out;
}

// The first occurrence of a token wins, e.g. "ab cd ab" gives {"ab", "cd"}.
std::vector<std::string> index_tokens(std::string_view normalized) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  search_text::for_each_token(normalized, [&](std::string_view token) {
    if (seen.insert(token).second) out.emplace_back(token);
  });
  return out;
}

// Grams are told apart by gram_key of their two code points, so a gram repeated in a later token
// is listed once; each string is the bytes from the first code point's start to the second's end.
std::vector<std::string> index_grams(std::string_view normalized) {
  std::vector<std::string> out;
  std::unordered_set<uint64_t> seen;
  search_text::for_each_token(normalized, [&](std::string_view token) {
    size_t pos = 0;
    // prev_at tracks where `prev` starts, so the substring covers both code points even when they
    // are multi-byte.
    size_t prev_at = 0;
    char32_t prev = next_code_point(token, pos);
    while (pos < token.size()) {
      const size_t at = pos;
      const char32_t cp = next_code_point(token, pos);
      if (seen.insert(search_text::gram_key(prev, cp)).second) {
        out.emplace_back(token.substr(prev_at, pos - prev_at));
      }
      prev = cp;
      prev_at = at;
    }
  });
  return out;
}

}  // namespace vorn_ui
