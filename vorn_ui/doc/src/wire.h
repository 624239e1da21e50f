/*
 * Writes and reads the integer forms used on the wire. Varints are little-endian base-128: each
 * byte carries seven payload bits, and its high bit says another byte follows. The u32 form is a
 * fixed four-byte little-endian word. Reader walks a byte view with one cursor; a getter advances
 * it only when the read fits and refuses any read past the end. Strict UTF-8, CRC-32 and SHA-256
 * helpers are declared alongside.
 */
#pragma once
// Byte-level helpers shared by the change codec and the log format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_ui::doc::wire {

// Low groups come first: 300 gives 0xAC (the low bits 0x2C plus the continuation bit), then 0x02
// (300 >> 7). Zero gives the single byte 0x00.
inline void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

inline void put_u32le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// No bounds check, so the caller must ensure at + 4 <= b.size(). The uint8 cast before shifting
// keeps a negative char from sign-extending into the high bits.
inline std::uint32_t get_u32le(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
  return v;
}

// Bounds-checked reader; every getter returns nullopt/false once the input is exhausted.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_b(bytes) {}
  std::size_t remaining() const { return m_b.size() - m_at; }
  bool done() const { return m_at == m_b.size(); }

  std::optional<std::uint64_t> varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (m_at >= m_b.size()) return std::nullopt;
      auto byte = std::uint8_t(m_b[m_at++]);
      // The tenth byte sits at shift 63, where only one payload bit fits, so any larger byte is
      // refused rather than silently overflowing 64 bits.
      if (shift == 63 && byte > 1) return std::nullopt;
      v |= std::uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) {
        // Canonical form only: no trailing zero groups.
        if (byte == 0 && shift > 0) return std::nullopt;
        return v;
      }
    }
    return std::nullopt;
  }
  std::optional<std::uint8_t> byte() {
    if (m_at >= m_b.size()) return std::nullopt;
    return std::uint8_t(m_b[m_at++]);
  }
  // Checking n against remaining() first means a huge length read from the input cannot run past
  // the end; the view returned points into the reader's bytes.
  std::optional<std::string_view> bytes(std::uint64_t n) {
    if (n > remaining()) return std::nullopt;
    auto s = m_b.substr(m_at, n);
    m_at += n;
    return s;
  }

 private:
  std::string_view m_b;
  std::size_t m_at = 0;
};

// Strict UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s);
bool valid_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t cp);

std::uint32_t crc32(std::string_view bytes);
void sha256(std::string_view bytes, std::uint8_t out[32]);

}  // namespace vorn_ui::doc::wire
