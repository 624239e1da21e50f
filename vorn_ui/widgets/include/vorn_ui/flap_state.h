#pragma once
// A panel that slides in and out (a navigator, a drawer). The owner animates `position` (0 hidden,
// 1 shown) toward its target; reveal() and slide() turn it into eased values for drawing: reveal
// for how much of the panel shows (docked width, scrim strength), slide for the position of a panel
// that moves over the content.
namespace vorn_ui {

struct FlapState {
  float position = 1.0f;

  // Smoothstep of the position: 0 at 0, 1 at 1, symmetric, flat at both ends.
  float reveal() const;
  // Cubic ease-out of the position: moves fast first and settles gently.
  float slide() const;
};

}  // namespace vorn_ui
