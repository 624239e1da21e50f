#pragma once
// The client's layout inside the persistent document:
//   root "connections"   list of connection maps (never deleted: "removed" tombstones)
//   root "saved_queries" list of saved-query maps (likewise)
//   root "editor"        map whose "sql" is the SQL editor's text object
// Reading never fails: anything of an unexpected kind reads as missing.
#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "core/result.h"
#include "document/actions.h"
#include "vorn_ui/doc.h"

namespace db_client {

std::vector<ConnectionProfile> load_connections(const vorn_ui::doc::Document& doc);
std::vector<SavedQuery> load_saved_queries(const vorn_ui::doc::Document& doc);
std::string read_editor_text(const vorn_ui::doc::Document& doc);

// The editor's text object, created (replacing whatever else sits there) when missing.
// The store refusing to create it is a broken invariant and stops the program.
vorn_ui::doc::ObjId ensure_editor_text(vorn_ui::doc::Document& doc);
// Replaces the editor text by the smallest splice; fails only for invalid UTF-8.
Result<void> set_editor_text(vorn_ui::doc::Document& doc, std::string_view text);

// Applies a persisted action. Existing entries are written only where a stored value
// differs; nothing is ever deleted.
Result<void> apply_db_action(vorn_ui::doc::Document& doc, const DbAction& action);

}  // namespace db_client
