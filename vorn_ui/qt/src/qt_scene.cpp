/*
 * Turns scene commands into QPainter calls on a painter whose world transform stays fixed while
 * the scene lives. Clips and layer opacities live on the scene's own stack of levels plus an
 * optional band. They reach the painter lazily: pushes, pops and set_band only mark the level
 * dirty, and the drawing commands call prepare just before painting. Each command first drops
 * invisible work (zero alpha, nonpositive width, clipped_out), switches anti-aliasing only when
 * its state differs, and caches pen colour and font. Axis-aligned fills on or between device
 * pixels take exact-pixel paths, and text runs blend cached images when the transform is a pure
 * translation.
 */
#include "qt_scene.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "edge_pixels.h"
#include "font_text_renderer.h"

namespace vorn_ui {

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }

namespace {
QRectF qrect(const Rect& r) { return QRectF(r.x0, r.y0, r.width(), r.height()); }
QPointF qpoint(Point p) { return QPointF(p.x, p.y); }
// The tolerance absorbs rounding from transform mapping: 2.9999999 counts as whole, 2.99 does not.
bool integral(double v) { return std::abs(v - std::round(v)) < 1e-6; }
// Anti-aliased edges reach into the next pixel; a margin of one device pixel and a logical one
// covers them at any scale.
constexpr double kInkMargin = 2.0;
QRectF around(QPointF center, double reach) {
  return QRectF(center.x() - reach, center.y() - reach, 2 * reach, 2 * reach);
}
}  // namespace

QtScene::QtScene(QPainter& painter, const FontTextRenderer& fonts) : m_p(painter), m_fonts(fonts) {
  m_p.setRenderHint(QPainter::Antialiasing, true);
  m_p.setRenderHint(QPainter::TextAntialiasing, true);
  // The clip and opacity the painter had before the scene are kept as the base that every level is
  // applied on top of and that the destructor returns to.
  m_base_clipping = m_p.hasClipping();
  if (m_base_clipping) m_base_clip = m_p.clipRegion();
  m_base_opacity = m_p.opacity();
  m_dpr = m_p.device() ? m_p.device()->devicePixelRatioF() : 1.0;
  const QTransform& world = m_p.worldTransform();
  m_to_device = world * QTransform::fromScale(m_dpr, m_dpr);
  // TxScale or less means only translation and scaling, so logical rectangles map to device
  // rectangles, which clipped_out and the whole-pixel paths rely on.
  m_axis_aligned = world.type() <= QTransform::TxScale;
  m_from_device = m_to_device.inverted();
  QPaintEngine* engine = m_p.paintEngine();
  QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
  // Whole-pixel edge fills are only enabled when the raster engine paints source-over into an
  // RGB32 or premultiplied ARGB32 image; any other target keeps the default of false.
  if (engine && engine->type() == QPaintEngine::Raster && target &&
      target->devType() == QInternal::Image &&
      m_p.compositionMode() == QPainter::CompositionMode_SourceOver) {
    QImage::Format format = static_cast<QImage*>(target)->format();
    m_whole_pixel_edges =
        format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
  }
}

QtScene::~QtScene() {
  // Restores the base clip and opacity only if the scene ever changed them, then leaves
  // anti-aliasing on, as the constructor set it.
  if (!m_levels.empty() || m_band || m_level_dirty) {
    m_levels.clear();
    m_band.reset();
    apply_level();
  }
  antialias(true);
}

void QtScene::antialias(bool on) {
  if (m_antialiased == on) return;
  m_antialiased = on;
  m_p.setRenderHint(QPainter::Antialiasing, on);
}

void QtScene::prepare() {
  if (m_level_dirty) apply_level();
}

std::optional<QRectF> QtScene::current_clip() const {
  std::optional<QRectF> clip;
  if (!m_levels.empty()) clip = m_levels.back().clip;
  // The band narrows the top level's clip; with no levels the band alone is the clip.
  if (m_band) clip = clip ? clip->intersected(*m_band) : *m_band;
  // An empty intersection becomes a zero rectangle at the origin, so callers still get a value
  // meaning that nothing shows.
  if (clip && clip->isEmpty()) clip = QRectF(0, 0, 0, 0);
  return clip;
}

void QtScene::set_band(std::optional<QRectF> band) {
  m_band = band;
  mark_level();
}

void QtScene::apply_level() {
  m_level_dirty = false;
  m_p.setOpacity(m_levels.empty() ? m_base_opacity : m_levels.back().opacity);
  // With a base clip the band is not applied; can_band is false for such painters. The base region
  // is reinstated and the top level's clip is intersected with it.
  if (m_base_clipping) {
    m_p.setClipRegion(m_base_clip);
    if (!m_levels.empty()) m_p.setClipRect(m_levels.back().clip, Qt::IntersectClip);
    return;
  }
  if (auto clip = current_clip())
    m_p.setClipRect(*clip, Qt::ReplaceClip);
  else
    m_p.setClipping(false);
}

