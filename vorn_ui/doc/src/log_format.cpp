// Log records: u32 LE length | u32 LE CRC-32 | payload.
#include "vorn_ui/persist.h"
#include "wire.h"

namespace vorn_ui::persist {
namespace {
constexpr std::size_t HEADER = 8;
// Larger than any change this program writes; a length past it means garbage.
constexpr std::uint32_t MAX_RECORD = 256u << 20;

// Where an intact record starts at `at`: a sane length, the whole payload there, its checksum
// right. Returns the record's payload length, or 0.
std::uint32_t intact_record_at(std::string_view bytes, std::size_t at) {
  namespace wire = doc::wire;
  if (bytes.size() - at < HEADER) return 0;
  auto len = wire::get_u32le(bytes, at);
  if (len == 0 || len > MAX_RECORD || bytes.size() - at - HEADER < len) return 0;
  return wire::crc32(bytes.substr(at + HEADER, len)) == wire::get_u32le(bytes, at + 4) ? len : 0;
}

// The first offset after `from` where an intact record starts, or npos. A damaged record in the
// middle of a log costs only itself: reading picks up again at the next intact one.
std::size_t next_intact_record(std::string_view bytes, std::size_t from) {
  for (std::size_t at = from + 1; at + HEADER < bytes.size(); ++at)
    if (intact_record_at(bytes, at) != 0) return at;
  return std::string_view::npos;
}

}  // namespace

LogScan scan_records(std::string_view bytes, std::size_t base) {
  namespace wire = doc::wire;
  LogScan out;
  std::size_t at = 0;
  // Records the damage at `at` and moves past it; false when nothing intact follows.
  auto skip_damage = [&](std::string problem) {
    auto next = next_intact_record(bytes, at);
    if (next == std::string_view::npos) {
      out.problem = std::move(problem);
      return false;
    }
    out.skipped.push_back(problem + "; skipped bytes " + std::to_string(base + at) + "-" +
                          std::to_string(base + next - 1));
    at = next;
    return true;
  };
  while (at < bytes.size()) {
    if (bytes.size() - at < HEADER) {
      out.problem = "incomplete record header at byte " + std::to_string(base + at);
      out.incomplete = true;
      break;
    }
    auto len = wire::get_u32le(bytes, at);
    if (len == 0 || len > MAX_RECORD) {
      if (skip_damage("bad record length at byte " + std::to_string(base + at))) continue;
      break;
    }
    if (bytes.size() - at - HEADER < len) {
      // Either a record still being written or a damaged length; only an intact record
      // further on tells them apart.
      auto problem = "incomplete record at byte " + std::to_string(base + at);
      if (next_intact_record(bytes, at) != std::string_view::npos && skip_damage(problem)) continue;
      out.problem = std::move(problem);
      out.incomplete = true;
      break;
    }
    if (intact_record_at(bytes, at) == 0) {
      if (skip_damage("checksum mismatch in record at byte " + std::to_string(base + at))) continue;
      break;
    }
    out.records.push_back(bytes.substr(at + HEADER, len));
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
