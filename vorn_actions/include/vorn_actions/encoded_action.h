#pragma once
// The unit that is routed between replicas, menus and handlers: a type name and
// the compact JSON text of the value.
#include <string>

namespace vorn_actions {

struct EncodedAction {
  std::string type_name;
  std::string payload;

  friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

}  // namespace vorn_actions
