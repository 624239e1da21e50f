/*
 * Exposes the window's accessibility snapshot to Qt. AccessBridge reads the tree from the window's
 * driver lazily, whenever invalidate has marked it dirty, and indexes every node under a string
 * key. NodeInterface objects hold only a key and look up the current Entry on every query, so a
 * node that has vanished answers with empty values or an invalid state instead of touching freed
 * data. Interfaces are registered with QAccessible's cache and deleted by id when refresh no
 * longer finds their key, or when the bridge is destroyed. Screen-reader actions and text edits go
 * back through perform, which turns the key into the node's identifier and calls the window's
 * semantic_action.
 */
#include "access_bridge.h"

#include <QAccessibleWidget>
#include <algorithm>

#include "access_text.h"
#include "font_text_renderer.h"
#include "window.h"

namespace vorn_ui {

namespace {

// Several framework roles share one Qt role: Generic and TabPanel both become Pane, and the three
// text roles all become EditableText.
QAccessible::Role qt_role(AccessRole r) {
  switch (r) {
    case AccessRole::Generic:
      return QAccessible::Pane;
    case AccessRole::Window:
      return QAccessible::Window;
    case AccessRole::Dialog:
      return QAccessible::Dialog;
    case AccessRole::Group:
      return QAccessible::Grouping;
    case AccessRole::List:
      return QAccessible::List;
    case AccessRole::ListItem:
      return QAccessible::ListItem;
    case AccessRole::Button:
      return QAccessible::Button;
    case AccessRole::ToggleButton:
      return QAccessible::CheckBox;
    case AccessRole::Link:
      return QAccessible::Link;
    case AccessRole::Tree:
      return QAccessible::Tree;
    case AccessRole::TreeItem:
      return QAccessible::TreeItem;
    case AccessRole::TabList:
      return QAccessible::PageTabList;
    case AccessRole::Tab:
      return QAccessible::PageTab;
    case AccessRole::TabPanel:
      return QAccessible::Pane;
    case AccessRole::Toolbar:
      return QAccessible::ToolBar;
    case AccessRole::TextEditor:
    case AccessRole::TextInput:
    case AccessRole::PasswordInput:
      return QAccessible::EditableText;
    case AccessRole::Table:
      return QAccessible::Table;
    case AccessRole::Status:
      return QAccessible::StatusBar;
    case AccessRole::Splitter:
      return QAccessible::Splitter;
    case AccessRole::Menu:
      return QAccessible::PopupMenu;
    case AccessRole::MenuItem:
      return QAccessible::MenuItem;
    case AccessRole::Option:
      return QAccessible::RadioButton;
    case AccessRole::Label:
      return QAccessible::StaticText;
    case AccessRole::Image:
      return QAccessible::Graphic;
  }
  // Reached only for a value outside the listed enumerators, such as a cast integer; such a node
  // is reported as a plain pane.
  return QAccessible::Pane;
}

// A ToggleButton's pressed flag is reported as checked rather than pressed, and a selected Option
// is also reported as checked, which fits Qt's checkbox and radio-button roles.
QAccessible::State qt_state(const AccessNode& n) {
  QAccessible::State s;
  s.selected = n.selected;
  s.selectable = n.role == AccessRole::Tab || n.role == AccessRole::ListItem ||
                 n.role == AccessRole::TreeItem || n.role == AccessRole::Option;
  s.expanded = n.expanded;
  // A tree item is expandable only when it has children in this snapshot, and collapsed is set
  // only for such items, so a leaf never reads as collapsed.
  s.expandable = n.role == AccessRole::TreeItem && !n.children.empty();
  s.collapsed = s.expandable && !n.expanded;
  s.focused = n.focused;
  s.focusable = n.focusable;
  s.disabled = n.disabled;
  s.busy = n.busy;
  s.pressed = n.pressed && n.role != AccessRole::ToggleButton;
  s.checkable = n.role == AccessRole::ToggleButton || n.role == AccessRole::Option;
  s.checked = (n.role == AccessRole::ToggleButton && n.pressed) ||
              (n.role == AccessRole::Option && n.selected);
  s.multiLine = n.role == AccessRole::TextEditor;
  s.editable = n.role == AccessRole::TextEditor || n.role == AccessRole::TextInput ||
               n.role == AccessRole::PasswordInput;
  s.passwordEdit = n.role == AccessRole::PasswordInput;
  // Password inputs answer the text interface but never claim selectable text.
  s.selectableText = access_text::readable(n) && n.role != AccessRole::PasswordInput;
  return s;
}

// Each name listed here is mapped back to an ActionKind by kind_for when the reader calls
// doAction.
QStringList action_names(const AccessNode& n) {
  QStringList out;
  switch (n.role) {
    case AccessRole::Button:
    case AccessRole::Link:
    case AccessRole::ListItem:
    case AccessRole::TreeItem:
    case AccessRole::Tab:
    case AccessRole::MenuItem:
    case AccessRole::Option:
      out << QAccessibleActionInterface::pressAction();
      break;
    case AccessRole::ToggleButton:
      out << QAccessibleActionInterface::pressAction()
          << QAccessibleActionInterface::toggleAction();
      break;
    case AccessRole::Splitter:
      out << QAccessibleActionInterface::pressAction()
          << QAccessibleActionInterface::increaseAction()
          << QAccessibleActionInterface::decreaseAction()
          << QAccessibleActionInterface::showMenuAction();
      break;
    default:
      break;
  }
  // Text roles always offer setFocus, even when the node is not flagged focusable.
  if (n.focusable || n.role == AccessRole::TextEditor || n.role == AccessRole::TextInput ||
      n.role == AccessRole::PasswordInput)
    out << QAccessibleActionInterface::setFocusAction();
  return out;
}

// Any other name gives nullopt, so doAction ignores actions this bridge never offered.
std::optional<ActionKind> kind_for(const QString& action) {
  if (action == QAccessibleActionInterface::pressAction()) return ActionKind::Activate;
  if (action == QAccessibleActionInterface::setFocusAction()) return ActionKind::Focus;
  if (action == QAccessibleActionInterface::toggleAction()) return ActionKind::Toggle;
  if (action == QAccessibleActionInterface::increaseAction()) return ActionKind::Increment;
  if (action == QAccessibleActionInterface::decreaseAction()) return ActionKind::Decrement;
  if (action == QAccessibleActionInterface::showMenuAction()) return ActionKind::ShowContextMenu;
  return std::nullopt;
}

// UserText carries the identifier, so a node can be told apart by something other than its label;
// other text kinds are empty.
QString node_text(const AccessNode& n, QAccessible::Text t) {
  switch (t) {
    case QAccessible::Name:
      return to_qstring(n.label);
    case QAccessible::Description:
      return to_qstring(n.description);
    case QAccessible::Value:
      // A password's value never leaves the widget, whatever the widget reported.
      return n.role == AccessRole::PasswordInput ? QString() : to_qstring(n.value);
    case QAccessible::UserText:
      return to_qstring(n.identifier);
    default:
      return {};
  }
}

QRect global_rect(Window& w, const Rect& r) {
  double z = w.zoom();
  QPoint tl = w.mapToGlobal(QPoint(0, 0));
  return QRect(tl.x() + static_cast<int>(std::floor(r.x0 * z)),
               tl.y() + static_cast<int>(std::floor(r.y0 * z)),
               static_cast<int>(std::ceil(r.width() * z)),
               static_cast<int>(std::ceil(r.height() * z)));
}

// One node of the tree. Holds only its key; everything else is read from the bridge's current
// snapshot, so it never outlives the data it describes.
class NodeInterface final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
 public:
  NodeInterface(AccessBridge* bridge, std::string key) : m_bridge(bridge), m_key(std::move(key)) {}
  const std::string& key() const { return m_key; }

