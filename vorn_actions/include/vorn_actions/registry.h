#pragma once
// Decoders by type name: how an encoded payload becomes a typed action again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_actions/action.h"

namespace vorn_actions {

// Payload text -> the owned action, or an error carrying the decoder's message.
using ActionDecoder = std::function<ActionResult<std::unique_ptr<Action>>(std::string_view)>;

class ActionRegistry {
 public:
  // A later registration under the same type name replaces the earlier one.
  void register_decoder(std::string type_name, ActionDecoder decoder);
  bool contains(std::string_view type_name) const;
  std::vector<std::string> type_names() const;
  ActionResult<std::unique_ptr<Action>> decode(const EncodedAction& encoded) const;

 private:
  std::map<std::string, ActionDecoder, std::less<>> m_decoders;
};

}  // namespace vorn_actions
