#include "qt_scene.h"

#include <QPainterPath>
#include <cmath>

#include "font_text_renderer.h"

namespace vorn_ui {

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }

namespace {
QRectF qrect(const Rect& r) { return QRectF(r.x0, r.y0, r.width(), r.height()); }
QPointF qpoint(Point p) { return QPointF(p.x, p.y); }
}  // namespace

QtScene::QtScene(QPainter& painter, const FontTextRenderer& fonts) : m_p(painter), m_fonts(fonts) {
  m_p.setRenderHint(QPainter::Antialiasing, true);
  m_p.setRenderHint(QPainter::TextAntialiasing, true);
  m_base_clipping = m_p.hasClipping();
  if (m_base_clipping) m_base_clip = m_p.clipRegion();
  m_base_opacity = m_p.opacity();
}

QtScene::~QtScene() {
  if (!m_levels.empty()) {
    m_levels.clear();
    apply_level();
  }
}

void QtScene::apply_level() {
  if (m_levels.empty()) {
    if (m_base_clipping)
      m_p.setClipRegion(m_base_clip);
    else
      m_p.setClipping(false);
    m_p.setOpacity(m_base_opacity);
    return;
  }
  const Level& top = m_levels.back();
  if (m_base_clipping) {
    m_p.setClipRegion(m_base_clip);
    m_p.setClipRect(top.clip, Qt::IntersectClip);
  } else {
    m_p.setClipRect(top.clip, Qt::ReplaceClip);
  }
  m_p.setOpacity(top.opacity);
}

namespace {
bool integral(double v) { return std::abs(v - std::round(v)) < 1e-6; }
}  // namespace

void QtScene::fill_rect(const Rect& r, Color c) {
  if (r.is_empty() || c.a == 0) return;
  // Rectangles on whole device pixels need no anti-aliasing; the raster engine then takes its
  // solid-span fast path.
  const QTransform& t = m_p.transform();
  bool aligned = t.type() <= QTransform::TxScale;
  if (aligned) {
    QRectF d = t.mapRect(qrect(r));
    double dpr = m_p.device() ? m_p.device()->devicePixelRatioF() : 1.0;
    aligned = integral(d.left() * dpr) && integral(d.top() * dpr) && integral(d.right() * dpr) &&
              integral(d.bottom() * dpr);
  }
  if (aligned) m_p.setRenderHint(QPainter::Antialiasing, false);
  m_p.fillRect(qrect(r), to_qcolor(c));
  if (aligned) m_p.setRenderHint(QPainter::Antialiasing, true);
}

void QtScene::fill_rounded_rect(const Rect& r, double radius, Color c) {
  if (r.is_empty() || c.a == 0) return;
  double rr = clamp_radius(r, radius);
  if (rr <= 0) return fill_rect(r, c);
  m_p.setPen(Qt::NoPen);
  m_pen_color.reset();
  m_p.setBrush(to_qcolor(c));
  m_p.drawRoundedRect(qrect(r), rr, rr);
}

void QtScene::fill_circle(Point center, double radius, Color c) {
  if (radius <= 0 || c.a == 0) return;
  m_p.setPen(Qt::NoPen);
  m_pen_color.reset();
  m_p.setBrush(to_qcolor(c));
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::stroke_rounded_rect(const Rect& r, double radius, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  QPen pen(to_qcolor(c), width);
  pen.setJoinStyle(Qt::MiterJoin);
  m_p.setPen(pen);
  m_pen_color.reset();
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
  m_pen_color.reset();
  m_p.setBrush(Qt::NoBrush);
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::line(Point from, Point to, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  // Horizontal and vertical lines (grid lines, rules) are boxes with flat ends.
  double h = width / 2;
  if (from.x == to.x)
    return fill_rect({from.x - h, std::min(from.y, to.y), from.x + h, std::max(from.y, to.y)}, c);
  if (from.y == to.y)
    return fill_rect({std::min(from.x, to.x), from.y - h, std::max(from.x, to.x), from.y + h}, c);
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  m_p.setPen(pen);
  m_pen_color.reset();
  m_p.drawLine(qpoint(from), qpoint(to));
}

void QtScene::polyline(const std::vector<Point>& points, double width, Color c) {
  if (points.size() < 2 || c.a == 0) return;
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  m_p.setPen(pen);
  m_pen_color.reset();
  m_p.setBrush(Qt::NoBrush);
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const Point& p : points) poly << qpoint(p);
  m_p.drawPolyline(poly);
}

void QtScene::text(Point origin, const std::string& text, const TextStyle& style) {
  if (text.empty() || style.color.a == 0) return;
  // Painted runs are cached as images and blended at whole device pixels; a run seen once costs a
  // glyph pass, every later frame one blend. Rotations or zooms fall back to glyphs.
  const QTransform& t = m_p.transform();
  if (t.type() <= QTransform::TxTranslate) {
    double dpr = m_p.device() ? m_p.device()->devicePixelRatioF() : 1.0;
    if (const auto* ti = m_fonts.text_image(text, style, dpr)) {
      double x = std::round((origin.x + t.dx()) * dpr) / dpr - t.dx();
      double y = std::round((origin.y + t.dy()) * dpr) / dpr - t.dy();
      m_p.drawImage(QPointF(x + ti->offset.x(), y + ti->offset.y()), ti->image);
      return;
    }
  }
  if (style.px != m_font_px || style.family != m_font_family || style.bold != m_font_bold) {
    m_p.setFont(m_fonts.font(style.px, style.family, style.bold));
    m_font_px = style.px;
    m_font_family = style.family;
    m_font_bold = style.bold;
  }
  QColor color = to_qcolor(style.color);
  if (m_pen_color != color) {
    m_p.setPen(color);
    m_pen_color = color;
  }
  // Static text is placed by its top-left corner, which is the run's origin.
  m_p.drawStaticText(QPointF(origin.x, origin.y),
                     m_fonts.static_text(text, style.px, style.family, style.bold));
}

void QtScene::push_clip(const Rect& r) { push_layer(1.0, r); }

void QtScene::pop_clip() { pop_layer(); }

void QtScene::push_layer(double opacity, const Rect& clip) {
  QRectF rect = qrect(clip);
  double base = m_base_opacity;
  if (!m_levels.empty()) {
    rect = rect.intersected(m_levels.back().clip);
    base = m_levels.back().opacity;
  }
  if (rect.isEmpty()) rect = QRectF(0, 0, 0, 0);
  m_levels.push_back({rect, base * std::clamp(opacity, 0.0, 1.0)});
  apply_level();
}

void QtScene::pop_layer() {
  if (m_levels.empty()) return;
  m_levels.pop_back();
  apply_level();
}

}  // namespace vorn_ui
