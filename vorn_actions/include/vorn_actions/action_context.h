#pragma once
#include <optional>
#include <string>

namespace vorn_actions {

// Who asked for a dispatched action, kept with it in the host's report.
struct ActionContext {
  std::string source_id;             // the application's desktop identifier
  std::string source_name;           // shown name of the source, e.g. "Database"
  std::string description;           // human description of the action
  std::optional<std::string> actor;  // filled in by the host: the replica that applied it

  friend bool operator==(const ActionContext&, const ActionContext&) = default;
};

}  // namespace vorn_actions
