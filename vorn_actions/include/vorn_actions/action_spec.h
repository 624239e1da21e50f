#pragma once
// What a resource offers: one invocable action with its label, its target and
// how it is encoded, plus the marks a menu or palette needs to present it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorn_actions/action_args.h"
#include "vorn_actions/action_error.h"
#include "vorn_actions/encoded_action.h"

namespace vorn_actions {

enum class SpecTarget : uint8_t {
  Operation,       // handed to the application's operation handler
  DocumentAction,  // decoded by the registry and dispatched against the document
};

// Passes `action` through when it is of the expected type; a spec's encoder uses
// this so a mis-wired encoder cannot send a payload to the wrong handler.
ActionResult<EncodedAction> enforce_operation_type(EncodedAction action,
                                                   std::string_view expected_type);

// How an operation runs. The numbers are what automation requests carry.
enum class ExecutionMode : uint8_t {
  None = 0,       // not an invocation: never executed
  Tracked = 1,    // started, then polled until it completes
  Immediate = 2,  // executed at once
};
// The mode a request's number names; none for a number outside the three.
std::optional<ExecutionMode> execution_mode_from_number(std::int64_t number);

struct Execution {
  ExecutionMode mode = ExecutionMode::Tracked;
  // The user confirms before the action runs.
  bool confirm = false;
  // Set when this action chose its mode deliberately; hosts then never derive one.
  bool explicit_setting = false;

  friend bool operator==(const Execution&, const Execution&) = default;
};

struct TextParameter {
  std::string label;
  std::string placeholder;
  std::optional<std::string> initial_value;  // prefilled text, e.g. the current name
};

struct Unavailability {
  std::string code;
  std::string message;
};

// Turns an invocation's arguments into the payload to route.
using TextEncoder = std::function<ActionResult<EncodedAction>(const ActionArgs&)>;

class ActionSpec {
 public:
  static ActionSpec operation(std::string name, std::string label, EncodedAction payload);
  static ActionSpec document_action(std::string name, std::string label, EncodedAction payload);
  static ActionSpec text_operation(std::string name, std::string label, std::string type_name,
                                   TextParameter parameter, TextEncoder encoder);
  static ActionSpec text_document_action(std::string name, std::string label, std::string type_name,
                                         TextParameter parameter, TextEncoder encoder);

  // Builders; they return *this so a spec reads as one expression.
  ActionSpec& destructive();
  ActionSpec& execution(Execution setting);
  ActionSpec& unavailable(std::string code, std::string message);

  const std::string& name() const { return m_name; }
  const std::string& label() const { return m_label; }
  SpecTarget target() const { return m_target; }
  const std::string& type_name() const { return m_type_name; }
  bool is_destructive() const { return m_destructive; }
  const std::optional<Execution>& execution_setting() const { return m_execution; }
  const std::optional<Unavailability>& unavailability() const { return m_unavailable; }
  const std::optional<TextParameter>& parameter() const { return m_parameter; }

  // The payload this invocation routes: the ready one, or the encoder's for `args`.
  // Refused when this action is unavailable or the encoder produced another type.
  ActionResult<EncodedAction> encode(const ActionArgs& args = {}) const;

 private:
  ActionSpec() = default;

  std::string m_name;
  std::string m_label;
  SpecTarget m_target = SpecTarget::Operation;
  std::string m_type_name;
  std::optional<EncodedAction> m_payload;
  TextEncoder m_encoder;
  std::optional<TextParameter> m_parameter;
  bool m_destructive = false;
  std::optional<Execution> m_execution;
  std::optional<Unavailability> m_unavailable;
};

// A published thing with the actions it offers.
struct Resource {
  std::string kind;  // e.g. "database.connection"
  std::string id;    // unique within the published set
  std::string title;
  std::vector<ActionSpec> actions;

  const ActionSpec* find_action(std::string_view name) const;
};

}  // namespace vorn_actions
