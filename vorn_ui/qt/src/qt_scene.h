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
  // `fonts` resolves TextStyle to QFont. The painter's transform maps logical pixels.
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

 private:
  QPainter& m_p;
  const FontTextRenderer& m_fonts;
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
  void apply_level();
  std::optional<QColor> m_pen_color;
  // The painter's current text font, so runs in the same font skip setFont.
  double m_font_px = -1;
  FontFamily m_font_family = FontFamily::Sans;
  bool m_font_bold = false;
};

QColor to_qcolor(Color c);

}  // namespace vorn_ui
