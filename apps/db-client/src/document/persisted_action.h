#pragma once
// DbAction as the action framework's typed action: how it is decoded from a payload,
// applied to the document, described and dispatched.
#include <memory>
#include <string>
#include <string_view>

#include "document/actions.h"
#include "vorn_actions/action.h"
#include "vorn_actions/action_context.h"
#include "vorn_actions/host.h"
#include "vorn_actions/registry.h"

namespace db_client {

// The client's desktop identifier, the source of every action it dispatches.
inline constexpr std::string_view DESKTOP_ID = "dev.vorn.Database";
inline constexpr std::string_view SOURCE_NAME = "Database";

class PersistedDbAction final : public vorn_actions::Action {
 public:
  explicit PersistedDbAction(DbAction action) : m_action(std::move(action)) {}
  const DbAction& action() const { return m_action; }

  std::string_view type_name() const override { return DB_ACTION_TYPE; }
  vorn_actions::ActionResult<vorn_actions::EncodedAction> encode() const override;
  vorn_actions::ActionResult<void> apply(vorn_ui::doc::Document& doc) const override;

 private:
  DbAction m_action;
};

// Registers the "db_client.action" decoder; decoding errors carry the JSON reader's message.
void register_db_action_decoder(vorn_actions::ActionRegistry& registry);

// "Add connection", "Remove query", ...: the variant name made readable.
std::string describe_db_action(const DbAction& action);
vorn_actions::ActionContext db_action_context(const DbAction& action);

// Dispatches through the host; a failure is logged by the host and otherwise dropped.
void dispatch_db_action(vorn_actions::ActionHost& host, const DbAction& action);

}  // namespace db_client
