#pragma once
// Push buttons drawn in place: the caller keeps the rectangle for hit testing and decides hover.
#include <string_view>

#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

enum class ButtonStyle : uint8_t {
  Neutral,      // control background, primary text
  Primary,      // accent 5 fill, white text
  Destructive,  // accent 3 fill, white text
};

struct ButtonLook {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;  // draws the focus ring
  bool disabled = false;
  double radius = 6;
  double label_px = 12;
};

struct Button {
  // Fills `rect` in the style's colour (its hover shade while hovered) and centres `label`.
  static void paint(Scene &scene, const TextRenderer &text, const Theme &theme, const Rect &rect,
                    std::string_view label, ButtonStyle style, const ButtonLook &look = {});
};

}  // namespace vorn_ui
