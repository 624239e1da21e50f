#pragma once
// What a screen reader's text interface reads of a node, and how its edits become the node's new
// value. Offsets on this side are QString indices (what Qt's bridge hands over); the framework's
// nodes count UTF-8 bytes.
#include <QString>
#include <optional>
#include <string>

#include "vorn_ui/access.h"

namespace vorn_ui::access_text {

// Nodes that answer the text interface; a password input answers it with no text at all.
bool readable(const AccessNode& node);
// Nodes whose text a screen reader may change.
bool editable(const AccessNode& node);
// The text a screen reader may read.
QString shown(const AccessNode& node);

int index_of_byte(const std::string& utf8, std::size_t byte);
std::size_t byte_of_index(const std::string& utf8, int index);

struct Span {
  int start = 0;
  int end = 0;  // exclusive, start <= end
  bool operator==(const Span&) const = default;
};
int caret(const AccessNode& node);
// The selected span; nothing when the selection is empty or unknown.
std::optional<Span> selected(const AccessNode& node);
// The node's selection for a screen reader's request, in the node's own offsets; nothing where
// the caret is not the reader's to move (a password).
std::optional<AccessTextSelection> selection_for(const AccessNode& node, int anchor, int caret);

struct Edit {
  std::string value;  // the whole new value
  std::size_t caret;  // after the inserted text, in bytes
};
// Replaces the text between two indices (clamped and ordered); nothing for nodes that are not
// editable.
std::optional<Edit> replaced(const AccessNode& node, int start, int end, const QString& with);

// The one run that differs between two texts, for the insert, remove or update event.
struct Change {
  int position = 0;
  QString removed;
  QString inserted;
};
std::optional<Change> change_between(const QString& before, const QString& after);

}  // namespace vorn_ui::access_text
