// Small shared pieces: names, hex, actors, strict accessors, UTF-8, hashing.
#include <openssl/evp.h>
#include <zlib.h>

#include <random>

#include "vorn_ui/doc.h"
#include "wire.h"

namespace vorn_ui::doc {
namespace {

template <std::size_t N>
std::string hex_of(const std::array<std::uint8_t, N>& b) {
  // Each byte becomes two lowercase digits, high nibble first, so 0xa5 gives "a5" and the output
  // is always 2*N characters.
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * N);
  for (auto x : b) {
    out.push_back(digits[x >> 4]);
    out.push_back(digits[x & 15]);
  }
  return out;
}

}  // namespace

// Gives "unknown" for any value outside the four named kinds, such as one cast from a bad byte.
std::string_view kind_name(ObjKind kind) {
  switch (kind) {
    case ObjKind::Map:
      return "map";
    case ObjKind::List:
      return "list";
    case ObjKind::Table:
      return "table";
    case ObjKind::Text:
      return "text";
  }
  return "unknown";
}

std::string to_hex(const ActorId& actor) { return hex_of(actor); }
std::string to_hex(const ChangeHash& hash) { return hex_of(hash); }

// Fills the id four bytes per random_device draw, lowest byte first; the loop steps by 4, so the
// id size must be a multiple of 4.
ActorId random_actor() {
  std::random_device rd;
  ActorId a{};
  for (std::size_t i = 0; i < a.size(); i += 4) {
    auto v = rd();
    for (std::size_t k = 0; k < 4; ++k) a[i + k] = std::uint8_t(v >> (8 * k));
  }
  return a;
}

// Null when the value is absent or holds anything but a string; the pointer refers into the
// caller's optional and lives only as long as it does.
const std::string* as_string(const std::optional<Value>& v) {
  return v ? std::get_if<std::string>(&*v) : nullptr;
}

std::optional<bool> as_bool(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  if (auto* b = std::get_if<bool>(&*v)) return *b;
  return std::nullopt;
}

// Yields the id only when the value is an object of exactly the requested kind; a table asked for
// as a map gives nothing.
std::optional<ObjId> as_object(const std::optional<Value>& v, ObjKind kind) {
  if (!v) return std::nullopt;
  if (auto* o = std::get_if<Object>(&*v); o && o->kind == kind) return o->id;
  return std::nullopt;
}

// Joins the hashes with commas and no spaces; an empty head list gives an empty string.
std::string heads_text(const std::vector<ChangeHash>& heads) {
  std::string out;
  for (const auto& h : heads) {
    if (!out.empty()) out.push_back(',');
    out += to_hex(h);
  }
  return out;
}

}  // namespace vorn_ui::doc

namespace vorn_ui::doc::wire {

// Strict decoder: it rejects stray continuation bytes, truncated sequences, overlong forms,
// surrogates and code points above 0x10ffff. So C3 A9 gives 0xe9, but C0 80 (an overlong zero)
// fails the minimum check.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = std::uint8_t(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
      auto cc = std::uint8_t(s[i + k]);
      if ((cc & 0xc0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // The smallest code point each length may encode, indexed by len; entries 0 and 1 are unused.
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool valid_utf8(std::string_view s) { return decode_utf8(s).has_value(); }

// Inverse of decode_utf8 for valid code points; it does not check cp itself.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xc0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xe0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(char(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(char(0xf0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(char(0x80 | (cp & 0x3f)));
  }
}

std::uint32_t crc32(std::string_view bytes) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  // zlib takes uInt lengths; feed large inputs in pieces.
  while (!bytes.empty()) {
    auto n = std::min<std::size_t>(bytes.size(), 1u << 30);
    c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), uInt(n));
    bytes.remove_prefix(n);
  }
  return std::uint32_t(c);
}

// Writes exactly 32 bytes to out; the digest length reported back is not used.
void sha256(std::string_view bytes, std::uint8_t out[32]) {
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr);
}

}  // namespace vorn_ui::doc::wire
