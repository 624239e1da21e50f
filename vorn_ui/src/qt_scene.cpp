/*
 * Implements the Scene drawing commands with a QPainter. Each drawing call sets its own pen and
 * brush, because the painter's state is shared between calls, and skips work when the colour is
 * fully transparent or the shape is empty. Clips and layers each push one painter save, counted in
 * m_depth, so extra pops are ignored and the destructor restores any saves still outstanding.
 */
#include "qt_scene.h"

#include <QPainterPath>

#include "font_text_renderer.h"

namespace vorn_ui {

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }

namespace {
// Rect is stored by corners, while QRectF takes an origin and a size.
QRectF qrect(const Rect& r) { return QRectF(r.x0, r.y0, r.width(), r.height()); }
QPointF qpoint(Point p) { return QPointF(p.x, p.y); }
}  // namespace

QtScene::QtScene(QPainter& painter, const FontTextRenderer& fonts) : m_p(painter), m_fonts(fonts) {
  m_p.setRenderHint(QPainter::Antialiasing, true);
  m_p.setRenderHint(QPainter::TextAntialiasing, true);
}

QtScene::~QtScene() {
  while (m_depth > 0) {
    m_p.restore();
    --m_depth;
  }
}

void QtScene::fill_rect(const Rect& r, Color c) {
  if (r.is_empty() || c.a == 0) return;
  m_p.fillRect(qrect(r), to_qcolor(c));
}

void QtScene::fill_rounded_rect(const Rect& r, double radius, Color c) {
  if (r.is_empty() || c.a == 0) return;
  double rr = clamp_radius(r, radius);
  // A radius clamped to zero or below draws a plain rectangle instead.
  if (rr <= 0) return fill_rect(r, c);
  // No pen, so the fill is not enlarged by an outline.
  m_p.setPen(Qt::NoPen);
  m_p.setBrush(to_qcolor(c));
  m_p.drawRoundedRect(qrect(r), rr, rr);
}

void QtScene::fill_circle(Point center, double radius, Color c) {
  if (radius <= 0 || c.a == 0) return;
  m_p.setPen(Qt::NoPen);
  m_p.setBrush(to_qcolor(c));
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::stroke_rounded_rect(const Rect& r, double radius, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  QPen pen(to_qcolor(c), width);
  // Miter joins keep the corners square when the rectangle is drawn without rounding.
  pen.setJoinStyle(Qt::MiterJoin);
  m_p.setPen(pen);
  m_p.setBrush(Qt::NoBrush);
  double rr = clamp_radius(r, radius);
  if (rr <= 0)
    m_p.drawRect(qrect(r));
  else
    m_p.drawRoundedRect(qrect(r), rr, rr);
}

void QtScene::stroke_circle(Point center, double radius, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  m_p.setPen(QPen(to_qcolor(c), width));
  m_p.setBrush(Qt::NoBrush);
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::line(Point from, Point to, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  m_p.setPen(pen);
  m_p.drawLine(qpoint(from), qpoint(to));
}

void QtScene::polyline(const std::vector<Point>& points, double width, Color c) {
  if (points.size() < 2 || c.a == 0) return;
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  m_p.setPen(pen);
  m_p.setBrush(Qt::NoBrush);
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const Point& p : points) poly << qpoint(p);
  m_p.drawPolyline(poly);
}

void QtScene::text(Point origin, const std::string& text, const TextStyle& style) {
  if (text.empty() || style.color.a == 0) return;
  m_p.setFont(m_fonts.font(style.px, style.family, style.bold));
  m_p.setPen(to_qcolor(style.color));
  // QPainter draws text from its baseline while origin is the top of the line, so the ascent is
  // added: origin y 10 with ascent 12 draws at baseline 22.
  double ascent = m_fonts.metrics(style.px, style.family, style.bold).ascent();
  m_p.drawText(QPointF(origin.x, origin.y + ascent), to_qstring(text));
}

void QtScene::push_clip(const Rect& r) {
  m_p.save();
  ++m_depth;
  // Intersecting means a nested clip can only shrink the visible area.
  m_p.setClipRect(qrect(r), Qt::IntersectClip);
}

void QtScene::pop_clip() {
  if (m_depth == 0) return;
  m_p.restore();
  --m_depth;
}

void QtScene::push_layer(double opacity, const Rect& clip) {
  m_p.save();
  ++m_depth;
  m_p.setClipRect(qrect(clip), Qt::IntersectClip);
  // Opacity multiplies the enclosing layer's: 0.5 inside 0.5 paints at 0.25; the clamp keeps the
  // factor within 0 to 1.
  m_p.setOpacity(m_p.opacity() * std::clamp(opacity, 0.0, 1.0));
}

// A layer is one save like a clip, so popping it restores that save.
void QtScene::pop_layer() { pop_clip(); }

}  // namespace vorn_ui