  // True only while the key is still in the current entries; calling entry may first rebuild them
  // from a new frame.
  bool isValid() const override { return m_bridge && m_bridge->entry(m_key); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_bridge->window().windowHandle(); }
  // Only direct children are searched, so a focused grandchild is not reported from here.
  QAccessibleInterface* focusChild() const override {
    for (const auto& k : entry().children) {
      const auto* e = m_bridge->entry(k);
      if (e && e->node->focused) return m_bridge->interface_for(k);
    }
    return nullptr;
  }
  // Returns the first direct child, in child order, whose global rect contains the point; it does
  // not descend further.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (const auto& k : entry().children) {
      const auto* e = m_bridge->entry(k);
      if (e && global_rect(m_bridge->window(), e->node->bounds).contains(x, y))
        return m_bridge->interface_for(k);
    }
    return nullptr;
  }
  // An empty parent key marks a top-level node, whose parent is the window's own interface.
  QAccessibleInterface* parent() const override {
    const std::string& p = entry().parent;
    return p.empty() ? m_bridge->root_interface() : m_bridge->interface_for(p);
  }
  QAccessibleInterface* child(int index) const override {
    const auto& c = entry().children;
    if (index < 0 || index >= static_cast<int>(c.size())) return nullptr;
    return m_bridge->interface_for(c[static_cast<size_t>(index)]);
  }
  int childCount() const override { return static_cast<int>(entry().children.size()); }
  // Children are matched by key, so any interface that is not a NodeInterface is never found.
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* n = dynamic_cast<const NodeInterface*>(child);
    if (!n) return -1;
    const auto& c = entry().children;
    for (size_t i = 0; i < c.size(); ++i)
      if (c[i] == n->key()) return static_cast<int>(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const auto* e = m_bridge->entry(m_key);
    return e ? node_text(*e->node, t) : QString();
  }
  // Only Value can be written; it becomes a SetValue action carrying the text as UTF-8, and every
  // other text kind is ignored.
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) m_bridge->perform(m_key, {ActionKind::SetValue, to_utf8(text)});
  }
  QRect rect() const override {
    const auto* e = m_bridge->entry(m_key);
    return e ? global_rect(m_bridge->window(), e->node->bounds) : QRect();
  }
  QAccessible::Role role() const override {
    const auto* e = m_bridge->entry(m_key);
    return e ? qt_role(e->node->role) : QAccessible::NoRole;
  }
  // A missing entry yields a default state with invalid set, so the reader drops the stale
  // element.
  QAccessible::State state() const override {
    const auto* e = m_bridge->entry(m_key);
    QAccessible::State s = e ? qt_state(*e->node) : QAccessible::State();
    if (!e) s.invalid = true;
    return s;
  }
  // The action interface is always offered; the text interfaces are offered only by role, so a
  // password answers the text interface (with no text) but not the editable one.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && access_text::readable(node()))
      return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && access_text::editable(node()))
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    const auto* e = m_bridge->entry(m_key);
    return e ? action_names(*e->node) : QStringList();
  }
  // Actions sent from here carry no payload.
  void doAction(const QString& name) override {
    if (auto kind = kind_for(name)) m_bridge->perform(m_key, {*kind, {}});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Text: offsets are indices into shown(), which is empty for a password.
  void selection(int index, int* start, int* end) const override {
    // At most one selection exists, so any index other than 0 reads as an empty span.
    auto span = index == 0 ? access_text::selected(node()) : std::nullopt;
    *start = span ? span->start : 0;
    *end = span ? span->end : 0;
  }
  int selectionCount() const override { return access_text::selected(node()) ? 1 : 0; }
  void addSelection(int start, int end) override { select(start, end); }
  // Collapses the selection onto the caret.
  void removeSelection(int) override { setCursorPosition(cursorPosition()); }
  void setSelection(int, int start, int end) override { select(start, end); }
  int cursorPosition() const override { return access_text::caret(node()); }
  void setCursorPosition(int position) override { select(position, position); }
  // Start is clamped into the text, and a negative end means the end of the text. With shown text
  // "hello", text(2, -1) gives "llo", and text(3, 1) clamps end up to 3 and gives "".
  QString text(int start, int end) const override {
    QString all = access_text::shown(node());
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size())
                  : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override {
    return static_cast<int>(access_text::shown(node()).size());
  }
  // The framework keeps no glyph positions outside drawing; the reader falls back to the node.
  QRect characterRect(int) const override { return {}; }
  // -1 tells the reader that no offset is known.
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // Reports the whole text as one run with no attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // Edits replace the whole value through the widget's own action (so undo and a bound document
  // see them), then put the caret after the new text as typing would.
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // Does nothing for nodes that are not editable, because replaced returns nothing for them.
  void replaceText(int start, int end, const QString& text) override {
    auto edit = access_text::replaced(node(), start, end, text);
    if (!edit) return;
    // The action's frame may retire this interface: keep what is needed on the stack.
    AccessBridge* bridge = m_bridge;
    const std::string key = m_key;
    // When the window does not handle the new value, the caret is left where it was.
    if (!bridge->perform(key, {ActionKind::SetValue, std::move(edit->value)})) return;
    // The caret is a byte offset, in the node's own units, so it needs no conversion here.
    bridge->perform(key, {ActionKind::SetSelection, {}, {edit->caret, edit->caret}});
  }

 private:
  // A key that is gone yields a static default node instead of a null reference.
  const AccessNode& node() const {
    static const AccessNode kNone;
    const auto* e = m_bridge->entry(m_key);
    return e ? *e->node : kNone;
  }
  // Reader indices are turned into the node's byte offsets; nothing is sent for a password or a
  // node without a selection.
  void select(int anchor, int caret) {
    if (auto sel = access_text::selection_for(node(), anchor, caret))
      m_bridge->perform(m_key, {ActionKind::SetSelection, {}, *sel});
  }
  // A key that is gone yields an empty Entry, so child counts read zero and children are empty.
  const AccessBridge::Entry& entry() const {
    static const AccessBridge::Entry kNone;
    const auto* e = m_bridge->entry(m_key);
    return e ? *e : kNone;
  }
  AccessBridge* m_bridge;
  std::string m_key;
};

