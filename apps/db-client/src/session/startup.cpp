/*
 * Turns launch flags and environment variables into the first session. choose_start_mode maps the
 * first listed flag present to a mode, StartEnv::from reads the variables through an injected
 * getenv, and build_default_session and apply_start_env apply them to the sample session and the
 * built state.
 */
#include "session/startup.h"

#include <cstdlib>

#include "core/results.h"
#include "core/sample.h"
#include "session/operations.h"

namespace db_client {

// modes runs parallel to START_FLAGS: the flag at index i selects modes[i], so both arrays must
// stay in the same order; with no flag present the start is Default.
StartMode choose_start_mode(const std::function<bool(std::string_view)>& has_flag) {
  constexpr std::array<StartMode, 4> modes = {StartMode::Empty, StartMode::Status,
                                              StartMode::Connect, StartMode::Confirm};
  for (size_t i = 0; i < START_FLAGS.size(); ++i)
    if (has_flag(START_FLAGS[i])) return modes[i];
  return StartMode::Default;
}

StartEnv StartEnv::from(const std::function<const char*(const char*)>& getenv) {
  auto read = [&](const char* name) -> std::optional<std::string> {
    const char* value = getenv(name);
    // An unset variable and one that is not valid UTF-8 both read as absent.
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
  return StartEnv{read("DB_CLIENT_TABLE"), read("DB_CLIENT_TAB"), read("DB_CLIENT_MODAL"),
                  read("DB_CLIENT_ERROR"), read("DB_CLIENT_CONFIRM")};
}

StartEnv StartEnv::from_process() {
  return from([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

namespace {

// The first table of that name in catalog order, with its schema.
std::optional<SelectedTable> find_table(const Catalog& catalog, std::string_view name) {
  for (const auto& schema : catalog)
    for (const auto& table : schema.tables)
      if (table.name == name) return SelectedTable{schema.name, table.name};
  return std::nullopt;
}

// Any other name, the empty one included, falls back to Query.
WorkspaceTab tab_named(std::string_view name) {
  if (name == "data") return WorkspaceTab::Data;
  if (name == "structure") return WorkspaceTab::Structure;
  return WorkspaceTab::Query;
}

}  // namespace

// A DB_CLIENT_TABLE name found in no schema is ignored. The last wait_and_apply collects the pages
// that select_table or choosing the Data tab asked for.
Session build_default_session(const StartEnv& env) {
  Session session = build_sample_session();
  if (env.table) {
    if (auto found = find_table(session.catalog, *env.table))
      session.select_table(std::move(found->schema), std::move(found->table));
  }
  if (env.tab) session.set_tab(tab_named(*env.tab));
  session.wait_and_apply();
  return session;
}

void apply_start_env(DbClientState& state, const StartEnv& env) {
  if (env.error) state.session.status = StatusLine::error(std::string(START_ERROR_TEXT));
  if (env.confirm) state.pending_confirmation = std::string(sample_delete_statement());
}

}  // namespace db_client
