/*
 * Passes an encoded action through unchanged when its type name equals the expected one; otherwise
 * it returns a wrong_action_type error whose message names both types.
 */
#include "vorn_actions/encoded_action.h"

namespace vorn_actions {

ActionResult<EncodedAction> enforce_operation_type(EncodedAction action,
                                                   std::string_view expected_type) {
  if (action.type_name != expected_type) {
    return action_error("wrong_action_type", "expected an action of type \"" +
                                                 std::string(expected_type) + "\", got \"" +
                                                 action.type_name + "\"");
  }
  return action;
}

}  // namespace vorn_actions
