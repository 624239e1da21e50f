#include "banded_replay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "font_text_renderer.h"
#include "qt_scene.h"

namespace vorn_ui {

namespace {

// A band's pixels: well inside one core's second-level cache.
constexpr double kBandBytes = 1 << 21;
constexpr int kMinBandRows = 32;
// As the painter's own culling: anti-aliased edges reach a little past a shape's rectangle.
constexpr double kReach = 2.0;
// Wider than any window: bands split rows only.
constexpr double kWide = 1e5;

QRectF span(Point a, Point b, double reach) {
  return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                QPointF(std::max(a.x, b.x), std::max(a.y, b.y)))
      .adjusted(-reach, -reach, reach, reach);
}

QRectF box(const Rect& r, double reach = 0) {
  return QRectF(r.x0 - reach, r.y0 - reach, r.width() + 2 * reach, r.height() + 2 * reach);
}

struct Plan {
  std::vector<QRectF> bounds;       // logical, ink included; empty: never drawn
  std::vector<bool> structural;     // clips and layers, replayed in every band
  std::vector<const void*> images;  // each text run's cached image, looked up once
  QRectF extent;                    // logical, all that is drawn
};

QRectF text_bounds(const cmd::Text& t, const FontTextRenderer& fonts, const void* image) {
  if (t.text.empty() || t.style.color.a == 0) return {};
  if (const auto* ti = static_cast<const FontTextRenderer::TextImage*>(image)) {
    if (ti->image.isNull()) return {};
    // The image lands on whole device pixels, at most a pixel from its unrounded place.
    QSizeF size = ti->image.deviceIndependentSize();
    return QRectF(t.origin.x + ti->offset.x(), t.origin.y + ti->offset.y(), size.width(),
                  size.height())
        .adjusted(-1, -1, 1, 1);
  }
  Size size = fonts.measure(t.text, t.style.px, t.style.family, t.style.bold);
  double pad = t.style.px;  // overhangs of glyphs drawn straight from the font
  return QRectF(t.origin.x - pad, t.origin.y - pad, size.width + 2 * pad, size.height + 2 * pad);
}

Plan plan(const QtScene& scene, const FontTextRenderer& fonts, const RecordingScene& frame) {
  const auto& cmds = frame.commands();
  Plan p;
  p.bounds.resize(cmds.size());
  p.structural.resize(cmds.size());
  p.images.resize(cmds.size());
  for (size_t i = 0; i < cmds.size(); ++i) {
    QRectF b = std::visit(
        [&](const auto& c) -> QRectF {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, cmd::FillRect> || std::is_same_v<T, cmd::FillRoundedRect>)
            return box(c.rect);
          else if constexpr (std::is_same_v<T, cmd::StrokeRoundedRect>)
            return box(c.rect, c.width);
          else if constexpr (std::is_same_v<T, cmd::FillCircle>)
            return span(c.center, c.center, c.radius);
          else if constexpr (std::is_same_v<T, cmd::StrokeCircle>)
            return span(c.center, c.center, c.radius + c.width);
          else if constexpr (std::is_same_v<T, cmd::Line>)
            return span(c.from, c.to, c.width);
          else if constexpr (std::is_same_v<T, cmd::Polyline>) {
            QRectF r;
            for (size_t k = 0; k + 1 < c.points.size(); ++k)
              r |= span(c.points[k], c.points[k + 1], c.width);
            return r;
          } else if constexpr (std::is_same_v<T, cmd::Text>) {
            if (scene.caches_text()) p.images[i] = fonts.text_image(c.text, c.style, scene.dpr());
            return text_bounds(c, fonts, p.images[i]);
          } else {
            p.structural[i] = true;
            return {};
          }
        },
        cmds[i]);
    if (b.isEmpty()) continue;
    p.bounds[i] = b;
    p.extent |= b;
  }
  return p;
}

// The logical band for device rows [y0, y1), when the painter maps its edges back onto exactly
// those rows; a band edge a hair off a row could draw one row twice.
std::optional<QRectF> band_for(const QTransform& to_device, int y0, int y1) {
  double l0 = (y0 - to_device.dy()) / to_device.m22();
  double l1 = (y1 - to_device.dy()) / to_device.m22();
  QRectF band(-kWide, l0, 2 * kWide, l1 - l0);
  QRectF dev = to_device.mapRect(band);
  if (dev.top() != y0 || dev.bottom() != y1) return std::nullopt;
  return band;
}

}  // namespace

void paint_banded(QPainter& painter, const FontTextRenderer& fonts, const RecordingScene& frame,
                  int band_rows) {
  QtScene scene(painter, fonts);
  const auto& cmds = frame.commands();
  const QTransform& t = scene.to_device();
  if (!scene.can_band() || (cmds.size() < 64 && band_rows == 0) || t.type() > QTransform::TxScale) {
    frame.replay(scene);
    return;
  }
  uint64_t generation = fonts.image_generation();
  Plan p = plan(scene, fonts, frame);
  QRectF extent = t.mapRect(p.extent.adjusted(-kReach, -kReach, kReach, kReach));
  int rows = band_rows > 0 ? band_rows
                           : std::max(kMinBandRows,
                                      static_cast<int>(kBandBytes / (4 * (extent.width() + 1))));
  int top = static_cast<int>(std::floor(extent.top()));
  int bottom = static_cast<int>(std::ceil(extent.bottom()));
  std::vector<QRectF> bands;
  bool whole = true;
  for (int y0 = top; y0 < bottom && whole; y0 += rows) {
    auto band = band_for(t, y0, std::min(bottom, y0 + rows));
    whole = band.has_value();
    if (band) bands.push_back(*band);
  }
  // Dropped cached runs, a band edge off its rows, or a single band: one plain pass.
  if (fonts.image_generation() != generation || !whole || bands.size() < 2) {
    frame.replay(scene);
    return;
  }
  for (const QRectF& band : bands) {
    scene.set_band(band);
    QRectF reach = band.adjusted(0, -kReach, 0, kReach);
    for (size_t i = 0; i < cmds.size(); ++i) {
      if (p.structural[i]) {
        scene.apply(cmds[i]);
      } else if (p.bounds[i].intersects(reach)) {
        if (const auto* text = std::get_if<cmd::Text>(&cmds[i]))
          scene.text_run(text->origin, text->text, text->style, p.images[i]);
        else
          scene.apply(cmds[i]);
      }
    }
  }
  scene.set_band(std::nullopt);
}

}  // namespace vorn_ui
