#pragma once
// The painter back end: draws scene commands with QPainter, anti-aliased. The painter's device
// may have any device pixel ratio; coordinates stay logical.
#include <QFont>
#include <QPainter>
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
  int m_depth = 0;  // save() calls outstanding, so an unbalanced frame cannot leak state
};

QColor to_qcolor(Color c);

}  // namespace vorn_ui
