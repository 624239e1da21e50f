#pragma once
// Colours and metrics of the interface. Theme::default_theme() is the light theme; the Qt back
// end's desktop_theme() (vorn_ui/desktop_theme.h) follows the desktop's colour-scheme preference.
#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"

namespace vorn_ui {

struct Colors {
  Color text;                // primary text
  Color text_secondary;      // muted text: headers, summaries, counts
  Color border;              // grid lines, dividers
  Color surface_raised;      // raised surfaces (headers, cards)
  Color background;          // content background
  Color foreground;          // tint for translucent hover and stripe fills
  Color accent1;             // success, green
  Color accent2;             // orange
  Color accent3;             // errors, red
  Color accent4;             // purple
  Color accent5;             // primary actions, blue
  Color accent5_hover;       // accent5 under the pointer
  Color scrim;               // overlay behind modals, with its alpha
  Color code_background;     // code boxes and text fields
  Color control_background;  // neutral buttons
  Color focus_outline;       // keyboard focus ring

  // A text colour that reads well on `fill` (white on dark fills, near-black on light ones).
  Color on_surface(Color fill) const;
};

struct Theme {
  Colors colors;
  bool dark = false;
  double control_padding_y = 6;   // vertical padding inside controls
  double badge_size = 16;         // side of a square type badge
  float field_spacing = 12;       // gap between a form field and the next label
  float field_spacing_wide = 16;  // gap before a form's button row
  float scale = 1.0f;             // density scale applied to spacings the application derives

  static Theme default_theme();  // light
  static Theme dark_theme();
};

// Shapes that sit on a surface.
namespace surface {
// The edge colour for a line drawn on `ground`: a little darker (lighter on dark grounds).
Color edge_on(const Theme &theme, Color ground);
// A filled rounded rectangle with a 1-px edge in edge_on(fill).
void card(Scene &scene, const Theme &theme, const Rect &rect, double radius, Color fill);
// A 1-px outline drawn just inside `rect` (so it stays crisp and inside the shape).
void edge_outline(Scene &scene, const Rect &rect, double radius, Color color);
}  // namespace surface

// Window chrome: floating panels (menus, dialogs, banners).
namespace chrome::shell {
Color panel_ground(const Theme &theme);
Color panel_border(const Theme &theme);
}  // namespace chrome::shell

}  // namespace vorn_ui
