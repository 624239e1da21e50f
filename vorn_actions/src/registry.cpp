/*
 * Keeps one decoder per type name in a sorted map, so type_names lists the names in ascending
 * order. decode looks up the decoder by the encoded type name and runs it on the payload. It
 * rejects a null result, and it rejects an action whose own type name differs from the one it was
 * decoded under.
 */
#include "vorn_actions/registry.h"

namespace vorn_actions {

void ActionRegistry::register_decoder(std::string type_name, ActionDecoder decoder) {
  m_decoders.insert_or_assign(std::move(type_name), std::move(decoder));
}

bool ActionRegistry::contains(std::string_view type_name) const {
  return m_decoders.find(type_name) != m_decoders.end();
}

std::vector<std::string> ActionRegistry::type_names() const {
  std::vector<std::string> names;
  for (const auto& [name, decoder] : m_decoders) names.push_back(name);
  return names;
}

ActionResult<std::unique_ptr<Action>> ActionRegistry::decode(const EncodedAction& encoded) const {
  auto it = m_decoders.find(encoded.type_name);
  if (it == m_decoders.end()) {
    return action_error("unknown_action_type",
                        "no decoder registered for \"" + encoded.type_name + "\"");
  }
  std::unique_ptr<Action> decoded = VORN_TRY(it->second(encoded.payload));
  // A decoder that succeeds but returns null counts as decode_failed.
  if (!decoded) return action_error("decode_failed", "decoder returned no action");
  if (decoded->type_name() != encoded.type_name) {
    return action_error("wrong_action_type", "decoder for \"" + encoded.type_name +
                                                 "\" produced \"" +
                                                 std::string(decoded->type_name()) + "\"");
  }
  return decoded;
}

}  // namespace vorn_actions
