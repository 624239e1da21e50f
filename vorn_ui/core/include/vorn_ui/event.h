#pragma once
// Input events as widgets receive them. Pointer positions are already logical pixels: the window
// divides device positions by its scale factor before any widget sees them, so widgets must not
// divide again.
#include <cstdint>
#include <string>
#include <variant>

#include "vorn_ui/geometry.h"

namespace vorn_ui {

struct Modifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // the "logo" key (Meta on X11)

  // Control or Super: the one modifier for shortcuts, so both keyboard traditions work.
  bool command() const { return control || super; }
  bool none() const { return !control && !shift && !alt && !super; }
  friend bool operator==(const Modifiers &, const Modifiers &) = default;
};

enum class PointerButton : uint8_t { Primary, Secondary, Middle };

// Keys with a meaning of their own. Everything that produces a character is Key::Character with
// KeyEvent::character set.
enum class Key : uint8_t {
  Unknown,
  Character,
  Enter,  // Return and keypad Enter
  Escape,
  Tab,
  Backtab,  // Shift+Tab as some platforms report it
  Backspace,
  Delete,
  Insert,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Space,
  Menu,  // the context-menu key
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Shift,
  Control,
  Alt,
  Super,
};

struct PointerMove {
  Point pos;
  Modifiers modifiers;
};

struct PointerPress {
  Point pos;
  PointerButton button = PointerButton::Primary;
  Modifiers modifiers;
  int click_count = 1;  // 2 for a double click, 3 for a triple click
};

struct PointerRelease {
  Point pos;
  PointerButton button = PointerButton::Primary;
  Modifiers modifiers;
};

// The pointer left the window; hover states should clear.
struct PointerLeave {};

enum class WheelKind : uint8_t {
  Lines,   // a mouse wheel: delta counts text lines
  Pixels,  // a touchpad or precise wheel: delta is logical pixels
};

// Positive dy scrolls toward the top of the content (wheel turned away from the user), positive dx
// toward the left.
struct Wheel {
  Point pos;
  WheelKind kind = WheelKind::Lines;
  double dx = 0;
  double dy = 0;
  Modifiers modifiers;
};

struct KeyEvent {
  Key key = Key::Unknown;
  // For Key::Character: the key's own character, letters in lower case ("n" for Ctrl+Shift+N), so
  // shortcuts compare without caring about Shift or Caps Lock.
  std::string character;
  // What typing this key inserts; empty for control chords and named keys.
  std::string text;
  Modifiers modifiers;
  bool repeat = false;
};

struct KeyPress : KeyEvent {};
struct KeyRelease : KeyEvent {};

// The window gained or lost keyboard focus.
struct WindowFocus {
  bool gained = false;
};

// Input method: text composed and committed.
struct ImeCommit {
  std::string text;
};

// Input method: text being composed (empty ends the composition). `cursor` is a byte offset into
// `text`.
struct ImePreedit {
  std::string text;
  size_t cursor = 0;
};

using Event = std::variant<PointerMove, PointerPress, PointerRelease, PointerLeave, Wheel, KeyPress,
                           KeyRelease, WindowFocus, ImeCommit, ImePreedit>;

// The pointer position of a pointer or wheel event, if it has one.
inline const Point *event_position(const Event &e) {
  if (auto *m = std::get_if<PointerMove>(&e)) return &m->pos;
  if (auto *p = std::get_if<PointerPress>(&e)) return &p->pos;
  if (auto *r = std::get_if<PointerRelease>(&e)) return &r->pos;
  if (auto *w = std::get_if<Wheel>(&e)) return &w->pos;
  return nullptr;
}

// True for a key press of `key` (with any modifiers).
inline bool is_key_press(const Event &e, Key key) {
  auto *k = std::get_if<KeyPress>(&e);
  return k && k->key == key;
}

// Stable names for keys ("Enter", "ArrowDown", "a" for characters) used by the automation protocol;
// key_from_name accepts the same names.
const char *key_name(Key key);
Key key_from_name(const std::string &name);

}  // namespace vorn_ui
