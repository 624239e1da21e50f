/*
 * Builds the Palette from the theme once per frame. It keeps a pointer to the theme because
 * edge_on and on ask the theme later, so the theme must outlive the palette. The derivations match
 * ColorRoles, with NULL text, numeric text and the neutral control colour added.
 */
#include "views/colors.h"

namespace db_client {

Palette Palette::from(const vorn_ui::Theme& theme) {
  const auto& c = theme.colors;
  Palette p;
  p.theme = &theme;
  p.primary = c.text;
  p.muted = c.text_secondary;
  p.border = c.border;
  p.surface = c.background;
  p.header_fill = mix(c.surface_raised, Color::black(), 0.10f);
  p.navigator_panel = mix(c.background, Color::black(), 0.08f);
  p.foreground = c.foreground;
  p.alternate_row = c.foreground.with_alpha(ALTERNATE_ROW_ALPHA);
  p.hover = c.foreground.with_alpha(HOVER_ALPHA);
  p.selection = c.accent5.with_alpha(SELECTION_ALPHA);
  p.null_text = c.text_secondary.with_alpha(NULL_TEXT_ALPHA);
  // A quarter of the way toward accent 4; for example, a text channel of 240 against an accent
  // channel of 40 gives 240 + (40 − 240) × 0.25 = 190.
  p.numeric_text = mix(c.text, c.accent4, 0.25f);
  p.accent_a = c.accent1;
  p.accent_b = c.accent2;
  p.accent_c = c.accent3;
  p.accent_d = c.accent4;
  p.accent_e = c.accent5;
  p.accent_e_hover = c.accent5_hover;
  p.scrim = c.scrim;
  p.code_box = c.code_background;
  p.neutral_control = c.control_background;
  return p;
}

}  // namespace db_client
