/*
 * Turns an action address (a resource id and an action name) into one line of text and back, and
 * wraps it as a search command behind a fixed prefix. Each part is percent-escaped so that the '/'
 * joining the two parts is the only raw slash. '%', '/', bytes below 0x20 and 0x7f become %XX in
 * upper-case hex, and every other byte, including non-ASCII, is copied as is. Decoding splits the
 * text at that one slash and unescapes each part, accepting either hex case.
 */
#include "vorn_actions/action_address.h"

namespace vorn_actions {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kCommandPrefix =
    "\x01"
    "action"
    "\x1f";

bool needs_escape(unsigned char c) { return c == '%' || c == '/' || c < 0x20 || c == 0x7f; }

// Gives the output length of escape_into: each escaped byte grows from one character to three, so
// "a/b" gives 3 + 2 = 5 for "a%2Fb".
size_t escaped_size(std::string_view part) {
  size_t n = part.size();
  for (char ch : part) n += needs_escape(static_cast<unsigned char>(ch)) ? 2 : 0;
  return n;
}

void escape_into(std::string& out, std::string_view part) {
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    } else {
      out.push_back(ch);
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

ActionResult<std::string> unescape(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') {
      out.push_back(part[i]);
      continue;
    }
    // A '%' needs two characters after it, so parts such as "b%" or "a%2" end too early.
    if (part.size() - i < 3) {
      return action_error("invalid_address", "truncated escape in action address");
    }
    const int h = hex_value(part[i + 1]);
    const int l = hex_value(part[i + 2]);
    if (h < 0 || l < 0) return action_error("invalid_address", "bad escape in action address");
    // Two hex digits give 0..255; for example, "2F" gives 2*16+15 = 47, which is a '/'.
    out.push_back(static_cast<char>(h * 16 + l));
    i += 2;
  }
  return out;
}

}  // namespace

std::string ActionAddress::encode() const {
  std::string out;
  out.reserve(escaped_size(resource_id) + escaped_size(action_name) + 1);
  escape_into(out, resource_id);
  out.push_back('/');
  escape_into(out, action_name);
  return out;
}

ActionResult<ActionAddress> ActionAddress::decode(std::string_view encoded) {
  const size_t slash = encoded.find('/');
  // Escaped parts never hold a raw slash, so a second slash means the text was not made by encode.
  if (slash == std::string_view::npos || encoded.find('/', slash + 1) != std::string_view::npos) {
    return action_error("invalid_address", "an action address has exactly one '/'");
  }
  std::string resource = VORN_TRY(unescape(encoded.substr(0, slash)));
  std::string action = VORN_TRY(unescape(encoded.substr(slash + 1)));
  return ActionAddress{std::move(resource), std::move(action)};
}

std::string action_command(const ActionAddress& address) {
  return action_command(address.resource_id, address.action_name);
}

std::string action_command(std::string_view resource_id, std::string_view action_name) {
  std::string out;
  out.reserve(kCommandPrefix.size() + escaped_size(resource_id) + 1 + escaped_size(action_name));
  out += kCommandPrefix;
  escape_into(out, resource_id);
  out.push_back('/');
  escape_into(out, action_name);
  return out;
}

std::optional<ActionAddress> action_address_from_command(std::string_view command) {
  // A missing prefix and a bad address both give none; the decode error is dropped.
  if (!command.starts_with(kCommandPrefix)) return std::nullopt;
  auto address = ActionAddress::decode(command.substr(kCommandPrefix.size()));
  if (!address) return std::nullopt;
  return std::move(*address);
}

}  // namespace vorn_actions
