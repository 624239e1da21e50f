/*
 * Computes the bubble's opacity from one start time and one start alpha: a linear rise from m_base
 * to 1 over kFadeIn, a hold for kHold, then a linear fall to 0 over kFadeOut, with the hold
 * lasting as long as the bubble is hovered. poke() and set_hover() both restart this curve from
 * the alpha at that moment. needs_frame() and wake_at() tell the owner when to redraw.
 */
#include "vorn_ui/status_bubble.h"

#include <algorithm>

namespace vorn_ui {

void StatusBubble::poke(Instant now) {
  m_base = alpha(now);
  m_shown_at = now;
}

void StatusBubble::set_hover(bool hovered, Instant now) {
  if (hovered == m_hovered) return;
  // Both directions restart from the alpha showing now, so nothing jumps.
  m_base = alpha(now);
  m_shown_at = now;
  m_hovered = hovered;
}

float StatusBubble::alpha(Instant now) const {
  if (!m_shown_at) return 0.0f;
  // A time before the start counts as the start itself.
  double t = std::max(0.0, seconds_between(*m_shown_at, now));
  double in = m_base + (1.0 - m_base) * std::min(1.0, t / kFadeIn);
  if (m_hovered || t < kFadeIn + kHold) return static_cast<float>(in);
  // Example: halfway through the fade-out, out is 1 − 0.5 = 0.5.
  double out = 1.0 - (t - kFadeIn - kHold) / kFadeOut;
  return static_cast<float>(std::clamp(out, 0.0, 1.0));
}

bool StatusBubble::needs_frame(Instant now) const {
  if (!m_shown_at) return false;
  double t = seconds_between(*m_shown_at, now);
  // A fade-in that starts from full alpha changes nothing, so it asks for no frames.
  if (t < kFadeIn) return m_base < 1.0f;
  if (m_hovered) return false;
  return t >= kFadeIn + kHold && t < kFadeIn + kHold + kFadeOut;
}

std::optional<Instant> StatusBubble::wake_at() const {
  if (!m_shown_at || m_hovered) return std::nullopt;
  return *m_shown_at + std::chrono::duration_cast<Clock::duration>(Seconds(kFadeIn + kHold));
}

namespace status_bubble {

Size pill_size(const TextRenderer& text, std::string_view s, double px) {
  Size m = text.measure(s, px);
  double h = m.height + 10;
  // An empty string at 20 px is 25 high, so 24 px of padding would leave it narrower than its
  // height of 35 and the width rises to 35.
  return {std::max(m.width + 24, h), h};
}

void draw_pill(Scene& scene, const TextRenderer& text, const Theme& theme, const Rect& rect,
               std::string_view s, double px) {
  surface::card(scene, theme, rect, rect.height() * 0.5, chrome::shell::panel_ground(theme));
  Size m = text.measure(s, px);
  text.draw_text(
      scene, {rect.x0 + (rect.width() - m.width) * 0.5, rect.y0 + (rect.height() - m.height) * 0.5},
      s, TextStyle{px, theme.colors.text, FontFamily::Sans, false});
}

}  // namespace status_bubble

}  // namespace vorn_ui
