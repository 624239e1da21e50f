#pragma once
// What the client publishes about itself: typed resources with their action specs, the search
// entries that point at each resource's default action, and the workspace resource the root
// widget offers on request (running typed SQL, saving the editor text as a saved query).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model.h"
#include "session/session.h"
#include "vorn_actions/action_spec.h"
#include "vorn_ui/search.h"

namespace db_client {

inline constexpr std::string_view SEARCH_SECTION = "Database";
inline constexpr std::string_view NOT_CONNECTED_CODE = "not_connected";
inline constexpr std::string_view NOT_CONNECTED_MESSAGE =
    "Open a saved connection before running SQL";

// Everything the published set is built from.
struct SurfaceInputs {
  const Session& session;
  const std::vector<SavedQuery>& saved_queries;
  bool connection_changes_allowed = false;
};

// A column's resource: its table's "browse" under the column's own identifier and title. Only
// the table holds the action; the column's resource is made when it is asked for, which spares a
// large catalog a copy of the action per column.
struct ColumnResource {
  std::string id;
  std::string title;
  size_t table = 0;  // position of the table's resource
};

struct Published {
  std::vector<vorn_actions::Resource> resources;   // publication order, columns aside
  std::vector<ColumnResource> columns;             // publication order
  std::vector<vorn_ui::SearchDocument> documents;  // one per resource that has an entry
  // Identifier -> where the resource is. The keys view the resources' own identifiers, so they
  // stay valid while the lists are moved but not while they grow.
  struct Slot {
    bool column = false;
    size_t index = 0;
  };
  std::unordered_map<std::string_view, Slot> by_id;

  std::optional<vorn_actions::Resource> find(std::string_view id) const;
  size_t size() const { return resources.size() + columns.size(); }
};

// Connections; then, while the active connection is connected, the database, its schemas with
// their tables, views and columns, the query result, the transaction, the history and its
// entries; then the saved queries. A resource whose identifier was already taken (names with
// "/" can meet) is left out rather than failing the whole publication.
Published build_published(const SurfaceInputs& in);

// The title the database resource carries: the active profile's database name, or
// "Connected database" when it has none.
std::string database_title(const ConnectionProfile& profile);

// The root widget's own resource ("database.workspace"): "query" runs typed SQL on the active
// connection; "save_query" saves `editor_text` under a typed name (only while it is not empty).
vorn_actions::Resource workspace_resource(const Session& session, const std::string& editor_text);

}  // namespace db_client
