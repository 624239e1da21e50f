/*
 * Renders result cells as display text, maps declared column types to ColumnKind, and handles
 * UTF-8 text: validation, lossy repair, capping on a character boundary and trimming Unicode white
 * space. valid_sequence is the UTF-8 checker in this file, and is_valid_utf8, utf8_lossy and
 * trim_unicode_space all step through text with it. decode_at is called only on sequences that
 * valid_sequence has accepted.
 */
#include "core/results.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace db_client {

namespace {

constexpr std::string_view kTruncatedMark = "\u2026 [truncated]";
constexpr std::string_view kReplacement = "\uFFFD";

std::string render_float(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Large enough for %.6f of the largest double (309 digits).
  char buf[400];
  // Whole numbers below 1e15 keep one decimal so they read as floats: 3.0 stays "3.0".
  if (x == std::trunc(x) && std::fabs(x) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.1f", x);
    return buf;
  }
  // Other values get six decimals, then trailing zeros and a bare point are removed. 2.5 prints as
  // "2.500000" and ends as "2.5"; 1e15 ends as "1000000000000000".
  std::snprintf(buf, sizeof buf, "%.6f", x);
  std::string out = buf;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there do
// not start one. On 0, *bad_len is how many bytes form the invalid maximal
// subpart.
size_t valid_sequence(std::string_view text, size_t i, size_t* bad_len) {
  auto c = static_cast<unsigned char>(text[i]);
  *bad_len = 1;
  if (c < 0x80) return 1;
  size_t need;
  // Narrowing the range of the second byte rejects overlong forms, surrogates and values above
  // U+10FFFF; later bytes only need to be continuation bytes.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < need; ++k) {
    if (i + k >= text.size()) {
      *bad_len = k;
      return 0;
    }
    auto b = static_cast<unsigned char>(text[i + k]);
    bool ok = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!ok) {
      *bad_len = k;
      // For E2 82 41 the third byte fails at k = 2, so bad_len is 2. The caller emits one
      // replacement for E2 82 and then reads 41 again as its own character.
      return 0;
    }
  }
  return need;
}

uint32_t decode_at(std::string_view text, size_t i, size_t len) {
  auto c = static_cast<unsigned char>(text[i]);
  if (len == 1) return c;
  uint32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string render_cell(const CellValue& cell) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, NullCell>) {
          return "NULL";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return render_float(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else {
          return "\u00AB" + std::to_string(v.length) + " bytes\u00BB";
        }
      },
      cell);
}

ColumnKind classify_type(std::string_view declared_type) {
  std::string t(declared_type);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The checks run in this order and the first hit wins: BIGINT is Integer, VARCHAR(20) is Text,
  // DOUBLE PRECISION is Real, DATETIME is Temporal, NUMERIC(10,2) is Decimal, and an empty type is
  // Blob.
  if (contains(t, "INT")) return ColumnKind::Integer;
  if (contains(t, "BOOL")) return ColumnKind::Boolean;
  if (contains(t, "CHAR") || contains(t, "CLOB") || contains(t, "TEXT")) return ColumnKind::Text;
  if (contains(t, "BLOB") || t.empty()) return ColumnKind::Blob;
  if (contains(t, "REAL") || contains(t, "FLOA") || contains(t, "DOUB")) return ColumnKind::Real;
  if (contains(t, "DATE") || contains(t, "TIME")) return ColumnKind::Temporal;
  if (contains(t, "NUMERIC") || contains(t, "DECIMAL") || contains(t, "MONEY"))
    return ColumnKind::Decimal;
  return ColumnKind::Other;
}

std::string text_cap(std::string text) {
  if (text.size() <= TEXT_CAP) return text;
  size_t cut = TEXT_CAP;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  text.resize(cut);
  text.append(kTruncatedMark);
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t len = valid_sequence(bytes, i, &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  // Almost every value is valid already; copy it without rebuilding.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t len = valid_sequence(bytes, i, &bad);
    if (len == 0) {
      out.append(kReplacement);
      // Skipping the whole maximal invalid subpart puts one U+FFFD for it rather than one per
      // byte.
      i += bad;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string quote_identifier(std::string_view name, char quote) {
  std::string out(1, quote);
  for (char c : name) {
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t bad = 0;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = valid_sequence(text, begin, &bad);
    // An invalid sequence stops trimming just as a non-space does, so invalid bytes at the start
    // are kept.
    if (len == 0 || !is_unicode_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    // Walks back over at most three continuation bytes to the probable lead byte of the last
    // character, never going past begin.
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    size_t len = valid_sequence(text, start, &bad);
    // The sequence found must end exactly at end. For text ending in U+3000 (E3 80 80), start
    // lands on E3, len is 3, and that character is trimmed.
    if (len != end - start || !is_unicode_space(decode_at(text, start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace db_client
