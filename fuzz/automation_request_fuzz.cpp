// Bytes as the automation socket receives them: split into lines (the first byte picks how
// the stream arrives in pieces), each line read as a request and every event decoder run on
// it. Nothing may crash; every reply must be one line of JSON.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vorn_ui/automation_request.h"

namespace {
using namespace vorn_ui::automation;

void check_reply(const std::string& line) {
  if (line.find('\n') != std::string::npos || !json::accept(line)) std::abort();
}

void decode(std::string_view line) {
  auto request = parse_request(line);
  if (!request) return check_reply(reply_line(json::object(), vorn_ui::fail(request.error())));
  const json& body = request->body;
  (void)modifiers_from(body);
  (void)pointer_events(body);
  (void)wheel_event(body);
  (void)key_event(body);
  (void)action_request(body);
  int n = int_in(body, "timeout_ms", 5000, 0, 600000);
  if (n < 0 || n > 600000) std::abort();
  (void)flag(body, "release", false);
  check_reply(reply_line(request->reply_base, json{{"op", request->op.value_or("")}}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t piece = 1 + data[0] % 64;
  LineSplitter lines(256);  // a small limit so oversized lines are reached too
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    lines.feed(bytes.substr(at, piece));
    while (auto line = lines.next()) {
      if (*line)
        decode(**line);
      else if (line->error().empty())
        std::abort();
    }
  }
  return 0;
}