bool QtScene::clipped_out(const QRectF& bounds) const {
  // Under rotation or shear, logical bounds don't map to device rectangles, so nothing is skipped;
  // with no levels and no band there is no clip of the scene's own to test against.
  if (!m_axis_aligned || (m_levels.empty() && !m_band)) return false;
  auto clip = current_clip();
  // current_clip holds a value here, since a level or the band exists.
  if (clip->isEmpty()) return true;
  return !bounds.adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin).intersects(*clip);
}

void QtScene::fill_rect(const Rect& r, Color c) {
  if (r.is_empty() || c.a == 0) return;
  QRectF rect = qrect(r);
  if (clipped_out(rect)) return;
  // Rectangles on whole device pixels need no anti-aliasing; the raster engine then takes its
  // solid-span fast path.
  bool aligned = false;
  if (m_axis_aligned) {
    // With scale 2, a logical rect from 1.5 to 3.5 maps to device 3 to 7, all integral, so it is
    // drawn without anti-aliasing.
    QRectF d = m_to_device.mapRect(rect);
    aligned =
        integral(d.left()) && integral(d.top()) && integral(d.right()) && integral(d.bottom());
    // Edges between pixels on just one axis may still be laid down as plain fills; otherwise the
    // anti-aliased painter fill below handles it.
    if (!aligned && fill_whole_pixels(d, c)) return;
  }
  antialias(!aligned);
  prepare();
  m_p.fillRect(rect, to_qcolor(c));
}

bool QtScene::fill_whole_pixels(const QRectF& device, Color c) {
  double opacity = m_levels.empty() ? m_base_opacity : m_levels.back().opacity;
  // Any layer opacity below 1 would blend the pre-computed edge colours a second time, so the path
  // is refused.
  if (!m_whole_pixel_edges || !m_axis_aligned || opacity != 1.0) return false;
  bool rows_whole = integral(device.top()) && integral(device.bottom());
  bool columns_whole = integral(device.left()) && integral(device.right());
  // Corners between pixels blend two partial coverages: left to the painter.
  if (rows_whole == columns_whole) return false;
  EdgeAxis axis = rows_whole ? EdgeAxis::Horizontal : EdgeAxis::Vertical;
  double from = rows_whole ? device.left() : device.top();
  double to = rows_whole ? device.right() : device.bottom();
  // Edge positions are passed relative to the first touched pixel: left 3.25 and right 8.75 give
  // base 3, so edge_runs gets 0.25 and 5.75, and each run's offset is added back to base.
  double base = std::floor(from);
  const std::vector<EdgeRun>* runs = edge_runs(axis, to_qcolor(c), from - base, to - base);
  if (!runs) return false;
  antialias(false);
  prepare();
  double across0 = std::round(rows_whole ? device.top() : device.left());
  double across = std::round(rows_whole ? device.height() : device.width());
  for (const EdgeRun& run : *runs) {
    QRectF pixels = rows_whole ? QRectF(base + run.offset, across0, run.length, across)
                               : QRectF(across0, base + run.offset, across, run.length);
    // Runs are computed in device pixels and mapped back to logical coordinates, because the
    // painter still applies its world transform and the device pixel ratio.
    m_p.fillRect(m_from_device.mapRect(pixels), run.color);
  }
  return true;
}

void QtScene::fill_rounded_rect(const Rect& r, double radius, Color c) {
  if (r.is_empty() || c.a == 0) return;
  double rr = clamp_radius(r, radius);
  // A radius that clamps to zero or less is a plain rectangle, which may then use the aligned fast
  // path.
  if (rr <= 0) return fill_rect(r, c);
  if (clipped_out(qrect(r))) return;
  antialias(true);
  prepare();
  m_p.setPen(Qt::NoPen);
  // setPen is called directly here, so the cached text pen colour no longer matches the painter
  // and must be forgotten.
  m_pen_color.reset();
  m_p.setBrush(to_qcolor(c));
  m_p.drawRoundedRect(qrect(r), rr, rr);
}

