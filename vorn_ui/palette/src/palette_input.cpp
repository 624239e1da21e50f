// The command palette's input: the pointer over its rows and buttons, the wheel over its list,
// the keys of each stage, and the rest handed to the query or parameter field.
#include <algorithm>

#include "vorn_ui/palette.h"

namespace vorn_ui {
namespace {

bool is_press(const Event& e, Key key) { return is_key_press(e, key); }

}  // namespace

void CommandPalette::track_pointer(const Event& event) {
  if (auto* move = std::get_if<PointerMove>(&event)) {
    m_pointer = move->pos;
    m_hovered.reset();
    for (size_t i = m_scroll; i < m_results.size(); ++i) {
      if (row_rect(i).contains(move->pos)) m_hovered = i;
    }
  } else if (std::holds_alternative<PointerLeave>(event)) {
    m_pointer.reset();
    m_hovered.reset();
  }
}

// True when the press was the palette's own: outside the card (which closes it), on a result or
// on a button.
bool CommandPalette::handle_press(EventContext& ctx, const PointerPress& press) {
  if (!m_card.contains(press.pos)) {
    if (m_stage != Stage::Running) close();
    return true;
  }
  if (m_stage == Stage::Searching) {
    for (size_t i = m_scroll; i < m_results.size(); ++i) {
      if (row_rect(i).contains(press.pos)) {
        choose(i, ctx);
        return true;
      }
    }
    return false;
  }
  if (m_primary_button.contains(press.pos)) {
    if (m_stage == Stage::Confirm) {
      invoke(ctx, m_args);
    } else if (m_stage == Stage::Parameter) {
      submit_parameter(ctx);
    } else if (m_stage == Stage::Running || winding_down()) {
      request_cancel(ctx);
    }
    return true;
  }
  if (m_secondary_button.contains(press.pos) && m_stage != Stage::Running) {
    back_to_search();
    return true;
  }
  return false;
}

void CommandPalette::scroll_list(const Wheel& wheel) {
  const long steps = wheel.dy > 0 ? -1 : (wheel.dy < 0 ? 1 : 0);
  const long max_scroll =
      std::max(0L, static_cast<long>(m_results.size()) - static_cast<long>(kVisibleRows));
  m_scroll = static_cast<size_t>(std::clamp(static_cast<long>(m_scroll) + steps, 0L, max_scroll));
}

// Keys the search stage takes for the list; the rest go to the query.
bool CommandPalette::search_key(UiContext& ctx, const Event& event) {
  const TextSelection& at = m_input->selection();
  const bool caret_at_end = at.empty() && at.caret == m_input->text().size();
  if (m_listed && (is_press(event, Key::Escape) || is_press(event, Key::Left))) {
    back_to_results();
  } else if (is_press(event, Key::Right) && caret_at_end && m_selected && !m_listed) {
    // At the end of the query Right has no caret to move, so it opens the result's actions.
    show_actions(*m_selected);
  } else if (is_press(event, Key::Escape)) {
    close();
  } else if (is_press(event, Key::Down) || is_press(event, Key::Tab)) {
    move_selection(1);
  } else if (is_press(event, Key::Up) || is_press(event, Key::Backtab)) {
    move_selection(-1);
  } else if (is_press(event, Key::PageDown)) {
    move_selection(static_cast<long>(kVisibleRows));
  } else if (is_press(event, Key::PageUp)) {
    move_selection(-static_cast<long>(kVisibleRows));
  } else if (is_press(event, Key::Enter)) {
    if (m_selected) choose(*m_selected, ctx);
  } else {
    return false;
  }
  return true;
}

CommandPalette::KeyRoute CommandPalette::route_key(UiContext& ctx, const Event& event) {
  if (is_open_shortcut(event)) {  // the shortcut again closes it
    close();
    return KeyRoute::Taken;
  }
  switch (m_stage) {
    case Stage::Searching:
      return search_key(ctx, event) ? KeyRoute::Taken : KeyRoute::ToInput;
    case Stage::Parameter:
      if (is_press(event, Key::Escape)) {
        back_to_search();
      } else if (is_press(event, Key::Enter)) {
        submit_parameter(ctx);
      } else {
        return KeyRoute::ToInput;
      }
      return KeyRoute::Taken;
    case Stage::Confirm:
      if (is_press(event, Key::Escape)) back_to_search();
      if (is_press(event, Key::Enter)) invoke(ctx, m_args);
      return KeyRoute::Taken;
    case Stage::Running:
      if (is_press(event, Key::Escape)) request_cancel(ctx);
      return KeyRoute::Taken;
    case Stage::Message:
      // Escape while a cancelled operation still winds down is the person cancelling again.
      if (is_press(event, Key::Escape) && winding_down()) {
        request_cancel(ctx);
      } else if (is_press(event, Key::Escape) || is_press(event, Key::Enter)) {
        back_to_search();
      }
      return KeyRoute::Taken;
    case Stage::Closed:
      break;
  }
  return KeyRoute::Ignored;
}

void CommandPalette::handle_event(EventContext& ctx, const Event& event) {
  if (!is_open()) return;
  layout(ctx);
  ctx.request_redraw();
  track_pointer(event);
  if (auto* press = std::get_if<PointerPress>(&event); press && handle_press(ctx, *press))
    return ctx.consume();
  if (auto* wheel = std::get_if<Wheel>(&event); wheel && m_list.contains(wheel->pos)) {
    scroll_list(*wheel);
    return ctx.consume();
  }
  if (std::holds_alternative<KeyPress>(event)) {
    KeyRoute route = route_key(ctx, event);
    if (route == KeyRoute::Taken) return ctx.consume();
    if (route == KeyRoute::Ignored) return;
  }
  if (m_stage == Stage::Searching || m_stage == Stage::Parameter) {
    EventContext inner = ctx;
    inner.consumed = false;
    active_input().handle_event(inner, event);
    ctx.redraw_requested = ctx.redraw_requested || inner.redraw_requested;
    ctx.relayout_requested = ctx.relayout_requested || inner.relayout_requested;
    if (m_stage == Stage::Searching && m_input->text() != m_last_query) refresh_results();
  }
  ctx.consume();  // nothing reaches the window under an open palette
}

}  // namespace vorn_ui
