#include "session/startup.h"

#include <cstdlib>

#include "session/operations.h"
#include "core/results.h"
#include "core/sample.h"

namespace db_client {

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
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
  return StartEnv{read("DB_CLIENT_TABLE"), read("DB_CLIENT_TAB"), read("DB_CLIENT_MODAL"),
                  read("DB_CLIENT_ERROR"), read("DB_CLIENT_CONFIRM")};
}

StartEnv StartEnv::from_process() {
  return from([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

Session build_default_session(const StartEnv& env) {
  Session session = build_sample_session();
  if (env.table) {
    for (const auto& schema : session.catalog) {
      bool found = false;
      for (const auto& table : schema.tables) {
        if (table.name == *env.table) {
          session.select_table(schema.name, table.name);
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  if (env.tab) {
    if (*env.tab == "data")
      session.set_tab(WorkspaceTab::Data);
    else if (*env.tab == "structure")
      session.set_tab(WorkspaceTab::Structure);
    else
      session.set_tab(WorkspaceTab::Query);
  }
  session.wait_and_apply();
  return session;
}

void apply_start_env(DbClientState& state, const StartEnv& env) {
  if (env.error) state.session.status = StatusLine::error(std::string(START_ERROR_TEXT));
  if (env.confirm) state.pending_confirmation = std::string(sample_delete_statement());
}

}  // namespace db_client
