#include "edge_pixels.h"

#include <QImage>
#include <QPainter>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace vorn_ui {

namespace {

// Wider fills have whole pixels inside, where the plain fill costs the same.
constexpr double kMaxExtent = 3.0;
constexpr size_t kMaxEntries = 1024;

using Key = std::tuple<EdgeAxis, QRgb, uint64_t, uint64_t>;

QRgb raw_pixel(const QImage& image, int x, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// The premultiplied pixels an anti-aliased fill lays on a transparent row: over a transparent
// pixel the blend leaves exactly what the fill adds, and over any other pixel it adds the same.
std::vector<QRgb> measure(EdgeAxis axis, const QColor& color, double start, double end, int width) {
  bool along_row = axis == EdgeAxis::Horizontal;
  QImage strip(along_row ? width : 1, along_row ? 1 : width, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  {
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(along_row ? QRectF(start, 0, end - start, 1) : QRectF(0, start, 1, end - start),
               color);
  }
  // Straight from the rows: premultiplied, as the blend adds them.
  std::vector<QRgb> pixels;
  for (int i = 0; i < width; ++i)
    pixels.push_back(along_row ? raw_pixel(strip, i, 0) : raw_pixel(strip, 0, i));
  return pixels;
}

// A colour whose plain fill adds exactly `pixel`, if there is one.
std::optional<QColor> plain_color(QRgb pixel) {
  QColor color = QColor::fromRgba(qUnpremultiply(pixel));
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  {
    QPainter p(&probe);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, 1, 1), color);
  }
  if (raw_pixel(probe, 0, 0) != pixel) return std::nullopt;
  return color;
}

std::optional<std::vector<EdgeRun>> runs_for(EdgeAxis axis, const QColor& color, double start,
                                             double end) {
  int width = static_cast<int>(std::ceil(end));
  std::vector<QRgb> pixels = measure(axis, color, start, end, width + 1);
  // Nothing may land past the last pixel the fill touches.
  if (pixels.back() != 0) return std::nullopt;
  std::vector<EdgeRun> runs;
  for (int i = 0; i < width;) {
    int j = i + 1;
    while (j < width && pixels[j] == pixels[i]) ++j;
    if (pixels[i] != 0) {
      auto plain = plain_color(pixels[i]);
      if (!plain) return std::nullopt;
      runs.push_back({i, j - i, *plain});
    }
    i = j;
  }
  return runs;
}

}  // namespace

const std::vector<EdgeRun>* edge_runs(EdgeAxis axis, const QColor& color, double start,
                                      double end) {
  if (!(start >= 0 && start < 1 && end > start && end <= kMaxExtent)) return nullptr;
  // Painting stays on one thread per painter, but offscreen surfaces may live on others.
  thread_local std::map<Key, std::optional<std::vector<EdgeRun>>> cache;
  Key key{axis, color.rgba(), std::bit_cast<uint64_t>(start), std::bit_cast<uint64_t>(end)};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= kMaxEntries) cache.clear();
    it = cache.emplace(key, runs_for(axis, color, start, end)).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace vorn_ui
