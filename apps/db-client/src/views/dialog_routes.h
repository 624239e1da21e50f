#pragma once
// Key and button routing shared by the modal cards (the new-connection form and the password
// prompt): Enter and the primary button submit, Escape and Cancel dismiss, Tab moves to the next
// field where there is one, and every other key goes to the focused field. No key gets past a card.
#include <functional>
#include <optional>

#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/widget.h"

namespace db_client {

// `Outcome` is the card's answer; a default-constructed one means "still open, nothing to report".
template <class Outcome>
struct DialogRoutes {
  std::function<Outcome()> submit;
  std::function<void()> dismiss;
  std::function<void()> next_field;  // empty: a single field keeps the focus
  std::function<void(vorn_ui::EventContext&, const vorn_ui::Event&)> to_field;
};

template <class Outcome>
Outcome route_dialog_key(vorn_ui::EventContext& ctx, const vorn_ui::KeyPress& key,
                         const vorn_ui::Event& event, const DialogRoutes<Outcome>& routes) {
  ctx.consume();
  switch (key.key) {
    case vorn_ui::Key::Enter:
      return routes.submit();
    case vorn_ui::Key::Escape:
      routes.dismiss();
      return Outcome{};
    case vorn_ui::Key::Tab:
    case vorn_ui::Key::Backtab:
      if (routes.next_field) routes.next_field();
      return Outcome{};
    default:
      break;
  }
  routes.to_field(ctx, event);
  // The field may leave a key unconsumed; the card still takes it.
  ctx.consume();
  return Outcome{};
}

// A press on the Cancel or the primary button; nothing when the press is elsewhere, which the card
// itself decides about.
template <class Outcome>
std::optional<Outcome> route_dialog_buttons(vorn_ui::EventContext& ctx, vorn_ui::Point p,
                                            const vorn_ui::Rect& cancel,
                                            const vorn_ui::Rect& primary,
                                            const DialogRoutes<Outcome>& routes) {
  ctx.consume();
  if (cancel.contains(p)) {
    routes.dismiss();
    return Outcome{};
  }
  if (primary.contains(p)) return routes.submit();
  return std::nullopt;
}

}  // namespace db_client
