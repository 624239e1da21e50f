#pragma once
// The automation socket's requests without the window: splitting the byte stream into lines,
// reading a line as a request, and turning its fields into the events and actions it stands
// for. The Qt back end's server only moves bytes and hands the results to its window.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/access.h"
#include "vorn_ui/event.h"
#include "vorn_ui/result.h"

namespace vorn_ui::automation {

using json = nlohmann::json;

inline constexpr std::size_t MAX_LINE = 1 << 20;

// Requests are lines (LF, or CRLF); they may arrive split or several at once. A line longer
// than the limit is refused once and skipped up to its end.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line = MAX_LINE) : m_max(max_line) {}
  void feed(std::string_view bytes) { m_in.append(bytes); }
  // The next complete non-empty line, an error for an oversized one, or nothing yet.
  std::optional<Result<std::string>> next();

 private:
  std::string m_in;
  std::size_t m_max;
  bool m_discarding = false;
};

struct Request {
  json body;                      // the request object
  json reply_base;                // {"id": …} when the request had one, else {}
  std::optional<std::string> op;  // its "op", when a string
};
// One line as a request: a JSON object. Fails with "malformed JSON" or "request must be a
// JSON object".
Result<Request> parse_request(std::string_view line);
// The reply line: the request's id when it had one, then ok with the fields, or the error.
std::string reply_line(const json& base, const Result<json>& answer);

// Field readers that never throw: a wrong type counts as absent.
std::optional<std::string> str(const json& j, const char* key);
std::optional<double> num(const json& j, const char* key);
bool flag(const json& j, const char* key, bool otherwise);
// A number field as an int within [lo, hi] (out-of-range numbers, NaN included, are clamped).
int int_in(const json& j, const char* key, int otherwise, int lo, int hi);

// "modifiers": an array of names (control/ctrl, shift, alt, super/meta).
Result<Modifiers> modifiers_from(const json& body);
// "pointer": type move, press, release, click or leave at numeric x, y.
Result<std::vector<Event>> pointer_events(const json& body);
// "wheel": x, y, dx, dy, kind lines or pixels.
Result<Wheel> wheel_event(const json& body);
// "key": a key name or one character, with modifiers and optional text; "release" for up.
Result<Event> key_event(const json& body);
// "action": a target element and a semantic action.
struct ActionRequest {
  std::string target;
  SemanticAction action;
};
Result<ActionRequest> action_request(const json& body);

}  // namespace vorn_ui::automation
