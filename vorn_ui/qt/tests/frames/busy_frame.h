#pragma once
// The framework's busy frame: 5,000 recorded drawing commands, the mix a busy 1280×800 window
// draws (a results grid with row stripes, text runs and column rules under per-row clips, a side
// panel of rounded badges and dots). The painting benchmark times it; the pixel tests pin its
// pixels.
#include "vorn_ui/scene.h"
#include "vorn_ui/theme.h"

namespace vorn_ui::frames {

inline RecordingScene busy_frame() {
  Theme t = Theme::default_theme();
  const Colors& c = t.colors;
  RecordingScene s;
  s.fill_rect({0, 0, 1280, 800}, c.background);
  s.fill_rect({0, 0, 268, 800}, mix(c.background, Color::black(), 0.08f));
  const char* words[] = {"albums",
                         "Led Zeppelin IV",
                         "2024-05-01 12:00:00",
                         "42",
                         "NULL",
                         "The Dark Side of the Moon",
                         "3.14159",
                         "true",
                         "Bohemian Rhapsody"};
  int n = 2;
  for (int row = 0; n < 4990; ++row) {
    double y = 40 + (row % 36) * 20;
    double x0 = 276 + (row / 36 % 3) * 2;
    s.push_clip({x0, y, 1272, y + 20});
    if (row % 2) s.fill_rect({x0, y, 1272, y + 20}, c.foreground.with_alpha(8));
    n += 2 + (row % 2);
    for (int col = 0; col < 7 && n < 4990; ++col) {
      double x = x0 + col * 140;
      s.text({x + 8, y + 3}, words[(row + col) % 9], TextStyle{12, c.text});
      s.line({x + 140, y}, {x + 140, y + 20}, 1, c.border);
      n += 2;
    }
    if (row % 5 == 0) {
      s.fill_rounded_rect({8, y, 260, y + 18}, 6, c.accent5.with_alpha(60));
      s.fill_circle({250, y + 9}, 3.5, c.accent1);
      n += 2;
    }
    s.pop_clip();
    ++n;
  }
  while (s.commands().size() < 5000) s.fill_rect({0, 0, 1, 1}, c.border);
  return s;
}

}  // namespace vorn_ui::frames
