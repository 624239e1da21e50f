/*
 * Builds action specs and produces their payloads. The operation and document_action factories
 * store a ready payload and take the type name from it, while the text_ factories store a text
 * parameter and an encoder under a declared type name. Each document variant builds the operation
 * form first and then switches the target. The builders set marks in place and return the same
 * spec for chaining, and encode checks unavailability first, then the ready payload, then the
 * encoder.
 */
#include "vorn_actions/action_spec.h"

namespace vorn_actions {

// Maps the automation numbers 0, 1 and 2 to None, Tracked and Immediate; any other number, such as
// -1 or 3, gives none.
std::optional<ExecutionMode> execution_mode_from_number(std::int64_t number) {
  switch (number) {
    case 0:
      return ExecutionMode::None;
    case 1:
      return ExecutionMode::Tracked;
    case 2:
      return ExecutionMode::Immediate;
    default:
      return std::nullopt;
  }
}

ActionResult<EncodedAction> enforce_operation_type(EncodedAction action,
                                                   std::string_view expected_type) {
  if (action.type_name != expected_type) {
    return action_error("wrong_action_type", "expected an action of type \"" +
                                                 std::string(expected_type) + "\", got \"" +
                                                 action.type_name + "\"");
  }
  return action;
}

ActionSpec ActionSpec::operation(std::string name, std::string label, EncodedAction payload) {
  ActionSpec spec;
  spec.m_name = std::move(name);
  spec.m_label = std::move(label);
  spec.m_target = SpecTarget::Operation;
  spec.m_type_name = payload.type_name;
  spec.m_payload = std::move(payload);
  return spec;
}

ActionSpec ActionSpec::document_action(std::string name, std::string label, EncodedAction payload) {
  ActionSpec spec = operation(std::move(name), std::move(label), std::move(payload));
  spec.m_target = SpecTarget::DocumentAction;
  return spec;
}

ActionSpec ActionSpec::text_operation(std::string name, std::string label, std::string type_name,
                                      TextParameter parameter, TextEncoder encoder) {
  ActionSpec spec;
  spec.m_name = std::move(name);
  spec.m_label = std::move(label);
  spec.m_target = SpecTarget::Operation;
  spec.m_type_name = std::move(type_name);
  spec.m_parameter = std::move(parameter);
  spec.m_encoder = std::move(encoder);
  return spec;
}

ActionSpec ActionSpec::text_document_action(std::string name, std::string label,
                                            std::string type_name, TextParameter parameter,
                                            TextEncoder encoder) {
  ActionSpec spec = text_operation(std::move(name), std::move(label), std::move(type_name),
                                   std::move(parameter), std::move(encoder));
  spec.m_target = SpecTarget::DocumentAction;
  return spec;
}

ActionSpec& ActionSpec::destructive() {
  m_destructive = true;
  return *this;
}

ActionSpec& ActionSpec::execution(Execution setting) {
  m_execution = setting;
  return *this;
}

ActionSpec& ActionSpec::unavailable(std::string code, std::string message) {
  m_unavailable = Unavailability{std::move(code), std::move(message)};
  return *this;
}

ActionResult<EncodedAction> ActionSpec::encode(const ActionArgs& args) const {
  // Unavailability is checked first, so a spec with a ready payload still refuses with its own
  // code and message.
  if (m_unavailable) return action_error(m_unavailable->code, m_unavailable->message);
  // A ready payload is returned without a type check, because the spec's type name was taken from
  // it.
  if (m_payload) return *m_payload;
  if (!m_encoder) return action_error("no_encoder", "action \"" + m_name + "\" has no payload");
  // The encoder's result must match the declared type name; if the encoder itself fails, VORN_TRY
  // leaves before the check.
  return enforce_operation_type(VORN_TRY(m_encoder(args)), m_type_name);
}

const ActionSpec* Resource::find_action(std::string_view name) const {
  // Searches the actions in order; when names repeat, the first match wins, and the pointer stays
  // valid only while actions is not resized.
  for (const ActionSpec& spec : actions)
    if (spec.name() == name) return &spec;
  return nullptr;
}

}  // namespace vorn_actions
