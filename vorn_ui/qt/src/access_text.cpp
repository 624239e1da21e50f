/*
 * Connects a screen reader's text interface to the framework's text nodes. It converts between
 * QString UTF-16 indices and the UTF-8 byte offsets stored on nodes, and it decides by role what
 * may be read or edited, so a password yields no text, caret or selection. It also builds the new
 * value for an edit and finds the single differing run between two texts.
 */
#include "access_text.h"

#include <algorithm>

#include "font_text_renderer.h"

namespace vorn_ui::access_text {

namespace {

bool is_text_role(AccessRole role) {
  return role == AccessRole::TextEditor || role == AccessRole::TextInput ||
         role == AccessRole::PasswordInput;
}

int clamp_index(int index, int size) { return std::clamp(index, 0, size); }

// A run boundary never splits a surrogate pair, or the event would carry half a character.
bool splits_pair(const QString& s, int at) {
  // True when the index falls on a low surrogate, that is, between the two halves of one
  // character.
  return at > 0 && at < s.size() && s[at].isLowSurrogate();
}

}  // namespace

bool readable(const AccessNode& node) { return is_text_role(node.role); }

bool editable(const AccessNode& node) {
  return node.role == AccessRole::TextEditor || node.role == AccessRole::TextInput;
}

QString shown(const AccessNode& node) {
  // A password's text never leaves the widget, not even its length.
  if (!readable(node) || node.role == AccessRole::PasswordInput) return {};
  return to_qstring(node.value);
}

// Decodes the first byte bytes and counts UTF-16 units. "é" is two bytes but one unit, so byte 2
// maps to index 1.
int index_of_byte(const std::string& utf8, std::size_t byte) {
  return static_cast<int>(to_qstring(std::string_view(utf8).substr(0, byte)).size());
}

// The inverse: the index is clamped to the text, and the bytes of that prefix are counted.
std::size_t byte_of_index(const std::string& utf8, int index) {
  const QString text = to_qstring(utf8);
  return to_utf8(text.left(clamp_index(index, static_cast<int>(text.size())))).size();
}

int caret(const AccessNode& node) {
  if (!node.text_selection || node.role == AccessRole::PasswordInput) return 0;
  return index_of_byte(node.value, node.text_selection->caret);
}

std::optional<Span> selected(const AccessNode& node) {
  if (!node.text_selection || node.role == AccessRole::PasswordInput) return std::nullopt;
  int a = index_of_byte(node.value, node.text_selection->anchor);
  int c = index_of_byte(node.value, node.text_selection->caret);
  if (a == c) return std::nullopt;
  // The span is ordered whichever way the selection was made.
  return Span{std::min(a, c), std::max(a, c)};
}

std::optional<AccessTextSelection> selection_for(const AccessNode& node, int anchor, int caret) {
  if (!node.text_selection || node.role == AccessRole::PasswordInput) return std::nullopt;
  return AccessTextSelection{byte_of_index(node.value, anchor), byte_of_index(node.value, caret)};
}

// With value "abc", start 1, end 2 and "XY", the result is "aXYc" with the caret at byte 3.
// Reversed or out-of-range indices are ordered and clamped first.
std::optional<Edit> replaced(const AccessNode& node, int start, int end, const QString& with) {
  if (!editable(node)) return std::nullopt;
  const QString text = to_qstring(node.value);
  const int size = static_cast<int>(text.size());
  int from = clamp_index(std::min(start, end), size);
  int to = clamp_index(std::max(start, end), size);
  QString head = text.left(from);
  QString result = head + with + text.mid(to);
  return Edit{to_utf8(result), to_utf8(head + with).size()};
}

// Takes the longest common prefix, then the longest common suffix that does not overlap it. For
// "abc" to "abXc": prefix 2, suffix 1, before_end 2, after_end 3, which gives position 2, nothing
// removed and "X" inserted.
std::optional<Change> change_between(const QString& before, const QString& after) {
  if (before == after) return std::nullopt;
  const int shorter = static_cast<int>(std::min(before.size(), after.size()));
  int prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  if (splits_pair(before, prefix)) --prefix;
  int suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  int before_end = static_cast<int>(before.size()) - suffix;
  if (splits_pair(before, before_end)) ++before_end;
  int after_end = static_cast<int>(after.size()) - (static_cast<int>(before.size()) - before_end);
  return Change{prefix, before.mid(prefix, before_end - prefix),
                after.mid(prefix, after_end - prefix)};
}

}  // namespace vorn_ui::access_text
