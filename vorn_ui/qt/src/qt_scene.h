#pragma once
// The painter back end: draws scene commands with QPainter, anti-aliased. The painter's device may
// have any device pixel ratio; coordinates stay logical.
#include <QFont>
#include <QPainter>
#include <QRegion>
#include <optional>
#include <vector>

#include "vorn_ui/scene.h"

namespace vorn_ui {

class FontTextRenderer;

class QtScene final : public Scene {
 public:
  // `fonts` resolves TextStyle to QFont. The painter's transform maps logical pixels; it stays as
  // it is while the scene lives.
  QtScene(QPainter& painter, const FontTextRenderer& fonts);
  ~QtScene() override;

  void fill_rect(const Rect& r, Color c) override;
  void fill_rounded_rect(const Rect& r, double radius, Color c) override;
  void fill_circle(Point center, double radius, Color c) override;
  void stroke_rounded_rect(const Rect& r, double radius, double width, Color c) override;
  void stroke_circle(Point center, double radius, double width, Color c) override;
  void line(Point from, Point to, double width, Color c) override;
  void polyline(const std::vector<Point>& points, double width, Color c) override;
  void text(Point origin, const std::string& text, const TextStyle& style) override;
  void push_clip(const Rect& r) override;
  void pop_clip() override;
  void push_layer(double opacity, const Rect& clip) override;
  void pop_layer() override;

  // For painting a recorded frame band by band (paint_banded): whether this painter allows it,
  // the band everything is clipped to as well (logical, on whole device rows; set between
  // balanced replays only), and a text run whose cached image was looked up already (null: none).
  bool can_band() const { return m_axis_aligned && !m_base_clipping; }
  const QTransform& to_device() const { return m_to_device; }
  double dpr() const { return m_dpr; }
  void set_band(std::optional<QRectF> band);
  bool caches_text() const { return m_p.transform().type() <= QTransform::TxTranslate; }
  void text_run(Point origin, const std::string& text, const TextStyle& style,
                const void* cached_image);

 private:
  QPainter& m_p;
  const FontTextRenderer& m_fonts;
  // Logical to device pixels: the painter's world transform times the device pixel ratio.
  QTransform m_to_device;
  double m_dpr = 1.0;
  // No rotation or shear: rectangles stay rectangles on the device.
  bool m_axis_aligned = true;
  // Anti-aliasing is switched only when a command needs the other state: with a clip set, each
  // switch makes the raster engine rebuild its clip.
  bool m_antialiased = true;
  void antialias(bool on);
  // Clips and layers as our own stack: replacing the painter's clip is much cheaper than saving and
  // restoring its whole state for every clipped row.
  struct Level {
    QRectF clip;
    double opacity;
  };
  std::vector<Level> m_levels;
  bool m_base_clipping = false;
  QRegion m_base_clip;
  double m_base_opacity = 1.0;
  // Clip and opacity reach the painter only before something is drawn: a pop followed by the next
  // row's push costs one clip change, and skipped commands none.
  bool m_level_dirty = false;
  std::optional<QRectF> m_band;
  std::optional<QRectF> current_clip() const;
  void mark_level() { m_level_dirty = true; }
  void apply_level();
  void prepare();
  // True when nothing inside `bounds` (logical, ink included) can show through the current clip, so
  // the command may be skipped.
  bool clipped_out(const QRectF& bounds) const;
  // Whether fills whose edges fall between pixels along one axis may be drawn as plain fills of
  // the colours an anti-aliased fill would lay down (see edge_pixels.h): the raster engine paints
  // into a 32-bit image with source-over blending.
  bool m_whole_pixel_edges = false;
  QTransform m_from_device;
  bool fill_whole_pixels(const QRectF& device, Color c);
  std::optional<QColor> m_pen_color;
  // The painter's current text font, so runs in the same font skip setFont.
  double m_font_px = -1;
  FontFamily m_font_family = FontFamily::Sans;
  bool m_font_bold = false;
};

QColor to_qcolor(Color c);

}  // namespace vorn_ui
