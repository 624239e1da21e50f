/*
 * Runs a modal password card. `ask` fills in the profile details, clears the rectangles of any
 * earlier opening and focuses an empty input. `handle_event` sends keys through the dialog routes,
 * primary presses to the buttons or the field, and everything else to the input, then consumes the
 * event so nothing behind the card reacts. `draw` lays the card out and records the rectangles
 * that hit tests and `accessibility` read later. Confirming goes through `answer`, which returns
 * the connection id and the typed text and then closes the card, clearing the input.
 */
#include "views/password_prompt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "views/colors.h"
#include "views/connection_form.h"

namespace db_client {
namespace {

using vorn_ui::AccessNode;
using vorn_ui::AccessRole;
using vorn_ui::ActionKind;
using vorn_ui::Rect;

constexpr double kCardWidth = 420;
constexpr double kWindowMargin = 8;
constexpr double kInset = 24;
constexpr double kRejectionPx = 11.5;
constexpr double kRejectionLine = 16;
constexpr size_t kRejectionLines = 3;
constexpr std::string_view kNote = "Kept in memory for this session only; never written to disk.";
constexpr std::string_view kDescription =
    "The server asks for a password. It stays in memory for this session only.";

// The first line of the server's text, word-wrapped to `width` in at most kRejectionLines lines,
// the last one elided.
std::vector<std::string> rejection_lines(const vorn_ui::TextRenderer& text, std::string_view s,
                                         double width) {
  // Only the server text before its first line break is used. When there is no break, npos keeps
  // the whole string.
  s = s.substr(0, s.find('\n'));
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < s.size() && lines.size() < kRejectionLines) {
    // Words are split on single spaces, so two spaces in a row produce an empty word.
    size_t end = std::min(s.find(' ', start), s.size());
    std::string word(s.substr(start, end - start));
    std::string candidate = line.empty() ? word : line + " " + word;
    // The first word of a line is always taken, even when it is too wide by itself; the elision at
    // the end cuts it.
    if (!line.empty() && text.measure(candidate, kRejectionPx).width > width) {
      lines.push_back(std::move(line));
      line = std::move(word);
    } else {
      line = std::move(candidate);
    }
    start = end + 1;
  }
  // When the loop stops because the lines are full, the word that did not fit and all unread text
  // are appended to the last line. The elision below then ends that line with "…". The min guards
  // against `start` having stepped one past the end.
  if (lines.size() == kRejectionLines) {
    lines.back() += " " + line + " " + std::string(s.substr(std::min(start, s.size())));
  } else if (!line.empty()) {
    lines.push_back(std::move(line));
  }
  for (auto& l : lines) l = text.elide_to_width(l, kRejectionPx, width);
  return lines;
}

}  // namespace

// The dialog's own identifier "db.password" lacks the trailing dot, so it does not count as an
// element here.
bool is_password_element(std::string_view id) { return id.starts_with(password_id::PREFIX); }

// The input is local to the card, shows masked characters instead of the text, and refuses
// copying.
PasswordPrompt::PasswordPrompt()
    : m_input(vorn_ui::TextInput::local()
                  .with_id("db_password_prompt")
                  .with_label("Password")
                  .with_masked_echo()
                  .with_copy_blocked()) {}

void PasswordPrompt::ask(const ConnectionProfile& profile, std::string rejection_text) {
  open = true;
  connection_id = profile.id;
  name = profile.name;
  target = target_text(profile);
  rejection = std::move(rejection_text);
  // Rectangles of an earlier opening must not take presses before this card is drawn.
  card = field_box = cancel_button = connect_button = {};
  // Text left over from an earlier opening is cleared, so reopening after a rejection starts
  // empty.
  m_input.set_text("");
  m_input.set_focused(true);
}

void PasswordPrompt::close() {
  open = false;
  m_input.set_text("");  // the typed secret leaves with the card
  m_input.set_focused(false);
}

// The text is copied into the answer before `close` clears the input; swapping these two steps
// would return an empty password.
PromptOutcome PasswordPrompt::answer() {
  PasswordAnswer out{connection_id, m_input.text()};
  close();
  return out;
}

PromptOutcome PasswordPrompt::handle_event(vorn_ui::EventContext& ctx,
                                           const vorn_ui::Event& event) {
  // Keys go entirely to the dialog routes: confirm answers and cancel closes.
  if (auto* key = std::get_if<vorn_ui::KeyPress>(&event))
    return route_dialog_key(ctx, *key, event, routes());
  // A pointer move records the position used for button hover, then falls through, so the input
  // also receives the move.
  if (auto* move = std::get_if<vorn_ui::PointerMove>(&event)) pointer = move->pos;
  if (auto* press = std::get_if<vorn_ui::PointerPress>(&event);
      press && press->button == vorn_ui::PointerButton::Primary)
    return handle_press(ctx, *press, event);
  m_input.handle_event(ctx, event);
  // Any other event is consumed after the input sees it, so the card stays modal.
  ctx.consume();
  return std::nullopt;
}

// One field: Tab has nowhere else to go.
DialogRoutes<PromptOutcome> PasswordPrompt::routes() {
  // In order: confirm gives the answer, cancel closes, no Tab handler, and other keys reach the
  // input.
  return {[this] { return answer(); }, [this] { close(); }, nullptr,
          [this](vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
            m_input.handle_event(ctx, event);
          }};
}

