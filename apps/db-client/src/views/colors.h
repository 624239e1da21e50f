#pragma once
// The colour roles every view paints with. Each role is derived from the framework theme once per
// frame, so a pane never picks a theme colour on its own and both themes stay consistent. The only
// hard-coded colour is opaque white for text on accent fills.
#include "vorn_ui/geometry.h"
#include "vorn_ui/theme.h"

namespace db_client {

using vorn_ui::Color;

// Channel mix toward `b`: round(a + (b - a) * t) per 8-bit channel in 32-bit floats, t clamped
// to [0, 1], halves up, capped at 255; always opaque.
using vorn_ui::mix;

inline constexpr uint8_t ALTERNATE_ROW_ALPHA = 8;
inline constexpr uint8_t HOVER_ALPHA = 18;
inline constexpr uint8_t SELECTION_ALPHA = 60;
inline constexpr uint8_t NULL_TEXT_ALPHA = 150;

struct Palette {
  const vorn_ui::Theme* theme = nullptr;

  Color primary;          // names, captions, cell text
  Color muted;            // headers, summaries, "Ready", counts
  Color border;           // grid lines, outlines, divider line, section lines
  Color surface;          // grid background, toolbar bands
  Color header_fill;      // tab strip band, grid header
  Color navigator_panel;  // navigator background
  Color foreground;       // base of the translucent fills
  Color alternate_row;    // odd rows, scroll track
  Color hover;            // hovered rows, tabs, buttons
  Color selection;        // active tab, active connection, selected table
  Color null_text;        // NULL cells
  Color numeric_text;     // integer and floating-point cells
  Color accent_a;         // success, Real, unique index, connected dot
  Color accent_b;         // Text, PK marker, MySQL badge, disconnected server dot
  Color accent_c;         // errors, Boolean, NOT NULL, warnings
  Color accent_d;         // Integer, views, SQLite badge, foreign keys
  Color accent_e;         // Run and New-connection buttons, busy, Decimal, tables
  Color accent_e_hover;   // accent E under the pointer
  Color scrim;            // behind the overlay navigator and the confirmation (theme alpha)
  Color code_box;         // SQL preview
  Color neutral_control;  // Snippets button
  Color white = Color::white();

  static Palette from(const vorn_ui::Theme& theme);

  // The line colour for an edge drawn on `ground` (tab strip bottom, navigator edge, grid header).
  Color edge_on(Color ground) const { return vorn_ui::surface::edge_on(*theme, ground); }
  // Readable text on an accent fill.
  Color on(Color fill) const { return theme->colors.on_surface(fill); }
};

}  // namespace db_client
