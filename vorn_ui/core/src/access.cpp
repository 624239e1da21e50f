/*
 * Turns accessibility roles and action kinds into readable names and back, and searches an
 * accessibility tree by identifier. Role names come from a switch that returns one name per role.
 * Action kinds use one table for both directions, so the name action_kind_name writes is the name
 * action_kind_from_name accepts.
 */
#include "vorn_ui/access.h"

#include <array>

namespace vorn_ui {

const char* role_name(AccessRole role) {
  switch (role) {
    case AccessRole::Generic:
      return "generic";
    case AccessRole::Window:
      return "window";
    case AccessRole::Dialog:
      return "dialog";
    case AccessRole::Group:
      return "group";
    case AccessRole::List:
      return "list";
    case AccessRole::ListItem:
      return "list item";
    case AccessRole::Button:
      return "button";
    case AccessRole::ToggleButton:
      return "toggle button";
    case AccessRole::Link:
      return "link";
    case AccessRole::Tree:
      return "tree";
    case AccessRole::TreeItem:
      return "tree item";
    case AccessRole::TabList:
      return "tab list";
    case AccessRole::Tab:
      return "tab";
    case AccessRole::TabPanel:
      return "tab panel";
    case AccessRole::Toolbar:
      return "toolbar";
    case AccessRole::TextEditor:
      return "multi-line text editor";
    case AccessRole::TextInput:
      return "text input";
    case AccessRole::PasswordInput:
      return "password input";
    case AccessRole::Table:
      return "table";
    case AccessRole::Status:
      return "status";
    case AccessRole::Splitter:
      return "splitter";
    case AccessRole::Menu:
      return "menu";
    case AccessRole::MenuItem:
      return "menu item";
    case AccessRole::Option:
      return "option";
    case AccessRole::Label:
      return "label";
    case AccessRole::Image:
      return "image";
  }
  // A value outside the listed enumerators falls past the switch and is named "generic".
  return "generic";
}

// Depth-first, pre-order search: this node is tested before its children, and children in list
// order, so the first match in that order wins. An empty id never matches, even a node whose
// identifier is empty, so find("") returns null.
const AccessNode* AccessNode::find(std::string_view id) const {
  if (!id.empty() && identifier == id) return this;
  for (const auto& c : children)
    if (const AccessNode* hit = c.find(id)) return hit;
  return nullptr;
}

namespace {
constexpr std::array<std::pair<ActionKind, const char*>, 8> kKinds{{
    {ActionKind::Activate, "activate"},
    {ActionKind::Focus, "focus"},
    {ActionKind::Toggle, "toggle"},
    {ActionKind::SetValue, "set_value"},
    {ActionKind::Increment, "increment"},
    {ActionKind::Decrement, "decrement"},
    {ActionKind::ShowContextMenu, "show_context_menu"},
    {ActionKind::SetSelection, "set_selection"},
}};
}  // namespace

const char* action_kind_name(ActionKind kind) {
  for (const auto& [k, n] : kKinds)
    if (k == kind) return n;
  // A kind missing from the table is named "activate".
  return "activate";
}

std::optional<ActionKind> action_kind_from_name(std::string_view name) {
  for (const auto& [k, n] : kKinds)
    if (name == n) return k;
  // Matching is exact and case sensitive, so "Activate" yields nullopt.
  return std::nullopt;
}

}  // namespace vorn_ui
