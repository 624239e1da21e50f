/*
 * Maps the clamped panel position onto two eased curves: smoothstep for reveal, cubic ease-out for
 * slide.
 */
#include "vorn_ui/flap_state.h"

#include <algorithm>

namespace vorn_ui {

float FlapState::reveal() const {
  float p = std::clamp(position, 0.0f, 1.0f);
  return p * p * (3.0f - 2.0f * p);
}

float FlapState::slide() const {
  float q = 1.0f - std::clamp(position, 0.0f, 1.0f);
  return 1.0f - q * q * q;
}

}  // namespace vorn_ui
