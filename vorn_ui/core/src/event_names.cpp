/*
 * Maps keys to the names that automation scripts use, and back. kNames serves both directions.
 * key_from_name compares case-insensitively against the table first and then against a few
 * aliases, so "enter", "ENTER" and "Return" all give Key::Enter.
 */
#include <array>
#include <cctype>
#include <string_view>

#include "vorn_ui/event.h"

namespace vorn_ui {

namespace {
struct KeyName {
  Key key;
  const char* name;
};
constexpr std::array kNames{
    KeyName{Key::Enter, "Enter"},
    KeyName{Key::Escape, "Escape"},
    KeyName{Key::Tab, "Tab"},
    KeyName{Key::Backtab, "Backtab"},
    KeyName{Key::Backspace, "Backspace"},
    KeyName{Key::Delete, "Delete"},
    KeyName{Key::Insert, "Insert"},
    KeyName{Key::Left, "ArrowLeft"},
    KeyName{Key::Right, "ArrowRight"},
    KeyName{Key::Up, "ArrowUp"},
    KeyName{Key::Down, "ArrowDown"},
    KeyName{Key::Home, "Home"},
    KeyName{Key::End, "End"},
    KeyName{Key::PageUp, "PageUp"},
    KeyName{Key::PageDown, "PageDown"},
    KeyName{Key::Space, "Space"},
    KeyName{Key::Menu, "ContextMenu"},
    KeyName{Key::F1, "F1"},
    KeyName{Key::F2, "F2"},
    KeyName{Key::F3, "F3"},
    KeyName{Key::F4, "F4"},
    KeyName{Key::F5, "F5"},
    KeyName{Key::F6, "F6"},
    KeyName{Key::F7, "F7"},
    KeyName{Key::F8, "F8"},
    KeyName{Key::F9, "F9"},
    KeyName{Key::F10, "F10"},
    KeyName{Key::F11, "F11"},
    KeyName{Key::F12, "F12"},
    KeyName{Key::Shift, "Shift"},
    KeyName{Key::Control, "Control"},
    KeyName{Key::Alt, "Alt"},
    KeyName{Key::Super, "Super"},
    KeyName{Key::Character, "Character"},
    KeyName{Key::Unknown, "Unknown"},
};

// Compares letters case-insensitively, in ASCII only. Bytes pass through unsigned char so tolower
// gets valid values; non-ASCII bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

const char* key_name(Key key) {
  for (const auto& k : kNames)
    if (k.key == key) return k.name;
  // Only reached for a key absent from kNames.
  return "Unknown";
}

Key key_from_name(const std::string& name) {
  for (const auto& k : kNames)
    if (iequals(name, k.name)) return k.key;
  // Common aliases people type in scripts.
  if (iequals(name, "Return")) return Key::Enter;
  if (iequals(name, "Esc")) return Key::Escape;
  if (iequals(name, "Left")) return Key::Left;
  if (iequals(name, "Right")) return Key::Right;
  if (iequals(name, "Up")) return Key::Up;
  if (iequals(name, "Down")) return Key::Down;
  if (iequals(name, "Menu")) return Key::Menu;
  // A literal single space is accepted as Space. An exact comparison is enough, because a space
  // has no case.
  if (name == " ") return Key::Space;
  return Key::Unknown;
}

}  // namespace vorn_ui
