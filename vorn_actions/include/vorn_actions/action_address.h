#pragma once
// Where an invocable action lives: a resource identifier and the action's name
// within it. The encoded form is one string that survives any bytes in either part.
#include <optional>
#include <string>
#include <string_view>

#include "vorn_actions/action_error.h"

namespace vorn_actions {

struct ActionAddress {
  std::string resource_id;
  std::string action_name;

  // "<resource>/<action>", each part with '%', '/', and control bytes written as
  // %XX; other bytes (UTF-8 included) pass unchanged.
  std::string encode() const;
  static ActionResult<ActionAddress> decode(std::string_view encoded);

  friend bool operator==(const ActionAddress&, const ActionAddress&) = default;
};

// Search commands that invoke an action: U+0001 "action" U+001F <encoded address>.
std::string action_command(const ActionAddress& address);
// The same, without an address to build first (one allocation).
std::string action_command(std::string_view resource_id, std::string_view action_name);
// The address of a search command, or nothing when the command is not an action command
// or its address does not decode.
std::optional<ActionAddress> action_address_from_command(std::string_view command);

}  // namespace vorn_actions
