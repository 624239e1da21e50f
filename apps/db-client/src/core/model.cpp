/*
 * Generates, parses and formats UUIDs, and provides the per-engine lookups behind connection
 * profiles. Every engine query goes through engine_info over the kEngines table, so a new engine
 * needs a new row there. new_profile combines a fresh random id with the engine's usual port.
 */
#include "core/model.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace db_client {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Each engine's stored word, shown name and usual port, in EngineKind order.
struct EngineInfo {
  EngineKind kind;
  std::string_view text;
  std::string_view label;
  uint16_t default_port;
};

constexpr EngineInfo kEngines[] = {
    {EngineKind::SQLite, "sqlite", "SQLite", 0},
    {EngineKind::PostgreSQL, "postgres", "PostgreSQL", 5432},
    {EngineKind::MySQL, "mysql", "MySQL", 3306},
};

const EngineInfo& engine_info(EngineKind engine) {
  for (const EngineInfo& info : kEngines)
    if (info.kind == engine) return info;
  // Reached only for an EngineKind value missing from the table; it gives the PostgreSQL row.
  return kEngines[1];
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void fill_random(uint8_t* out, size_t len) {
  size_t got = 0;
  while (got < len) {
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped.
    ssize_t n = getrandom(out + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness no identity can be trusted to be unique.
      std::fputs("read OS random source\n", stderr);
      std::abort();
    }
    got += static_cast<size_t>(n);
  }
}

}  // namespace

Uuid Uuid::new_v4() {
  Uuid id;
  fill_random(id.bytes.data(), id.bytes.size());
  id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0f) | 0x40);  // version 4
  id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // Hyphenated 8-4-4-4-12 or the plain 32-digit form; hex digits in either
  // case.
  bool hyphenated = text.size() == 36;
  // Any other length, empty text included, is rejected before any character is read.
  if (!hyphenated && text.size() != 32) return std::nullopt;
  Uuid id;
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    uint8_t& byte = id.bytes[nibble / 2];
    // An even nibble starts its byte afresh and an odd one ORs in the low half: "ab" gives 0xA0
    // and then 0xAB.
    byte = static_cast<uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
    ++nibble;
  }
  return id;
}

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout. The digits are always
    // lower-case, even when parse read upper-case ones.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

bool Uuid::is_nil() const {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

uint16_t default_port(EngineKind engine) { return engine_info(engine).default_port; }

ConnectionProfile new_profile(std::string name, EngineKind engine) {
  ConnectionProfile profile;
  profile.name = std::move(name);
  profile.host = "localhost";
  profile.id = Uuid::new_v4();
  // The SQLite row gives port 0.
  profile.port = default_port(engine);
  profile.engine = engine;
  return profile;
}

EngineKind engine_from_text(std::string_view text) {
  for (const EngineInfo& info : kEngines)
    if (info.text == text) return info.kind;
  // Anything unknown was written by a newer or foreign client; the server engines are the
  // likelier guess.
  return EngineKind::PostgreSQL;
}

std::string_view engine_text(EngineKind engine) { return engine_info(engine).text; }

std::string_view engine_label(EngineKind engine) { return engine_info(engine).label; }

std::string target_text(const ConnectionProfile& profile) {
  if (profile.engine != EngineKind::SQLite)
    return profile.host + ":" + std::to_string(profile.port) + "/" + profile.database;
  if (profile.file_path == ":memory:") return "in-memory";
  if (profile.file_path.empty()) return "no file";
  return profile.file_path;
}

}  // namespace db_client
