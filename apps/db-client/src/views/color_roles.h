#pragma once
// The colour roles every pane draws with, derived once per draw from the framework theme. Only
// opaque white for text on accent fills is fixed here; everything else comes from the theme.
#include "vorn_ui/geometry.h"
#include "vorn_ui/theme.h"

namespace db_client {

struct ColorRoles {
  vorn_ui::Color primary;
  vorn_ui::Color muted;
  vorn_ui::Color border;
  vorn_ui::Color surface;
  vorn_ui::Color header_fill;
  vorn_ui::Color navigator_panel;
  vorn_ui::Color alternate_row;
  vorn_ui::Color hover;
  vorn_ui::Color selection;
  vorn_ui::Color accent_a;
  vorn_ui::Color accent_b;
  vorn_ui::Color accent_c;
  vorn_ui::Color accent_d;
  vorn_ui::Color accent_e;
  vorn_ui::Color accent_e_hover;
  vorn_ui::Color scrim;
  vorn_ui::Color code_box;
  vorn_ui::Color white = vorn_ui::Color::white();

  static ColorRoles from(const vorn_ui::Theme& theme);
};

}  // namespace db_client
