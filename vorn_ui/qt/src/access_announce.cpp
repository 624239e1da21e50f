// What the bridge tells a listening assistive technology after each frame.
#include <set>

#include "access_bridge.h"
#include "access_text.h"
#include "font_text_renderer.h"

namespace vorn_ui {

// An event goes to the m_announce callback when one is set, otherwise to
// QAccessible::updateAccessibility; every announcement in this file goes through here.
void AccessBridge::announce(QAccessibleEvent* event) {
  if (m_announce)
    m_announce(event);
  else
    QAccessible::updateAccessibility(event);
}

void AccessBridge::notify_changes() {
  // Reading the tree every frame costs; only when someone listens.
  if (!QAccessible::isActive() && !m_announce) return;
  // The entries are invalidated and refreshed before the comparisons, which read m_entries.
  // Structure goes before focus.
  invalidate();
  refresh();
  announce_structure();
  announce_focus();
}

// A snapshot of each entry's label and parent, keyed like m_entries, is compared with the previous
// frame's snapshot in m_seen.
void AccessBridge::announce_structure() {
  std::map<std::string, Seen> now;
  for (const auto& [key, e] : m_entries) now[key] = {e.node->label, e.parent};
  // The first look has nothing to compare with: the reader reads the tree itself.
  if (m_seen_once) {
    std::set<std::string> reordered;
    // Each key that vanished marks its old parent for an ObjectReorder; when that parent vanished
    // too, the empty key stands for the root. The set means several removed siblings under one
    // parent give a single event.
    for (const auto& [key, seen] : m_seen)
      if (!now.count(key)) reordered.insert(now.count(seen.parent) ? seen.parent : std::string());
    for (const auto& parent : reordered) {
      QAccessibleInterface* iface = parent.empty() ? root_interface() : interface_for(parent);
      if (!iface) continue;
      QAccessibleEvent gone(iface, QAccessible::ObjectReorder);
      announce(&gone);
    }
    for (const auto& [key, seen] : now) {
      auto before = m_seen.find(key);
      if (before == m_seen.end()) {
        // Only the top of a new subtree: its children come with it.
        if (!seen.parent.empty() && !m_seen.count(seen.parent)) continue;
        if (QAccessibleInterface* iface = interface_for(key)) {
          QAccessibleEvent created(iface, QAccessible::ObjectCreated);
          announce(&created);
        }
      } else if (before->second.label != seen.label) {
        if (QAccessibleInterface* iface = interface_for(key)) {
          QAccessibleEvent renamed(iface, QAccessible::NameChanged);
          announce(&renamed);
        }
      }
    }
  }
  m_seen = std::move(now);
  m_seen_once = true;
}

void AccessBridge::announce_focus() {
  std::string key;
  // The first focused entry in key order wins.
  for (const auto& [k, e] : m_entries)
    if (e.node->focused) {
      key = k;
      break;
    }
  QAccessibleInterface* iface = key.empty() ? nullptr : interface_for(key);
  // Clearing the key makes the next focused element count as new and get a Focus event.
  if (!iface) {
    m_focus_key.clear();
    return;
  }
  const AccessNode& node = *m_entries.at(key).node;
  // A new focus key gets Focus; the same key is compared with the stored value and selection to
  // produce edit events.
  if (key != m_focus_key) {
    QAccessibleEvent focus(iface, QAccessible::Focus);
    announce(&focus);
  } else {
    announce_edit(iface, node);
  }
  m_focus_key = key;
  // A password's value and caret are never announced.
  const bool secret = node.role == AccessRole::PasswordInput;
  // Passwords are stored as an empty value with no selection, so later comparisons never carry
  // their text.
  m_focus_value = secret ? std::string() : node.value;
  m_focus_selection = secret ? std::nullopt : node.text_selection;
}

// The focused element changed under the same focus: typing, deleting, moving the caret.
void AccessBridge::announce_edit(QAccessibleInterface* iface, const AccessNode& node) {
  if (node.role == AccessRole::PasswordInput) return;
  // Text that access_text::readable rejects only gets a value-change event, and only when the
  // value differs.
  if (!access_text::readable(node)) {
    if (node.value != m_focus_value) {
      QAccessibleValueChangeEvent changed(iface, to_qstring(node.value));
      announce(&changed);
    }
    return;
  }
  const int caret = access_text::caret(node);
  if (auto change =
          access_text::change_between(to_qstring(m_focus_value), to_qstring(node.value))) {
    // An empty removed part means insertion and an empty inserted part means removal; both
    // non-empty is a replacement.
    if (change->removed.isEmpty()) {
      QAccessibleTextInsertEvent inserted(iface, change->position, change->inserted);
      announce(&inserted);
    } else if (change->inserted.isEmpty()) {
      QAccessibleTextRemoveEvent removed(iface, change->position, change->removed);
      announce(&removed);
    } else {
      QAccessibleTextUpdateEvent updated(iface, change->position, change->removed,
                                         change->inserted);
      announce(&updated);
    }
  }
  if (node.text_selection == m_focus_selection) return;
  auto before = m_focus_selection;
  // The previous state is rebuilt as a node, so the old selection and caret come from the same
  // access_text helpers as the new ones.
  AccessNode old_node;
  old_node.role = node.role;
  old_node.value = m_focus_value;
  old_node.text_selection = before;
  auto span = access_text::selected(node);
  if (span != access_text::selected(old_node)) {
    // Without a selection, start and end both collapse to the caret.
    QAccessibleTextSelectionEvent selected(iface, span ? span->start : caret,
                                           span ? span->end : caret);
    selected.setCursorPosition(caret);
    announce(&selected);
  }
  // The caret is announced when there was no previous selection or the caret moved.
  if (!before || access_text::caret(old_node) != caret) {
    QAccessibleTextCursorEvent moved(iface, caret);
    announce(&moved);
  }
}

}  // namespace vorn_ui