// The window itself: the root node's text and the root node's children.
class WindowInterface final : public QAccessibleWidget {
 public:
  // Wraps the Window widget itself and gives it the Window role; its children are the snapshot's
  // top-level nodes.
  explicit WindowInterface(Window* w) : QAccessibleWidget(w, QAccessible::Window), m_window(w) {}
  // When the root node has no label, the window title is used as the name.
  QString text(QAccessible::Text t) const override {
    QString s = node_text(m_window->access().tree(), t);
    if (t == QAccessible::Name && s.isEmpty()) return m_window->windowTitle();
    return s;
  }
  int childCount() const override { return static_cast<int>(m_window->access().top_keys().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto& top = m_window->access().top_keys();
    if (index < 0 || index >= static_cast<int>(top.size())) return nullptr;
    return m_window->access().interface_for(top[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* n = dynamic_cast<const NodeInterface*>(child);
    if (!n) return -1;
    const auto& top = m_window->access().top_keys();
    for (size_t i = 0; i < top.size(); ++i)
      if (top[i] == n->key()) return static_cast<int>(i);
    return -1;
  }
  // Uses each top-level child's own rect and returns the first match in order.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (auto* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  // Only top-level children are checked for focus.
  QAccessibleInterface* focusChild() const override {
    for (int i = 0; i < childCount(); ++i)
      if (auto* c = child(i); c && c->state().focused) return c;
    return nullptr;
  }

 private:
  Window* m_window;
};

// Builds interfaces only for framework windows; nullptr leaves every other object to Qt's other
// factories and defaults.
QAccessibleInterface* factory(const QString& class_name, QObject* object) {
  if (auto* w = qobject_cast<QWidget*>(object)) {
    if (auto* window = dynamic_cast<Window*>(w))
      // Qt's accessibility cache takes ownership of the interface.
      return new WindowInterface(window);  // NOLINT: owned by QAccessible's cache
  }
  return nullptr;
}

}  // namespace

void install_access_factory() {
  // The static flag makes every call after the first a no-op.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(factory);
}

AccessBridge::AccessBridge(Window& window) : m_window(window) {}

// Deletes every interface the bridge registered, by its cache id.
AccessBridge::~AccessBridge() {
  for (auto& [key, id] : m_interfaces) QAccessible::deleteAccessibleInterface(id);
}

// A child with an identifier is keyed "#" plus the identifier; otherwise it gets its parent's key,
// "/", and its index. A first top-level child without one is "/0", its third child without one is
// "/0/2", and a child with identifier "save" is "#save".
void AccessBridge::index(const AccessNode& node, const std::string& key,
                         const std::string& parent) {
  Entry e;
  e.node = &node;
  e.parent = parent;
  for (size_t i = 0; i < node.children.size(); ++i) {
    const AccessNode& c = node.children[i];
    std::string ck = c.identifier.empty() ? key + "/" + std::to_string(i) : "#" + c.identifier;
    // When a node with this identifier is already indexed, the node falls back to its positional
    // key.
    if (m_entries.count(ck)) ck = key + "/" + std::to_string(i);  // a repeated identifier
    e.children.push_back(ck);
    index(c, ck, key);
  }
  m_entries[key] = std::move(e);
}

// Entries point into m_tree, so replacing the tree below means every entry must be rebuilt.
void AccessBridge::refresh() {
  m_dirty = false;
  m_tree = m_window.driver().accessibility();
  m_entries.clear();
  m_top.clear();
  for (size_t i = 0; i < m_tree.children.size(); ++i) {
    const AccessNode& c = m_tree.children[i];
    // Top-level keys follow the same scheme, with an empty parent key.
    std::string key = c.identifier.empty() ? "/" + std::to_string(i) : "#" + c.identifier;
    m_top.push_back(key);
    index(c, key, "");
  }
  // Interfaces of elements that are gone are retired, so screen readers never act on them.
  for (auto it = m_interfaces.begin(); it != m_interfaces.end();) {
    // Interfaces whose key survives stay registered, so a reader keeps the same object for an
    // element that persists across frames.
    if (m_entries.count(it->first)) {
      ++it;
    } else {
      QAccessible::deleteAccessibleInterface(it->second);
      it = m_interfaces.erase(it);
    }
  }
}

const AccessNode& AccessBridge::tree() {
  if (m_dirty) refresh();
  return m_tree;
}

// The returned pointer stays valid only until the next refresh.
const AccessBridge::Entry* AccessBridge::entry(const std::string& key) {
  if (m_dirty) refresh();
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : &it->second;
}

const std::vector<std::string>& AccessBridge::top_keys() {
  if (m_dirty) refresh();
  return m_top;
}

// Reuses the registered interface while QAccessible still holds it; otherwise it registers a new
// one and overwrites the stale id.
QAccessibleInterface* AccessBridge::interface_for(const std::string& key) {
  if (!entry(key)) return nullptr;
  auto it = m_interfaces.find(key);
  if (it != m_interfaces.end())
    if (auto* iface = QAccessible::accessibleInterface(it->second)) return iface;
  // Registered interfaces belong to QAccessible's cache; the bridge deletes them by id.
  auto* iface = new NodeInterface(this, key);  // NOLINT: owned by QAccessible's cache
  m_interfaces[key] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

QAccessibleInterface* AccessBridge::root_interface() {
  return QAccessible::queryAccessibleInterface(&m_window);
}

// Reaches only nodes keyed by identifier; a later node that repeats an identifier is reachable
// only by its positional key.
QAccessibleInterface* AccessBridge::find(std::string_view identifier) {
  return interface_for("#" + std::string(identifier));
}

// Nodes without an identifier cannot be acted on, because the window addresses actions by
// identifier; for them the call returns false.
bool AccessBridge::perform(const std::string& key, const SemanticAction& action) {
  const Entry* e = entry(key);
  if (!e || e->node->identifier.empty()) return false;
  std::string id = e->node->identifier;  // the snapshot is replaced by the action's frame
  return m_window.semantic_action(id, action);
}

}  // namespace vorn_ui
