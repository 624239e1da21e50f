#pragma once
// Exposes the root widget's AccessNode tree through Qt's accessibility interfaces (and so to the
// desktop's accessibility bus), and turns a screen reader's actions on a node back into a semantic
// action on the node's identifier.
//
// Nodes are keyed by identifier when they have one, else by their parent's key and index, so an
// interface keeps pointing at the same element across frames while the tree is rebuilt. A node's
// identifier is readable as QAccessible::UserText.
#include <QAccessibleInterface>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn_ui/access.h"

namespace vorn_ui {

class Window;

class AccessBridge {
 public:
  explicit AccessBridge(Window& window);
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // The tree changed (a frame was drawn); it is read again on the next query.
  void invalidate() { m_dirty = true; }
  // After a frame, while an assistive technology listens: tells it when keyboard focus moved to
  // another element, the focused element's text, value, caret or selection changed, elements
  // appeared or went, or an element's name changed.
  void notify_changes();
  // Where announcements go instead of the desktop's bus, and whether to make them without a
  // listening assistive technology (tests).
  void set_announcer(std::function<void(QAccessibleEvent*)> announce) {
    m_announce = std::move(announce);
  }
  const AccessNode& tree();

  struct Entry {
    const AccessNode* node = nullptr;
    std::string parent;  // empty for the root's direct children
    std::vector<std::string> children;
  };
  const Entry* entry(const std::string& key);
  // The root's direct children.
  const std::vector<std::string>& top_keys();
  QAccessibleInterface* interface_for(const std::string& key);
  QAccessibleInterface* root_interface();
  // Interface of the node carrying `identifier`; null when absent.
  QAccessibleInterface* find(std::string_view identifier);
  bool perform(const std::string& key, const SemanticAction& action);
  Window& window() { return m_window; }

 private:
  void refresh();
  void index(const AccessNode& node, const std::string& key, const std::string& parent);
  void announce(QAccessibleEvent* event);
  void announce_structure();
  void announce_focus();
  void announce_edit(QAccessibleInterface* iface, const AccessNode& node);

  // What the last announcement saw of each element, to tell what changed since.
  struct Seen {
    std::string label;
    std::string parent;
  };

  Window& m_window;
  bool m_dirty = true;
  AccessNode m_tree;
  std::map<std::string, Entry> m_entries;
  std::vector<std::string> m_top;
  std::map<std::string, QAccessible::Id> m_interfaces;
  std::map<std::string, Seen> m_seen;
  bool m_seen_once = false;
  std::string m_focus_key;
  std::string m_focus_value;
  std::optional<AccessTextSelection> m_focus_selection;
  std::function<void(QAccessibleEvent*)> m_announce;
};

// Installs the factory that gives framework windows their accessible interface. Once per process.
void install_access_factory();

}  // namespace vorn_ui
