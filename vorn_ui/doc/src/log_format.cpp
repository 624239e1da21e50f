// Log records: u32 LE length | u32 LE CRC-32 | payload.
#include "vorn_ui/persist.h"
#include "wire.h"

namespace vorn_ui::persist {
namespace {
constexpr std::size_t HEADER = 8;
// Larger than any change this program writes; a length past it means garbage.
constexpr std::uint32_t MAX_RECORD = 256u << 20;
}  // namespace

LogScan scan_records(std::string_view bytes, std::size_t base) {
  namespace wire = doc::wire;
  LogScan out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < HEADER) {
      out.problem = "incomplete record header at byte " + std::to_string(base + at);
      out.incomplete = true;
      break;
    }
    auto len = wire::get_u32le(bytes, at);
    auto crc = wire::get_u32le(bytes, at + 4);
    if (len == 0 || len > MAX_RECORD) {
      out.problem = "bad record length at byte " + std::to_string(base + at);
      break;
    }
    if (bytes.size() - at - HEADER < len) {
      out.problem = "incomplete record at byte " + std::to_string(base + at);
      out.incomplete = true;
      break;
    }
    auto payload = bytes.substr(at + HEADER, len);
    if (wire::crc32(payload) != crc) {
      out.problem = "checksum mismatch in record at byte " + std::to_string(base + at);
      break;
    }
    out.records.push_back(payload);
    at += HEADER + len;
    out.good_bytes = at;
  }
  return out;
}

LogScan scan_log(std::string_view bytes) {
  auto magic_len = LOG_MAGIC.size();
  if (bytes.size() < magic_len) {
    LogScan out;
    if (LOG_MAGIC.substr(0, bytes.size()) == bytes) {
      out.incomplete = !bytes.empty();
      if (out.incomplete) out.problem = "incomplete log header";
    } else {
      out.problem = "not a document log";
    }
    return out;
  }
  if (bytes.substr(0, magic_len) != LOG_MAGIC) {
    LogScan out;
    out.problem = "not a document log";
    return out;
  }
  auto out = scan_records(bytes.substr(magic_len), magic_len);
  out.good_bytes += magic_len;
  return out;
}

std::string encode_record(std::string_view payload) {
  std::string out;
  out.reserve(HEADER + payload.size());
  doc::wire::put_u32le(out, std::uint32_t(payload.size()));
  doc::wire::put_u32le(out, doc::wire::crc32(payload));
  out.append(payload);
  return out;
}

}  // namespace vorn_ui::persist
