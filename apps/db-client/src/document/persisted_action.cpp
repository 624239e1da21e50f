/*
 * Adapts DbAction to the action framework's Action interface so the action host can dispatch it,
 * encode it, decode it from a stored payload and apply it to the document. dispatch_db_action
 * wraps the action in a PersistedDbAction together with its context. apply hands the action to
 * apply_db_action, and the registered decoder rebuilds a PersistedDbAction from a payload.
 */
#include "document/persisted_action.h"

#include "document/doc.h"
#include "vorn_actions/humanize.h"

namespace db_client {

vorn_actions::ActionResult<vorn_actions::EncodedAction> PersistedDbAction::encode() const {
  return db_client::encode(m_action);
}

// A failed document write becomes an action error tagged "document" that carries the store's own
// message; success yields an empty result.
vorn_actions::ActionResult<void> PersistedDbAction::apply(vorn_ui::doc::Document& doc) const {
  auto applied = apply_db_action(doc, m_action);
  if (!applied) return vorn_actions::action_error("document", applied.error());
  return {};
}

void register_db_action_decoder(vorn_actions::ActionRegistry& registry) {
  // The decoder is keyed by DB_ACTION_TYPE, the same name type_name() returns, so any payload
  // tagged with that name comes back here.
  registry.register_decoder(
      std::string(DB_ACTION_TYPE),
      [](std::string_view payload)
          -> vorn_actions::ActionResult<std::unique_ptr<vorn_actions::Action>> {
        auto action = decode_db_action(payload);
        // A payload that does not decode is reported as "decode_failed" with the decoder's
        // message, and no action is built.
        if (!action) return vorn_actions::action_error("decode_failed", action.error());
        return std::make_unique<PersistedDbAction>(std::move(*action));
      });
}

std::string describe_db_action(const DbAction& action) {
  return vorn_actions::humanize_identifier(action.variant_name());
}

vorn_actions::ActionContext db_action_context(const DbAction& action) {
  // The desktop id and source name stay the same for every action; only the description, the
  // humanized variant name, depends on the action.
  return vorn_actions::ActionContext{std::string(DESKTOP_ID), std::string(SOURCE_NAME),
                                     describe_db_action(action), std::nullopt};
}

// The action is copied into the wrapper; the host's result is cast away.
void dispatch_db_action(vorn_actions::ActionHost& host, const DbAction& action) {
  (void)host.dispatch_with_context(DB_ACTION_TYPE, PersistedDbAction(action),
                                   db_action_context(action));
}

}  // namespace db_client
