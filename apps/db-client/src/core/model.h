#pragma once
// Saved connections, saved queries and the engine selector.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db_client {

// A version-4 random UUID; travels as hyphenated lower-case text.
struct Uuid {
  std::array<uint8_t, 16> bytes{};

  static Uuid new_v4();  // from the OS random source
  static std::optional<Uuid> parse(std::string_view text);
  std::string to_string() const;
  bool is_nil() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

enum class EngineKind : uint8_t { SQLite = 0, PostgreSQL = 1, MySQL = 2 };

struct ConnectionProfile {
  std::string name;
  std::string host;
  std::string database;
  std::string user;
  std::string password;  // memory only; never persisted, never shown
  std::string file_path;
  Uuid id;
  uint16_t port = 0;
  bool connected = false;  // runtime only
  bool is_sample = false;
  EngineKind engine = EngineKind::SQLite;

  friend bool operator==(const ConnectionProfile&, const ConnectionProfile&) = default;
};

struct SavedQuery {
  std::string name;
  std::string sql;
  Uuid id;

  friend bool operator==(const SavedQuery&, const SavedQuery&) = default;
};

ConnectionProfile new_profile(std::string name, EngineKind engine);
uint16_t default_port(EngineKind engine);
EngineKind engine_from_text(std::string_view text);
std::string_view engine_text(EngineKind engine);
std::string_view engine_label(EngineKind engine);
std::string target_text(const ConnectionProfile& profile);

}  // namespace db_client
