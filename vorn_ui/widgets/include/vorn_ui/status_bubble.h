#pragma once
// A small status pill that shows briefly when its text changes and fades away, and stays while the
// pointer is near it. Time comes in as an argument so tests control it.
#include <optional>
#include <string_view>

#include "vorn_ui/clock.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

class StatusBubble {
 public:
  static constexpr double kFadeIn = 0.15;  // seconds
  static constexpr double kHold = 2.0;     // fully shown after a poke
  static constexpr double kFadeOut = 0.45;

  // Something new to show: fades in (from the current alpha) and holds.
  void poke(Instant now);
  // Hover keeps the bubble shown; leaving starts the hold again.
  void set_hover(bool hovered, Instant now);
  // Opacity in [0, 1] at `now`.
  float alpha(Instant now) const;
  // True while alpha is changing (fading in or out). The hold between needs none: wake_at() names
  // its end.
  bool needs_frame(Instant now) const;
  // When the fade-out starts, while it is still to come.
  std::optional<Instant> wake_at() const;
  bool hovered() const { return m_hovered; }

 private:
  // Alpha is the piecewise function of time since m_shown_at; m_base is the alpha it started fading
  // in from.
  std::optional<Instant> m_shown_at;
  float m_base = 0;
  bool m_hovered = false;
};

namespace status_bubble {
// Size of the pill for `text` at `px`: text plus padding, at least as wide as it is high.
Size pill_size(const TextRenderer &text, std::string_view s, double px);
// Paints the pill (raised ground, hairline edge, fully rounded) with `s` centred in `rect`.
void draw_pill(Scene &scene, const TextRenderer &text, const Theme &theme, const Rect &rect,
               std::string_view s, double px);
}  // namespace status_bubble

}  // namespace vorn_ui
