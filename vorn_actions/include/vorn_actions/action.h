#pragma once
// A decoded, typed action that the host can record against the document.
#include <string_view>

#include "vorn_actions/action_error.h"
#include "vorn_actions/encoded_action.h"

namespace vorn_ui::doc {
class Document;
}

namespace vorn_actions {

class Action {
 public:
  virtual ~Action() = default;
  virtual std::string_view type_name() const = 0;
  virtual ActionResult<EncodedAction> encode() const = 0;
  // Writes the action's effect into the document; the host wraps it in one change.
  virtual ActionResult<void> apply(vorn_ui::doc::Document& doc) const = 0;
};

}  // namespace vorn_actions
