#pragma once
// Errors of the action framework: a machine-readable code and the text shown to people. Callers
// branch on the code, so the error is a struct rather than the framework's plain message; the
// result shape and VORN_TRY are the same.
#include <expected>
#include <string>

#include "vorn_ui/result.h"

namespace vorn_actions {

struct ActionError {
  std::string code;     // e.g. "decode_failed", "unknown_action_type"
  std::string message;  // shown as is in banners and logs

  const std::string& display_text() const { return message; }

  friend bool operator==(const ActionError&, const ActionError&) = default;
};

template <class T>
using ActionResult = std::expected<T, ActionError>;

inline std::unexpected<ActionError> action_error(std::string code, std::string message) {
  return std::unexpected<ActionError>(ActionError{std::move(code), std::move(message)});
}

}  // namespace vorn_actions
