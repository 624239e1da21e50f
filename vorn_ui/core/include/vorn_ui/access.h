#pragma once
// The accessibility tree widgets report, and the semantic actions that come back to them. The
// window exposes the tree to the desktop's accessibility bus and to the automation socket; a node's
// identifier is how a screen reader's or a script's action finds its way back to the widget
// (Widget::perform_semantic_action).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/geometry.h"

namespace vorn_ui {

enum class AccessRole : uint8_t {
  Generic,
  Window,
  Dialog,
  Group,
  List,
  ListItem,
  Button,
  ToggleButton,
  Link,
  Tree,
  TreeItem,
  TabList,
  Tab,
  TabPanel,
  Toolbar,
  TextEditor,  // multi-line text
  TextInput,   // single-line text
  PasswordInput,
  Table,
  Status,
  Splitter,
  Menu,
  MenuItem,
  Option,  // one choice of a group (radio-like)
  Label,
  Image,
};

// Caret and selection of a text node, as byte offsets into its value (UTF-8); anchor == caret when
// nothing is selected. Password inputs never carry one: the caret's place tells the secret's
// length.
struct AccessTextSelection {
  std::size_t anchor = 0;
  std::size_t caret = 0;
  bool operator==(const AccessTextSelection &) const = default;
};

// Lower-case role name ("button", "tree item"), as the automation dump writes it.
const char *role_name(AccessRole role);

struct AccessNode {
  AccessRole role = AccessRole::Generic;
  std::string label;
  std::string description;
  std::string value;
  std::string identifier;  // element identifier; empty for nodes nobody addresses
  Rect bounds;             // logical pixels, window coordinates
  bool selected = false;
  bool expanded = false;
  bool focused = false;
  bool disabled = false;
  bool busy = false;
  bool pressed = false;
  bool focusable = false;
  std::optional<AccessTextSelection> text_selection;
  std::vector<AccessNode> children;

  AccessNode() = default;
  AccessNode(AccessRole role, std::string label) : role(role), label(std::move(label)) {}

  // Builder style: AccessNode(AccessRole::Button, "Run").with_id("db.query.run").
  AccessNode with_id(std::string id) && {
    identifier = std::move(id);
    return std::move(*this);
  }
  AccessNode with_description(std::string d) && {
    description = std::move(d);
    return std::move(*this);
  }
  AccessNode with_value(std::string v) && {
    value = std::move(v);
    return std::move(*this);
  }
  AccessNode with_bounds(Rect r) && {
    bounds = r;
    return std::move(*this);
  }
  AccessNode with_children(std::vector<AccessNode> c) && {
    children = std::move(c);
    return std::move(*this);
  }
  AccessNode &push_child(AccessNode child) {
    children.push_back(std::move(child));
    return *this;
  }

  // Depth-first search by identifier; null when absent.
  const AccessNode *find(std::string_view id) const;
};

// What a screen reader, a script or a shortcut asks an element to do. The first four kinds are the
// semantic actions applications dispatch on; the others arrive from accessibility clients (a
// splitter's increment, a button's context menu, a screen reader moving the caret).
enum class ActionKind : uint8_t {
  Activate,  // the default action: click, press, choose
  Focus,     // take keyboard focus / select
  Toggle,    // flip an on/off state
  SetValue,  // replace the value with SemanticAction::text
  Increment,
  Decrement,
  ShowContextMenu,
  SetSelection,  // select SemanticAction::selection (a collapsed one moves the caret)
};

const char *action_kind_name(ActionKind kind);  // "activate", "focus", ...
std::optional<ActionKind> action_kind_from_name(std::string_view name);

struct SemanticAction {
  ActionKind kind = ActionKind::Activate;
  std::string text;                 // only for SetValue
  AccessTextSelection selection{};  // only for SetSelection
};

}  // namespace vorn_ui
