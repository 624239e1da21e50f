#pragma once
// Semantic actions on element identifiers (from accessibility clients, automation and shortcuts):
// which identifier and kind mean which request. The root widget carries the requests out; an
// identifier or kind not listed is not handled.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model.h"
#include "session/session.h"
#include "vorn_ui/access.h"

namespace db_client {

namespace semantic {
struct RemoveConnection {
  Uuid id;
};
struct Connect {
  Uuid id;
};
struct ToggleSchema {
  std::string name;
};
struct SelectTable {
  std::string schema;
  std::string table;
};
struct NewConnection {};
struct ToggleSidebar {};
struct RunQuery {};
struct ToggleSnippets {};
struct FocusEditor {};
struct SetEditorText {
  std::string text;
};
struct SelectEditorText {
  vorn_ui::AccessTextSelection selection;
};
struct SetTab {
  WorkspaceTab tab;
};
}  // namespace semantic

using SemanticRequest =
    std::variant<semantic::RemoveConnection, semantic::Connect, semantic::ToggleSchema,
                 semantic::SelectTable, semantic::NewConnection, semantic::ToggleSidebar,
                 semantic::RunQuery, semantic::ToggleSnippets, semantic::FocusEditor,
                 semantic::SetEditorText, semantic::SelectEditorText, semantic::SetTab>;

// The request an identifier and kind make while no form is open; nothing when not handled. The
// catalog is not consulted here: a schema or table that does not exist is refused when applied.
std::optional<SemanticRequest> route_semantic(std::string_view id,
                                              const vorn_ui::SemanticAction& action);

// True for identifiers that belong to the new-connection form, the only ones taken while it is
// open.
bool is_form_element(std::string_view id);

}  // namespace db_client
