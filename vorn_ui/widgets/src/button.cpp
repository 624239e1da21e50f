/*
 * Paints a button in one of three styles from a theme and a ButtonLook, keeping no state of its
 * own: the caller passes hover, press, focus, disabled, corner radius and label size on every
 * call. The style picks the fill and ink colours, a press darkens the fill, disabled fades both,
 * focus adds an outer ring, and the label is centred by its measured size.
 */
#include "vorn_ui/button.h"

namespace vorn_ui {

void Button::paint(Scene& scene, const TextRenderer& text, const Theme& theme, const Rect& rect,
                   std::string_view label, ButtonStyle style, const ButtonLook& look) {
  const Colors& c = theme.colors;
  Color fill, ink;
  switch (style) {
    case ButtonStyle::Neutral:
      fill = look.hovered ? mix(c.control_background, c.foreground, 0.07f) : c.control_background;
      ink = c.text;
      break;
    case ButtonStyle::Primary:
      fill = look.hovered ? c.accent5_hover : c.accent5;
      ink = Color::white();
      break;
    case ButtonStyle::Destructive:
      fill = look.hovered ? mix(c.accent3, Color::black(), 0.14f) : c.accent3;
      ink = Color::white();
      break;
  }
  // The press darkening comes after the hover choice, so a pressed, hovered button darkens the
  // hover fill.
  if (look.pressed) fill = mix(fill, Color::black(), 0.12f);
  if (look.disabled) {
    fill = fill.faded(0.5);
    ink = ink.faded(0.6);
  }
  double radius = clamp_radius(rect, look.radius);
  if (style == ButtonStyle::Neutral)
    surface::card(scene, theme, rect, radius, fill);
  else
    scene.fill_rounded_rect(rect, radius, fill);
  if (look.focused) {
    // The ring sits 2.5 px outside the button, and its radius grows by the same 2.5 so the two
    // outlines stay concentric.
    Rect ring = rect.inset(-2.5);
    scene.stroke_rounded_rect(ring, clamp_radius(ring, radius + 2.5), 2.0, c.focus_outline);
  }
  Size m = text.measure(label, look.label_px);
  text.draw_text(
      scene, {rect.x0 + (rect.width() - m.width) * 0.5, rect.y0 + (rect.height() - m.height) * 0.5},
      label, TextStyle{look.label_px, ink, FontFamily::Sans, false});
}

}  // namespace vorn_ui
