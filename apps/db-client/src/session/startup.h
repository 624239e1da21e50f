#pragma once
// How the first root state is chosen: the start-up flags (the first one given, in this order,
// decides) and the environment variables that open the window in a known situation.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "session/session.h"

namespace db_client {

inline constexpr std::array<std::string_view, 4> START_FLAGS = {"--empty", "--status", "--connect",
                                                                "--confirm"};

enum class StartMode : uint8_t { Empty, Status, Connect, Confirm, Default };

StartMode choose_start_mode(const std::function<bool(std::string_view)>& has_flag);

// "Connection refused — retry when the server is reachable"
inline constexpr std::string_view START_ERROR_TEXT =
    "Connection refused \u2014 retry when the server is reachable";

// The variables the default start reads. A variable counts as set when it is present and its
// value is valid UTF-8 (an empty value counts).
struct StartEnv {
  std::optional<std::string> table;    // DB_CLIENT_TABLE
  std::optional<std::string> tab;      // DB_CLIENT_TAB
  std::optional<std::string> modal;    // DB_CLIENT_MODAL
  std::optional<std::string> error;    // DB_CLIENT_ERROR
  std::optional<std::string> confirm;  // DB_CLIENT_CONFIRM

  static StartEnv from_process();
  static StartEnv from(const std::function<const char*(const char*)>& getenv);
};

// The sample session, then the table and tab the environment names, then every answer they
// asked for, so the first frame already shows them.
Session build_default_session(const StartEnv& env);

class DbClientState;
// The default start's last steps on the built state: DB_CLIENT_ERROR sets the error status,
// DB_CLIENT_CONFIRM leaves a statement waiting for confirmation. (DB_CLIENT_MODAL belongs to
// the new-connection form.)
void apply_start_env(DbClientState& state, const StartEnv& env);

// Navigator at start: wide windows show it and remember "open", narrow ones hide it.
inline constexpr uint32_t NAVIGATOR_WIDE_MIN = 820;
inline constexpr uint32_t DEFAULT_WIDTH = 1280;
inline constexpr uint32_t DEFAULT_HEIGHT = 800;

}  // namespace db_client
