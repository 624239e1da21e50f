/*
 * Maps the framework theme onto the colour roles panes draw with: most roles copy a theme colour
 * as it is, the header and navigator fills are that theme colour moved toward black, and hover,
 * selection and alternate rows are translucent at fixed alpha values.
 */
#include "views/color_roles.h"

namespace db_client {

ColorRoles ColorRoles::from(const vorn_ui::Theme& theme) {
  using vorn_ui::Color;
  const auto& c = theme.colors;
  ColorRoles r;
  r.primary = c.text;
  r.muted = c.text_secondary;
  r.border = c.border;
  r.surface = c.background;
  // A mix at 0.10 toward black takes each channel down by a tenth; a channel of 200 becomes 180.
  r.header_fill = vorn_ui::mix(c.surface_raised, Color::black(), 0.10f);
  r.navigator_panel = vorn_ui::mix(c.background, Color::black(), 0.08f);
  r.alternate_row = c.foreground.with_alpha(8);
  r.hover = c.foreground.with_alpha(18);
  r.selection = c.accent5.with_alpha(60);
  r.accent_a = c.accent1;
  r.accent_b = c.accent2;
  r.accent_c = c.accent3;
  r.accent_d = c.accent4;
  r.accent_e = c.accent5;
  r.accent_e_hover = c.accent5_hover;
  r.scrim = c.scrim;
  r.code_box = c.code_background;
  return r;
}

}  // namespace db_client
