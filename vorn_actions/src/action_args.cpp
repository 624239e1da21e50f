/*
 * Keeps text arguments in a map whose transparent comparator lets text() look up a string_view key
 * without building a string; set_text replaces an existing key, and text() returns a copy, or none
 * when the key is absent.
 */
#include "vorn_actions/action_args.h"

namespace vorn_actions {

ActionArgs ActionArgs::with_value(std::string text) {
  ActionArgs args;
  args.set_text(std::string(kValueKey), std::move(text));
  return args;
}

ActionArgs& ActionArgs::set_text(std::string key, std::string text) {
  m_text.insert_or_assign(std::move(key), std::move(text));
  return *this;
}

std::optional<std::string> ActionArgs::text(std::string_view key) const {
  auto it = m_text.find(key);
  if (it == m_text.end()) return std::nullopt;
  return it->second;
}

}  // namespace vorn_actions
