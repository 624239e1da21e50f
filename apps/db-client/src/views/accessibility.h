#pragma once
// The window's accessibility tree, built fresh from the session and the view state on every call:
// roles, labels, descriptions and values are exactly what the window shows.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/session.h"
#include "vorn_ui/access.h"
#include "vorn_ui/geometry.h"

namespace db_client {

// Where the parts sit on screen (window coordinates); an empty rectangle for anything not laid
// out in this frame.
struct AccessGeometry {
  vorn_ui::Rect window;
  vorn_ui::Rect sidebar;
  vorn_ui::Rect main;
  vorn_ui::Rect schema_tree;
  vorn_ui::Rect toolbar;
  vorn_ui::Rect run_button;
  vorn_ui::Rect snippets_button;
  vorn_ui::Rect editor;
  vorn_ui::Rect results;
  vorn_ui::Rect status;
  vorn_ui::Rect toggle;
  vorn_ui::Rect tab_strip;
  vorn_ui::Rect tabs[3];  // Query, Data, Structure
  vorn_ui::Rect new_connection;
  // By connection list index; empty where a row is not shown. A remove button shows only while
  // its row is hovered.
  std::vector<vorn_ui::Rect> connection_rows;
  std::vector<vorn_ui::Rect> connection_removes;
  // Rows the schema tree shows now: (schema index, table index + 1, or 0 for the schema itself).
  std::map<std::pair<size_t, size_t>, vorn_ui::Rect> tree_rows;

  vorn_ui::Rect tree_row(size_t schema, std::optional<size_t> table) const;
};

struct AccessInputs {
  explicit AccessInputs(const Session& s) : session(s) {}

  const Session& session;
  AccessGeometry geometry;
  std::string status_text;  // as the status line shows it
  std::string editor_text;
  bool editor_focused = false;
  vorn_ui::AccessTextSelection editor_selection;
  bool toggle_shown = false;
  bool navigator_open = false;                   // the state the toggle would invert
  std::optional<vorn_ui::AccessNode> form_tree;  // while the new-connection form is open
};

// The form's tree while it is open; nothing when no connection is saved (the empty state speaks
// for itself); otherwise the workspace.
std::optional<vorn_ui::AccessNode> build_accessibility(const AccessInputs& in);

}  // namespace db_client