PromptOutcome PasswordPrompt::handle_press(vorn_ui::EventContext& ctx,
                                           const vorn_ui::PointerPress& press,
                                           const vorn_ui::Event& event) {
  vorn_ui::Point p = press.pos;
  // The buttons are tested first; a press on Cancel or Connect returns whatever that route
  // produced.
  if (auto out = route_dialog_buttons(ctx, p, cancel_button, connect_button, routes())) return *out;
  // A press on the field focuses the input and passes the press on, so the input can place its
  // caret.
  if (field_box.contains(p)) {
    m_input.set_focused(true);
    m_input.handle_event(ctx, event);
    ctx.consume();
  }
  // A press beside the card keeps the question open: dismissing it takes Cancel or Escape.
  return std::nullopt;
}

// Handles the three identifiers Cancel, Connect and the field. Any other identifier returns an
// empty result, meaning not handled. On the field, SetValue replaces the text and focuses it,
// Activate and Focus only focus it, and every other kind is left unhandled.
PromptActionResult PasswordPrompt::semantic_action(std::string_view id,
                                                   const vorn_ui::SemanticAction& action) {
  const ActionKind kind = action.kind;
  if (id == password_id::CANCEL && kind == ActionKind::Activate) {
    close();
    return {true, std::nullopt};
  }
  if (id == password_id::CONNECT && kind == ActionKind::Activate) return {true, answer()};
  if (id != password_id::FIELD) return {};
  if (kind == ActionKind::SetValue) {
    m_input.set_text(action.text);
    m_input.set_focused(true);
    return {true, std::nullopt};
  }
  if (kind != ActionKind::Activate && kind != ActionKind::Focus) return {};
  m_input.set_focused(true);
  return {true, std::nullopt};
}

// A closed card never asks to be woken; an open one wakes whenever its input asks to.
std::optional<vorn_ui::Instant> PasswordPrompt::wake_at() const {
  if (!open) return std::nullopt;
  return m_input.wake_at();
}

void PasswordPrompt::draw(vorn_ui::DrawContext& ctx, const Rect& w) {
  const auto& theme = ctx.theme;
  Palette roles = Palette::from(theme);
  // The card is 420px wide, or the window width minus an 8px margin on each side when that is
  // smaller, and never negative.
  const double width = std::min(kCardWidth, std::max(0.0, w.width() - 2 * kWindowMargin));
  const auto refusal = rejection_lines(ctx.text, rejection, width - 2 * kInset);
  // A fixed 212px plus 16px for each rejection line, plus a 4px gap when there is any. Example:
  // two lines give 212 + 32 + 4 = 248.
  const double height =
      212 + kRejectionLine * static_cast<double>(refusal.size()) + (refusal.empty() ? 0 : 4);
  card = paint_dialog_card(ctx, w, width, height);
  const double x0 = card.x0;
  const double y0 = card.y0;
  const double content = width - 2 * kInset;
  const double left = x0 + kInset;
  ctx.text.draw_text(ctx.scene, {left, y0 + 20},
                     ctx.text.elide_to_width("Password for " + name, 18, content), 18,
                     roles.primary);
  ctx.text.draw_text(ctx.scene, {left, y0 + 50}, ctx.text.elide_to_width(target, 12, content), 12,
                     roles.muted);
  ctx.text.draw_text(ctx.scene, {left, y0 + 80}, "Password", 11, roles.muted);
  // Recorded on every draw; `handle_press` and `accessibility` read the rectangle from the last
  // draw.
  field_box = {left, y0 + 96, x0 + width - kInset, y0 + 124};
  const double radius = vorn_ui::clamp_radius(field_box, 6);
  ctx.scene.fill_rounded_rect(field_box, radius, theme.colors.code_background);
  if (m_input.focused())
    ctx.scene.stroke_rounded_rect(field_box, radius, 1.5, theme.colors.focus_outline);
  // The input's text area sits 10px inside the field box on each side, so it clears the rounded
  // corners.
  m_input.apply_layout_external({field_box.x0 + 10, field_box.y0, field_box.x1 - 10, field_box.y1});
  m_input.draw(ctx);
  double y = y0 + 134;
  for (const auto& line : refusal) {
    ctx.text.draw_text(ctx.scene, {left, y}, line, kRejectionPx, roles.accent_c);
    y += kRejectionLine;
  }
  if (!refusal.empty()) y += 4;
  ctx.text.draw_text(ctx.scene, {left, y}, ctx.text.elide_to_width(kNote, 10.5, content), 10.5,
                     roles.muted);
  draw_buttons(ctx);
}

void PasswordPrompt::draw_buttons(vorn_ui::DrawContext& ctx) {
  paint_dialog_buttons(ctx, card, pointer, "Connect", 86, cancel_button, connect_button);
}

// The bounds come from the last draw, so right after `ask` they are empty until the card is
// painted. The rejection is published as a Status node only when there is one.
AccessNode PasswordPrompt::accessibility() const {
  // The secret never leaves the input, not even as bullets.
  AccessNode field(AccessRole::PasswordInput, "Password");
  field.identifier = std::string(password_id::FIELD);
  field.bounds = field_box;
  field.focusable = true;
  field.focused = m_input.focused();
  std::vector<AccessNode> children;
  children.push_back(std::move(field));
  if (!rejection.empty()) children.push_back(AccessNode(AccessRole::Status, rejection));
  children.push_back(AccessNode(AccessRole::Button, "Cancel")
                         .with_id(std::string(password_id::CANCEL))
                         .with_bounds(cancel_button));
  children.push_back(AccessNode(AccessRole::Button, "Connect")
                         .with_id(std::string(password_id::CONNECT))
                         .with_bounds(connect_button));
  return AccessNode(AccessRole::Dialog, "Password for " + name)
      .with_id(std::string(password_id::DIALOG))
      .with_description(std::string(kDescription))
      .with_bounds(card)
      .with_children(std::move(children));
}

}  // namespace db_client
