#pragma once
// A 400×300 frame holding every drawing command kind in the shapes the widgets use and the awkward
// places they land: fills on whole and half pixels, rounded controls, dots, rings, grid rules and
// slanted lines, a check mark, text in every family and weight (on whole and fractional origins,
// translucent, clipped, under a faded layer), nested clips and layers.
#include <string>

#include "vorn_ui/scene.h"
#include "vorn_ui/theme.h"

namespace vorn_ui::frames {

inline RecordingScene kinds_frame() {
  Theme t = Theme::default_theme();
  const Colors& c = t.colors;
  RecordingScene s;
  s.fill_rect({0, 0, 400, 300}, c.background);
  s.fill_rect({10, 10, 110, 40}, c.surface_raised);
  s.fill_rect({10.5, 45.5, 110.5, 60.25}, c.accent5.with_alpha(120));
  s.fill_rect({120, 10, 180, 40}, c.foreground.with_alpha(8));
  s.fill_rounded_rect({190, 10, 290, 40}, 6, c.accent5);
  s.fill_rounded_rect({300, 10, 390, 40}, 100, c.accent1.with_alpha(90));
  s.stroke_rounded_rect({190.5, 45.5, 290.5, 70.5}, 4, 1, c.focus_outline);
  s.stroke_rect({300, 45, 390, 70}, 2, c.border);
  s.fill_circle({20, 80}, 3.5, c.accent1);
  s.fill_circle({40.5, 80.5}, 6, c.accent3);
  s.stroke_circle({65, 80}, 7, 1.5, c.accent4);
  for (int i = 0; i < 6; ++i) {
    double x = 90 + i * 20.5;
    s.line({x, 70}, {x, 95}, 1, c.border);
    s.line({90, 70 + i * 5.0}, {200, 70 + i * 5.0}, i % 2 ? 1.5 : 1, c.border);
  }
  s.line({210, 75}, {280, 98}, 1.25, c.accent2);
  s.polyline({{300, 85}, {310, 95}, {330, 75}}, 2, c.accent1);
  const char* runs[] = {"Database Client", "SELECT * FROM tracks;", "Résumé — naïve… 42", "NULL",
                        "2024-05-01 12:00:00"};
  double y = 105;
  for (int i = 0; i < 5; ++i, y += 18) {
    FontFamily family = i % 2 ? FontFamily::Mono : FontFamily::Sans;
    s.text({10, y}, runs[i], TextStyle{12, c.text, family, i == 2});
    s.text({200.5, y + 0.25}, runs[i], TextStyle{13, c.text_secondary, family, false});
  }
  s.text({10, y}, "translucent label", TextStyle{11, c.text.with_alpha(140)});
  s.push_clip({10, 215, 120, 230});
  s.fill_rect({0, 205, 400, 245}, c.code_background);
  s.text({12, 216}, "a clipped run that runs far past its cell", TextStyle{12, c.text});
  s.push_clip({60, 210, 300, 235});
  s.fill_rect({50, 227, 200, 245}, c.accent2);
  s.pop_clip();
  s.pop_clip();
  s.push_layer(0.5, {200, 195, 390, 290});
  s.fill_rounded_rect({205, 200, 385, 285}, 8, c.surface_raised);
  s.text({215, 210}, "Faded card", TextStyle{14, c.text, FontFamily::Sans, true});
  s.push_layer(0.5, {210, 230, 380, 280});
  s.fill_rect({210, 230, 380, 280}, c.accent5);
  s.text({215, 240}, "nested layer", TextStyle{12, Color::white()});
  s.pop_layer();
  s.pop_layer();
  s.fill_rect({10, 240, 190, 290}, c.scrim);
  s.text({20, 255}, "under a scrim", TextStyle{16, Color::white()});
  return s;
}

}  // namespace vorn_ui::frames
