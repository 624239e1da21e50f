#pragma once
// The unit that is routed between replicas, menus and handlers: a type name and
// the compact JSON text of the value.
#include <string>
#include <string_view>

#include "vorn_actions/action_error.h"

namespace vorn_actions {

struct EncodedAction {
  std::string type_name;
  std::string payload;

  friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

// Passes `action` through when it is of the expected type; a spec's encoder uses
// this so a mis-wired encoder cannot send a payload to the wrong handler.
ActionResult<EncodedAction> enforce_operation_type(EncodedAction action,
                                                   std::string_view expected_type);

}  // namespace vorn_actions
