/*
 * Maps an element identifier plus an action kind to a SemanticRequest. Identifiers carrying a
 * value (connection id, schema name, schema and table) are parsed first. Next come the SQL
 * editor's value and selection actions, then a fixed table of exact identifiers, each accepting
 * one or two kinds. Any other identifier, or a known one with a kind it does not accept, gives
 * nothing.
 */
#include "views/semantic_actions.h"

#include <array>

#include "views/element_ids.h"

namespace db_client {

namespace {

using vorn_ui::ActionKind;
namespace eid = element_id;

bool any_of(ActionKind kind, std::initializer_list<ActionKind> accepted) {
  for (ActionKind k : accepted)
    if (k == kind) return true;
  return false;
}

// The identifiers that carry a value, tried in this order.
std::optional<SemanticRequest> route_prefixed(std::string_view id, ActionKind kind) {
  // The remove prefix is tried before the plain connection prefix, so an identifier matching both
  // is read as a removal.
  if (id.starts_with(eid::CONNECTION_REMOVE_PREFIX)) {
    // An id that does not parse as a Uuid, or any kind but Activate, is refused rather than tried
    // against later prefixes.
    auto uuid = Uuid::parse(id.substr(eid::CONNECTION_REMOVE_PREFIX.size()));
    if (!uuid || kind != ActionKind::Activate) return std::nullopt;
    return semantic::RemoveConnection{*uuid};
  }
  if (id.starts_with(eid::CONNECTION_PREFIX)) {
    auto uuid = Uuid::parse(id.substr(eid::CONNECTION_PREFIX.size()));
    if (!uuid || !any_of(kind, {ActionKind::Activate, ActionKind::Focus})) return std::nullopt;
    return semantic::Connect{*uuid};
  }
  if (id.starts_with(eid::SCHEMA_PREFIX)) {
    if (kind != ActionKind::Activate) return std::nullopt;
    return semantic::ToggleSchema{std::string(id.substr(eid::SCHEMA_PREFIX.size()))};
  }
  if (id.starts_with(eid::TABLE_PREFIX)) {
    std::string_view rest = id.substr(eid::TABLE_PREFIX.size());
    // The value is schema, TABLE_SEPARATOR, table: "<prefix>public<sep>users" gives schema
    // "public" and table "users"; without a separator nothing is routed.
    size_t nul = rest.find(eid::TABLE_SEPARATOR);
    if (nul == std::string_view::npos || !any_of(kind, {ActionKind::Activate, ActionKind::Focus}))
      return std::nullopt;
    return semantic::SelectTable{std::string(rest.substr(0, nul)),
                                 std::string(rest.substr(nul + 1))};
  }
  return std::nullopt;
}

// kinds always has two slots and kind_count says how many count; single-kind entries repeat
// Activate only as filler.
struct ExactRoute {
  std::string_view id;
  std::array<ActionKind, 2> kinds;
  size_t kind_count;
  SemanticRequest request;
};

}  // namespace

std::optional<SemanticRequest> route_semantic(std::string_view id,
                                              const vorn_ui::SemanticAction& action) {
  // A prefixed identifier that route_prefixed refuses falls through to the exact checks below
  // rather than returning at once.
  if (id.starts_with("db.connection") || id.starts_with(eid::SCHEMA_PREFIX) ||
      id.starts_with(eid::TABLE_PREFIX))
    if (auto request = route_prefixed(id, action.kind)) return request;
  // The editor takes SetValue and SetSelection here; its Activate and Focus come from the table
  // below.
  if (id == eid::EDITOR_SQL && action.kind == ActionKind::SetValue)
    return semantic::SetEditorText{action.text};
  if (id == eid::EDITOR_SQL && action.kind == ActionKind::SetSelection)
    return semantic::SelectEditorText{action.selection};
  using K = ActionKind;
  const K act = K::Activate;
  // Built once on the first call; each entry's request is copied out when it matches.
  static const ExactRoute routes[] = {
      {eid::NEW_CONNECTION, {act, K::Focus}, 2, semantic::NewConnection{}},
      {eid::SIDEBAR_TOGGLE, {act, K::Toggle}, 2, semantic::ToggleSidebar{}},
      {eid::QUERY_RUN, {act, act}, 1, semantic::RunQuery{}},
      {eid::QUERY_SNIPPETS, {act, act}, 1, semantic::ToggleSnippets{}},
      {eid::EDITOR_SQL, {act, K::Focus}, 2, semantic::FocusEditor{}},
      {eid::TAB_QUERY, {act, act}, 1, semantic::SetTab{WorkspaceTab::Query}},
      {eid::TAB_DATA, {act, act}, 1, semantic::SetTab{WorkspaceTab::Data}},
      {eid::TAB_STRUCTURE, {act, act}, 1, semantic::SetTab{WorkspaceTab::Structure}},
  };
  for (const ExactRoute& r : routes) {
    // The first entry with this id decides: a kind it does not list ends the search with nothing
    // instead of trying later entries.
    if (r.id != id) continue;
    for (size_t k = 0; k < r.kind_count; ++k)
      if (r.kinds[k] == action.kind) return r.request;
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_form_element(std::string_view id) { return id.starts_with(eid::MODAL_PREFIX); }

}  // namespace db_client
