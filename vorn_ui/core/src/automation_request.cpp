// Reading automation requests: framing, the request object and its event fields.
#include "vorn_ui/automation_request.h"

#include <algorithm>
#include <cctype>

namespace vorn_ui::automation {
namespace {

// Two spellings are accepted for the first two buttons. Anything else, including an empty string,
// is nullopt, and the caller reports "unknown button".
std::optional<PointerButton> button_from(const std::string& s) {
  if (s == "primary" || s == "left") return PointerButton::Primary;
  if (s == "secondary" || s == "right") return PointerButton::Secondary;
  if (s == "middle") return PointerButton::Middle;
  return std::nullopt;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx). For example, the two-byte
// "é" counts as 1.
std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A request's count or coordinate as an int, whatever number it sent (NaN, 1e300).
int clamped_int(double v, int lo, int hi) {
  // The negated comparison sends NaN to lo, because every comparison with NaN is false. 1e300 goes
  // to hi, and 2.7 truncates to 2.
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

}  // namespace

// Returns the next non-empty line without its '\n' or trailing '\r', or nullopt while no complete
// line is buffered. A partial line longer than m_max is dropped with one error. m_discarding then
// skips input up to the next '\n', so the tail of the oversize line is not read as a request.
std::optional<Result<std::string>> LineSplitter::next() {
  for (;;) {
    std::size_t nl = m_in.find('\n');
    if (m_discarding) {
      if (nl == std::string::npos) {
        m_in.clear();
        return std::nullopt;
      }
      m_in.erase(0, nl + 1);
      m_discarding = false;
      continue;
    }
    if (nl == std::string::npos) {
      if (m_in.size() <= m_max) return std::nullopt;
      m_in.clear();
      m_discarding = true;
      return Result<std::string>(fail("request line too long"));
    }
    std::string line = m_in.substr(0, nl);
    m_in.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines, including a lone "\r", are skipped by looping rather than returned.
    if (!line.empty()) return Result<std::string>(std::move(line));
  }
}

Result<Request> parse_request(std::string_view line) {
  Request r;
  r.body = json::parse(line, nullptr, false);
  if (r.body.is_discarded()) return fail("malformed JSON");
  if (!r.body.is_object()) return fail("request must be a JSON object");
  r.reply_base = json::object();
  // The request's "id", of any JSON type, is copied into reply_base so each reply can be paired
  // with its request. op is nullopt when "op" is missing or not a string.
  if (auto it = r.body.find("id"); it != r.body.end()) r.reply_base["id"] = *it;
  r.op = str(r.body, "op");
  return r;
}

// A successful answer that is not an object adds nothing beyond "ok": true. Answer keys overwrite
// base keys of the same name, including "id".
std::string reply_line(const json& base, const Result<json>& answer) {
  json j = base;
  j["ok"] = answer.has_value();
  if (answer) {
    if (answer->is_object())
      for (auto& [k, v] : answer->items()) j[k] = v;
  } else {
    j["error"] = answer.error();
  }
  // The replace handler substitutes invalid UTF-8 in strings instead of throwing, so the dump does
  // not fail on bad bytes.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> str(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> num(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

int int_in(const json& j, const char* key, int otherwise, int lo, int hi) {
  auto v = num(j, key);
  // A missing or non-numeric value falls back to `otherwise`, which is clamped too. With range 1
  // to 3, the value 7 gives 3.
  return v ? clamped_int(*v, lo, hi) : std::clamp(otherwise, lo, hi);
}

bool flag(const json& j, const char* key, bool otherwise) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// An absent key means no modifiers. A non-string entry or an unknown name fails the whole request.
// Duplicate names are harmless.
Result<Modifiers> modifiers_from(const json& body) {
  Modifiers m;
  auto it = body.find("modifiers");
  if (it == body.end()) return m;
  if (!it->is_array()) return fail("modifiers must be an array of names");
  for (const auto& v : *it) {
    if (!v.is_string()) return fail("modifiers must be an array of names");
    std::string s = v.get<std::string>();
    if (s == "control" || s == "ctrl")
      m.control = true;
    else if (s == "shift")
      m.shift = true;
    else if (s == "alt")
      m.alt = true;
    else if (s == "super" || s == "meta")
      m.super = true;
    else
      return fail("unknown modifier: " + s);
  }
  return m;
}

Result<std::vector<Event>> pointer_events(const json& body) {
  std::string type = str(body, "type").value_or("");
  Modifiers mods = VORN_TRY(modifiers_from(body));
  if (type == "leave") return std::vector<Event>{PointerLeave{}};
  auto x = num(body, "x"), y = num(body, "y");
  if (!x || !y) return fail("pointer events need numeric \"x\" and \"y\"");
  auto button = button_from(str(body, "button").value_or("primary"));
  if (!button) return fail("unknown button");
  int clicks = int_in(body, "clicks", 1, 1, 3);
  Point pos{*x, *y};
  if (type == "move") return std::vector<Event>{PointerMove{pos, mods}};
  if (type == "press") return std::vector<Event>{PointerPress{pos, *button, mods, clicks}};
  if (type == "release") return std::vector<Event>{PointerRelease{pos, *button, mods}};
  // A click is expanded into move, press and release at one point, and its press always has a
  // click count of 1.
  if (type == "click")
    return std::vector<Event>{PointerMove{pos, mods}, PointerPress{pos, *button, mods, 1},
                              PointerRelease{pos, *button, mods}};
  return fail("pointer \"type\" must be move, press, release, click or leave");
}

Result<Wheel> wheel_event(const json& body) {
  auto x = num(body, "x"), y = num(body, "y");
  if (!x || !y) return fail("wheel events need numeric \"x\" and \"y\"");
  Wheel w;
  w.pos = {*x, *y};
  w.dx = num(body, "dx").value_or(0);
  w.dy = num(body, "dy").value_or(0);
  std::string kind = str(body, "kind").value_or("lines");
  if (kind == "pixels")
    w.kind = WheelKind::Pixels;
  else if (kind != "lines")
    return fail("wheel \"kind\" must be lines or pixels");
  w.modifiers = VORN_TRY(modifiers_from(body));
  return w;
}

Result<Event> key_event(const json& body) {
  auto name = str(body, "key");
  if (!name || name->empty()) return fail("missing \"key\"");
  KeyEvent k;
  k.modifiers = VORN_TRY(modifiers_from(body));
  k.key = key_from_name(*name);
  // Keys held with control or super produce no text, the way shortcuts insert nothing.
  bool types = !k.modifiers.control && !k.modifiers.super;
  if (k.key == Key::Unknown) {
    // A name not in the key table is taken as a literal character only when it is one code point.
    // "é" becomes Key::Character; "foo" fails.
    if (utf8_length(*name) != 1) return fail("unknown key: " + *name);
    k.key = Key::Character;
    std::string lower = *name;
    // Only a one-byte character is lowercased, and only in `character`; `text` keeps the case, so
    // "A" gives character "a" and text "A".
    if (lower.size() == 1) lower[0] = static_cast<char>(std::tolower((unsigned char)lower[0]));
    k.character = lower;
    if (types) k.text = *name;
  } else if (k.key == Key::Space) {
    k.character = " ";
    if (types) k.text = " ";
  }
  if (auto t = str(body, "text")) k.text = *t;
  if (flag(body, "release", false)) {
    KeyRelease release;
    static_cast<KeyEvent&>(release) = k;
    return release;
  }
  KeyPress press;
  static_cast<KeyEvent&>(press) = k;
  return press;
}

Result<ActionRequest> action_request(const json& body) {
  auto target = str(body, "target");
  if (!target) return fail("missing \"target\"");
  ActionRequest r{*target, {}};
  if (auto kind = str(body, "kind")) {
    auto k = action_kind_from_name(*kind);
    if (!k) return fail("unknown action kind: " + *kind);
    r.action.kind = *k;
  }
  if (auto t = str(body, "text")) r.action.text = *t;
  // SetSelection needs an unsigned integer "caret". "anchor" defaults to the caret, which gives an
  // empty selection.
  if (r.action.kind == ActionKind::SetSelection) {
    auto caret = body.find("caret");
    if (caret == body.end() || !caret->is_number_unsigned()) return fail("missing \"caret\"");
    r.action.selection.caret = caret->get<std::size_t>();
    auto anchor = body.find("anchor");
    r.action.selection.anchor = anchor != body.end() && anchor->is_number_unsigned()
                                    ? anchor->get<std::size_t>()
                                    : r.action.selection.caret;
  }
  return r;
}

}  // namespace vorn_ui::automation
