#pragma once
// Arguments of one invocation, keyed by parameter name.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_actions {

class ActionArgs {
 public:
  ActionArgs() = default;
  // The key text actions read their single text argument under.
  static constexpr std::string_view kValueKey = "value";

  static ActionArgs with_value(std::string text);
  ActionArgs& set_text(std::string key, std::string text);
  std::optional<std::string> text(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> m_text;
};

}  // namespace vorn_actions
