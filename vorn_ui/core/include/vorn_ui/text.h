#pragma once
// Text measurement and drawing. The window's renderer uses the DejaVu fonts that ship with the
// program's package dependencies (sans for the interface, monospace for code), loaded from their
// files so every machine measures alike. FixedTextRenderer has exact, font-free metrics for
// geometry tests.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"

namespace vorn_ui {

// A caret position inside a text run: a byte offset at a grapheme boundary and its x offset from
// the run's left edge.
struct CaretStop {
  size_t byte = 0;
  double x = 0;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;

  // Width of the run and the height of one line of it, in logical pixels.
  virtual Size measure(std::string_view text, double px, FontFamily family = FontFamily::Sans,
                       bool bold = false) const = 0;
  // Distance from a line's top to its baseline.
  virtual double ascent(double px, FontFamily family = FontFamily::Sans) const = 0;
  // Caret stops for every grapheme boundary, from byte 0 to text.size(), with their x offsets.
  virtual std::vector<CaretStop> caret_stops(std::string_view text, double px,
                                             FontFamily family = FontFamily::Sans) const = 0;

  // Draws `text` with its line box's top-left corner at `origin`.
  void draw_text(Scene &scene, Point origin, std::string_view text, const TextStyle &style) const {
    scene.text(origin, std::string(text), style);
  }
  void draw_text(Scene &scene, Point origin, std::string_view text, double px, Color color,
                 FontFamily family = FontFamily::Sans) const {
    draw_text(scene, origin, text, TextStyle{px, color, family, false});
  }
  // Draws `text` vertically centred in `box`, starting `inset_x` from its left edge.
  void draw_text_centered_v(Scene &scene, const Rect &box, double inset_x, std::string_view text,
                            const TextStyle &style) const;

  // The text unchanged when it fits in `max_width`; otherwise the longest prefix (cut at a
  // character boundary) followed by "…" that fits; "…" alone, or "" when even that is too wide.
  std::string elide_to_width(std::string_view text, double px, double max_width,
                             FontFamily family = FontFamily::Sans) const;

  // Byte offset of the caret stop nearest to `x` (x measured from the run's left edge).
  size_t index_at_x(std::string_view text, double px, double x,
                    FontFamily family = FontFamily::Sans) const;
};

// Metrics without fonts: every code point advances `advance_factor` × px, a line is `line_factor` ×
// px high and the ascent is 0.8 × px. Results are exact, so tests can compute expected geometry by
// hand.
class FixedTextRenderer final : public TextRenderer {
 public:
  explicit FixedTextRenderer(double advance_factor = 0.5, double line_factor = 1.25)
      : m_advance(advance_factor), m_line(line_factor) {}
  Size measure(std::string_view text, double px, FontFamily family = FontFamily::Sans,
               bool bold = false) const override;
  double ascent(double px, FontFamily family = FontFamily::Sans) const override;
  std::vector<CaretStop> caret_stops(std::string_view text, double px,
                                     FontFamily family = FontFamily::Sans) const override;

 private:
  double m_advance;
  double m_line;
};

// The renderer on the DejaVu fonts. Needs a running application (the window's, or one a test
// created); see launch.h. Fails with a message when the font files cannot be loaded.
std::unique_ptr<TextRenderer> make_font_text_renderer();

// Where the font files are looked up (DejaVuSans.ttf, DejaVuSans-Bold.ttf, DejaVuSansMono.ttf).
// VORN_UI_FONT_DIR overrides the Debian location /usr/share/fonts/truetype/dejavu.
std::string font_directory();

}  // namespace vorn_ui
