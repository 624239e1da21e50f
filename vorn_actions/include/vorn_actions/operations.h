#pragma once
// The entry points through which the framework hands operations to an
// application's root widget and asks it for its resources.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn_actions/action_spec.h"
#include "vorn_actions/encoded_action.h"

namespace vorn_actions {

using InvocationId = uint64_t;

struct StartReply {
  enum class Kind : uint8_t { NotHandled, Refused, Failed, Running, Succeeded };
  Kind kind = Kind::NotHandled;
  std::string message;  // for Refused and Failed

  static StartReply not_handled() { return {Kind::NotHandled, {}}; }
  static StartReply refused(std::string m) { return {Kind::Refused, std::move(m)}; }
  static StartReply failed(std::string m) { return {Kind::Failed, std::move(m)}; }
  static StartReply running() { return {Kind::Running, {}}; }
  static StartReply succeeded() { return {Kind::Succeeded, {}}; }
  friend bool operator==(const StartReply&, const StartReply&) = default;
};

struct PollReply {
  enum class Kind : uint8_t { NotMine, Running, Cancelled, Failed, Succeeded };
  Kind kind = Kind::NotMine;
  std::string code;     // for Failed
  std::string message;  // for Cancelled and Failed
  bool flag = false;    // for Succeeded: the application's completion flag

  static PollReply not_mine() { return {Kind::NotMine, {}, {}, false}; }
  static PollReply running() { return {Kind::Running, {}, {}, false}; }
  static PollReply cancelled(std::string m) { return {Kind::Cancelled, {}, std::move(m), false}; }
  static PollReply failed(std::string c, std::string m) {
    return {Kind::Failed, std::move(c), std::move(m), false};
  }
  static PollReply succeeded(bool f) { return {Kind::Succeeded, {}, {}, f}; }
  friend bool operator==(const PollReply&, const PollReply&) = default;
};

struct HandleReply {
  enum class Kind : uint8_t { NotHandled, Handled, Failed };
  Kind kind = Kind::NotHandled;
  std::string message;  // for Failed

  static HandleReply not_handled() { return {Kind::NotHandled, {}}; }
  static HandleReply handled() { return {Kind::Handled, {}}; }
  static HandleReply failed(std::string m) { return {Kind::Failed, std::move(m)}; }
  friend bool operator==(const HandleReply&, const HandleReply&) = default;
};

// A request for resources: `parent` names a resource whose children are wanted
// (absent for the top level); `window` names the window asking, when one is.
struct ResourceRequest {
  std::optional<std::string> parent;
  std::optional<std::string> window;
};

class OperationTarget {
 public:
  virtual ~OperationTarget() = default;

  // Operation type names this target handles.
  virtual std::vector<std::string> operation_types() const = 0;
  // None: not handled; Tracked: start as a tracked operation; Immediate: execute at once.
  virtual StartReply start_operation(InvocationId id, ExecutionMode mode,
                                     const EncodedAction& action) = 0;
  // Progress of a tracked operation; `cancel` asks to stop it.
  virtual PollReply poll_operation(InvocationId id, bool cancel) = 0;
  // Executes at once whenever the mode is not None.
  virtual HandleReply handle_operation(ExecutionMode mode, const EncodedAction& action) = 0;
  virtual std::vector<Resource> resources(const ResourceRequest& request) = 0;
};

}  // namespace vorn_actions