void QtScene::fill_circle(Point center, double radius, Color c) {
  if (radius <= 0 || c.a == 0) return;
  if (clipped_out(around(qpoint(center), radius))) return;
  antialias(true);
  prepare();
  m_p.setPen(Qt::NoPen);
  m_pen_color.reset();
  m_p.setBrush(to_qcolor(c));
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::stroke_rounded_rect(const Rect& r, double radius, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  // The stroke straddles the outline, so bounds grow by the full width on each side.
  if (clipped_out(qrect(r).adjusted(-width, -width, width, width))) return;
  antialias(true);
  prepare();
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
  if (clipped_out(around(qpoint(center), radius + width))) return;
  antialias(true);
  prepare();
  m_p.setPen(QPen(to_qcolor(c), width));
  m_pen_color.reset();
  m_p.setBrush(Qt::NoBrush);
  m_p.drawEllipse(qpoint(center), radius, radius);
}

void QtScene::line(Point from, Point to, double width, Color c) {
  if (c.a == 0 || width <= 0) return;
  // Horizontal and vertical lines (grid lines, rules) are boxes with flat ends.
  double h = width / 2;
  // A vertical line from (5,0) to (5,10) of width 2 becomes the rectangle x 4 to 6, y 0 to 10,
  // which can skip anti-aliasing.
  if (from.x == to.x)
    return fill_rect({from.x - h, std::min(from.y, to.y), from.x + h, std::max(from.y, to.y)}, c);
  if (from.y == to.y)
    return fill_rect({std::min(from.x, to.x), from.y - h, std::max(from.x, to.x), from.y + h}, c);
  if (clipped_out(
          QRectF(qpoint(from), qpoint(to)).normalized().adjusted(-width, -width, width, width)))
    return;
  antialias(true);
  prepare();
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  m_p.setPen(pen);
  m_pen_color.reset();
  m_p.drawLine(qpoint(from), qpoint(to));
}

void QtScene::polyline(const std::vector<Point>& points, double width, Color c) {
  if (points.size() < 2 || c.a == 0) return;
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(points.size()));
  for (const Point& p : points) poly << qpoint(p);
  if (clipped_out(poly.boundingRect().adjusted(-width, -width, width, width))) return;
  antialias(true);
  prepare();
  QPen pen(to_qcolor(c), width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  m_p.setPen(pen);
  m_pen_color.reset();
  m_p.setBrush(Qt::NoBrush);
  m_p.drawPolyline(poly);
}

void QtScene::text(Point origin, const std::string& text, const TextStyle& style) {
  if (text.empty() || style.color.a == 0) return;
  // Painted runs are cached as images and blended at whole device pixels; a run seen once costs a
  // glyph pass, every later frame one blend. Rotations or zooms fall back to glyphs.
  text_run(origin, text, style, caches_text() ? m_fonts.text_image(text, style, m_dpr) : nullptr);
}

void QtScene::text_run(Point origin, const std::string& text, const TextStyle& style,
                       const void* cached_image) {
  if (text.empty() || style.color.a == 0) return;
  // A non-null cached image is a FontTextRenderer::TextImage, as returned by text_image; a null
  // one falls back to drawing glyphs.
  if (const auto* ti = static_cast<const FontTextRenderer::TextImage*>(cached_image)) {
    if (ti->image.isNull()) return;  // nothing but blanks
    const QTransform& t = m_p.transform();
    // The origin is snapped to whole device pixels including the painter's translation: x 10.3, dx
    // 0, dpr 2 gives round(20.6) = 21, so 10.5 logical, then the image's offset is added.
    double x = std::round((origin.x + t.dx()) * m_dpr) / m_dpr - t.dx() + ti->offset.x();
    double y = std::round((origin.y + t.dy()) * m_dpr) / m_dpr - t.dy() + ti->offset.y();
    if (clipped_out(QRectF(x, y, ti->image.width() / m_dpr, ti->image.height() / m_dpr))) return;
    prepare();
    m_p.drawImage(QPointF(x, y), ti->image);
    return;
  }
  antialias(true);
  prepare();
  // setFont is only called when size, family or bold differ from the last text run's font.
  if (style.px != m_font_px || style.family != m_font_family || style.bold != m_font_bold) {
    m_p.setFont(m_fonts.font(style.px, style.family, style.bold));
    m_font_px = style.px;
    m_font_family = style.family;
    m_font_bold = style.bold;
  }
  QColor color = to_qcolor(style.color);
  // The pen is only replaced when the colour differs; shape commands reset m_pen_color after
  // setting their own pen, so the next run sets it again.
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

// Each level's clip is intersected with its parent's, and its opacity is multiplied into the
// parent's: parent 0.8 with opacity 0.5 gives 0.4, and an opacity of 1.5 is clamped to 1.
void QtScene::push_layer(double opacity, const Rect& clip) {
  QRectF rect = qrect(clip);
  double base = m_base_opacity;
  if (!m_levels.empty()) {
    rect = rect.intersected(m_levels.back().clip);
    base = m_levels.back().opacity;
  }
  // Disjoint clips become a zero rectangle, which clipped_out treats as hiding everything.
  if (rect.isEmpty()) rect = QRectF(0, 0, 0, 0);
  m_levels.push_back({rect, base * std::clamp(opacity, 0.0, 1.0)});
  mark_level();
}

void QtScene::pop_layer() {
  // A pop with no pushed level is ignored rather than touching the base state.
  if (m_levels.empty()) return;
  m_levels.pop_back();
  mark_level();
}

}  // namespace vorn_ui
