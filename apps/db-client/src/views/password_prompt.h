#pragma once
// The password prompt: a small modal card that asks for the password of a saved profile whose
// server wants one the session does not hold (passwords never outlive a run, so every saved
// server profile meets it after a restart). It holds one masked, copy-blocked input; Connect
// hands the text to the root state, which keeps it in memory only and connects again.
#include <optional>
#include <string>
#include <string_view>

#include "core/model.h"
#include "views/dialog_routes.h"
#include "vorn_ui/access.h"
#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/text_input.h"
#include "vorn_ui/widget.h"

namespace db_client {

namespace password_id {
inline constexpr std::string_view PREFIX = "db.password.";
inline constexpr std::string_view DIALOG = "db.password";
inline constexpr std::string_view FIELD = "db.password.field";
inline constexpr std::string_view CANCEL = "db.password.cancel";
inline constexpr std::string_view CONNECT = "db.password.connect";
}  // namespace password_id

// What one event or semantic action produced: nothing, or a password to connect with.
struct PasswordAnswer {
  Uuid connection_id;
  std::string password;
};
using PromptOutcome = std::optional<PasswordAnswer>;

struct PromptActionResult {
  bool handled = false;
  PromptOutcome outcome;
};

class PasswordPrompt {
 public:
  PasswordPrompt();

  bool open = false;
  Uuid connection_id;
  std::string name;
  std::string target;  // the profile's target summary
  // The server's text when it refused the password given before; empty the first time.
  std::string rejection;
  vorn_ui::Rect card;
  vorn_ui::Rect field_box;
  vorn_ui::Rect cancel_button;
  vorn_ui::Rect connect_button;
  vorn_ui::Point pointer;

  // Opens with an empty, focused input.
  void ask(const ConnectionProfile& profile, std::string rejection_text);
  void close();
  const vorn_ui::TextInput& input() const { return m_input; }

  PromptOutcome handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  // Identifiers beginning "db.password.".
  PromptActionResult semantic_action(std::string_view id, const vorn_ui::SemanticAction& action);

  void draw(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& window);
  vorn_ui::AccessNode accessibility() const;
  std::optional<vorn_ui::Instant> wake_at() const;

 private:
  PromptOutcome answer();
  DialogRoutes<PromptOutcome> routes();
  PromptOutcome handle_press(vorn_ui::EventContext& ctx, const vorn_ui::PointerPress& press,
                             const vorn_ui::Event& event);
  void draw_buttons(vorn_ui::DrawContext& ctx);

  vorn_ui::TextInput m_input;
};

bool is_password_element(std::string_view id);

}  // namespace db_client
