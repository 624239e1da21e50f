// The password prompt's call sites: opened when a connect failed for want of a password, drawn
// over everything, and the only receiver of input and semantic actions while open (after the
// new-connection form, which may stand over it).
#include <utility>

#include "views/app.h"

namespace db_client {

void DbClientApp::take_password_request() {
  Session& s = m_state.session;
  if (!s.password_request || password_prompt.open) return;
  PasswordRequest request = *std::exchange(s.password_request, std::nullopt);
  const ConnectionProfile* profile = s.active_profile();
  // The user moved on to another connection in between: nothing to ask.
  if (profile == nullptr || profile->id != request.connection_id) return;
  std::string rejection;
  if (request.need == PasswordNeed::Rejected && s.status.kind == StatusKind::Error)
    rejection = s.status.text;
  password_prompt.ask(*profile, std::move(rejection));
  m_state.redraw_requested = true;
}

void DbClientApp::answer_password(PromptOutcome outcome) {
  m_state.redraw_requested = true;
  if (!outcome) return;
  // A profile removed meanwhile has nobody left to connect.
  (void)m_state.connect_with_password(outcome->connection_id, std::move(outcome->password));
}

bool DbClientApp::prompt_handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
  answer_password(password_prompt.handle_event(ctx, event));
  return ctx.consumed;
}

bool DbClientApp::prompt_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                                         vorn_ui::UiContext& ctx) {
  if (!is_password_element(id)) return false;
  PromptActionResult result = password_prompt.semantic_action(id, action);
  if (result.handled) ctx.request_redraw();
  answer_password(std::move(result.outcome));
  return result.handled;
}

}  // namespace db_client
