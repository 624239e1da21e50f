/*
 * Runs typed actions against a shared document. dispatch_encoded decodes through the registry and
 * hands the typed action to dispatch_with_context, which calls dispatch and logs any failure to
 * stderr; a decode failure is logged where it happens. dispatch checks the type and encodes the
 * action. It then seals pending edits, tries the action on a fork, applies it for real and
 * commits. Finally it appends the record to history and calls the reporter.
 */
#include "vorn_actions/host.h"

#include <cstdio>

namespace vorn_actions {
namespace doc = vorn_ui::doc;

ActionHost::ActionHost(doc::Document& doc) : m_doc(doc) {}

void ActionHost::set_reporter(Reporter reporter) { m_reporter = std::move(reporter); }

ActionResult<DispatchRecord> ActionHost::dispatch_with_context(std::string_view type_name,
                                                               const Action& action,
                                                               ActionContext context) {
  auto record = dispatch(type_name, action, std::move(context));
  if (!record) {
    std::fprintf(stderr, "action dispatch failed: %s\n", record.error().message.c_str());
  }
  return record;
}

ActionResult<DispatchRecord> ActionHost::dispatch_encoded(const ActionRegistry& registry,
                                                          const EncodedAction& encoded,
                                                          ActionContext context) {
  auto action = registry.decode(encoded);
  if (!action) {
    std::fprintf(stderr, "action dispatch failed: %s\n", action.error().message.c_str());
    return std::unexpected(action.error());
  }
  return dispatch_with_context(encoded.type_name, **action, std::move(context));
}

ActionResult<DispatchRecord> ActionHost::dispatch(std::string_view type_name, const Action& action,
                                                  ActionContext context) {
  if (action.type_name() != type_name) {
    return action_error("wrong_action_type", "action of type \"" + std::string(action.type_name()) +
                                                 "\" dispatched as \"" + std::string(type_name) +
                                                 "\"");
  }
  // Encoding happens before any change, so an encoding error leaves the document and its heads
  // untouched.
  EncodedAction encoded = VORN_TRY(action.encode());

  // Earlier edits (typing, say) are sealed first so the action is a change of its own.
  m_doc.commit();
  std::vector<doc::ChangeHash> before = m_doc.heads();

  // The document cannot take back writes, so the action is first tried on a throwaway
  // replica; a failure there leaves the real document untouched.
  {
    doc::Document trial = m_doc.fork();
    VORN_TRY(action.apply(trial));
  }
  VORN_TRY(action.apply(m_doc));
  m_doc.commit();

  // The actor is always overwritten with this replica's actor, whatever the caller put in the
  // context.
  context.actor = doc::to_hex(m_doc.actor());
  DispatchRecord record{std::move(encoded), std::move(context), std::move(before), m_doc.heads()};
  m_history.push_back(record);
  // The reporter runs after the record is in history and receives a reference to the stored entry.
  if (m_reporter) m_reporter(m_history.back());
  return record;
}

}  // namespace vorn_actions
