/*
 * Renders scenes into an in-memory image without a visible window. Every surface shares one
 * headless QApplication and one FontTextRenderer, both created on first use and kept for the
 * process. Painting records the scene first and then replays it in bands through paint_banded, as
 * the window paints. The pixels can be read back, saved or loaded as PNG and compared with
 * compare_pixels, which reports the worst channel difference and where pixels differ beyond a
 * tolerance.
 */
#include "vorn_ui/offscreen.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "banded_replay.h"
#include "font_text_renderer.h"
#include "qt_scene.h"

namespace vorn_ui {

namespace {

// Does nothing when an application already exists. Otherwise it selects the offscreen platform
// unless QT_QPA_PLATFORM is set; argc and argv are static because QApplication keeps them for its
// whole life.
void headless_application() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char arg0[] = "vorn_ui_offscreen";
  static char* argv[] = {arg0, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing it down from exit handlers races Qt's own thread-local cleanup.
  static QApplication* app = std::make_unique<QApplication>(argc, argv).release();
  (void)app;
}

// Fonts load once per process; a failure is cached too, so every later call returns the same error
// without retrying.
Result<FontTextRenderer*> shared_fonts() {
  headless_application();
  static Result<std::unique_ptr<FontTextRenderer>> fonts = FontTextRenderer::create();
  if (!fonts) return fail(fonts.error());
  return fonts->get();
}

}  // namespace

Result<TextRenderer*> offscreen_fonts() { return VORN_TRY(shared_fonts()); }

struct OffscreenSurface::Impl {
  QImage image;
  FontTextRenderer* fonts = nullptr;
};

OffscreenSurface::OffscreenSurface(std::unique_ptr<Impl> impl, Size size, double scale)
    : m_impl(std::move(impl)), m_size(size), m_scale(scale) {}
OffscreenSurface::OffscreenSurface(OffscreenSurface&&) noexcept = default;
OffscreenSurface& OffscreenSurface::operator=(OffscreenSurface&&) noexcept = default;
OffscreenSurface::~OffscreenSurface() = default;

// The pixel size is the logical size times scale, rounded up: 100.5 by 50 at scale 2 gives 201 by
// 100. An opaque surface starts black, a translucent one transparent.
Result<OffscreenSurface> OffscreenSurface::create(Size size, double scale, SurfaceAlpha alpha) {
  if (!(size.width > 0 && size.height > 0 && scale > 0))
    return fail("an offscreen surface needs a positive size and scale");
  auto impl = std::make_unique<Impl>();
  impl->fonts = VORN_TRY(shared_fonts());
  // What an opaque window's backing store holds; translucent surfaces blend like a layer.
  QImage::Format format =
      alpha == SurfaceAlpha::Opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
  impl->image = QImage(static_cast<int>(std::ceil(size.width * scale)),
                       static_cast<int>(std::ceil(size.height * scale)), format);
  if (impl->image.isNull()) return fail("not enough memory for the offscreen surface");
  impl->image.setDevicePixelRatio(scale);
  impl->image.fill(alpha == SurfaceAlpha::Opaque ? Qt::black : Qt::transparent);
  return OffscreenSurface(std::move(impl), size, scale);
}

// call gets draw back together with the recording scene, so any callable can be passed through a
// plain function pointer.
void OffscreenSurface::paint_with(void* draw, void (*call)(void*, Scene&)) {
  // Recorded first and painted in bands, as the window paints.
  RecordingScene frame;
  call(draw, frame);
  QPainter painter(&m_impl->image);
  paint_banded(painter, *m_impl->fonts, frame);
}

void OffscreenSurface::replay(const RecordingScene& frame) {
  QPainter painter(&m_impl->image);
  paint_banded(painter, *m_impl->fonts, frame);
}

// Unlike paint_with, fills the logical area with the theme background first; the rectangle is in
// logical units, which the painter maps through the device pixel ratio.
void OffscreenSurface::paint_frame(FrameDriver& driver) {
  RecordingScene frame;
  driver.frame(frame);
  QPainter painter(&m_impl->image);
  painter.fillRect(QRectF(0, 0, m_size.width, m_size.height),
                   to_qcolor(driver.theme().colors.background));
  paint_banded(painter, *m_impl->fonts, frame);
}

void OffscreenSurface::fill(Color c) { m_impl->image.fill(to_qcolor(c)); }

int OffscreenSurface::pixel_width() const { return m_impl->image.width(); }
int OffscreenSurface::pixel_height() const { return m_impl->image.height(); }

Color OffscreenSurface::pixel(int x, int y) const {
  QColor c = m_impl->image.pixelColor(x, y);
  return Color::rgba(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                     static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.alpha()));
}

// Copies scanline by scanline, which drops any row padding; both formats used here store one
// 32-bit word per pixel.
std::vector<uint32_t> OffscreenSurface::argb() const {
  const QImage& img = m_impl->image;
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    out.insert(out.end(), row, row + img.width());
  }
  return out;
}

Result<void> OffscreenSurface::save_png(const std::string& path) const {
  if (!m_impl->image.save(QString::fromStdString(path), "PNG")) return fail("cannot write " + path);
  return {};
}

// The file's alpha channel picks the format, and the logical size is the pixel size divided by
// scale: a 200 by 100 file at scale 2 is 100 by 50.
Result<OffscreenSurface> OffscreenSurface::load_png(const std::string& path, double scale) {
  headless_application();
  QImage loaded(QString::fromStdString(path), "PNG");
  if (loaded.isNull()) return fail("cannot read the image " + path);
  auto impl = std::make_unique<Impl>();
  impl->fonts = VORN_TRY(shared_fonts());
  bool opaque = !loaded.hasAlphaChannel();
  impl->image =
      loaded.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  impl->image.setDevicePixelRatio(scale);
  Size size{loaded.width() / scale, loaded.height() / scale};
  return OffscreenSurface(std::move(impl), size, scale);
}

// On a size mismatch it returns at once with same_size false. For each unequal pixel, worst is the
// largest difference among its four 8-bit channels; max_delta takes every difference, but only
// pixels above tolerance count toward differing and bounds. Channels off by 3 and 10 with
// tolerance 5 give worst 10, so that pixel counts.
PixelDiff compare_pixels(const OffscreenSurface& a, const OffscreenSurface& b, int tolerance) {
  PixelDiff d;
  if (a.pixel_width() != b.pixel_width() || a.pixel_height() != b.pixel_height()) {
    d.same_size = false;
    return d;
  }
  std::vector<uint32_t> pa = a.argb(), pb = b.argb();
  int w = a.pixel_width();
  int x0 = w, y0 = a.pixel_height(), x1 = -1, y1 = -1;
  for (size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      int ca = static_cast<int>((pa[i] >> shift) & 0xff),
          cb = static_cast<int>((pb[i] >> shift) & 0xff);
      worst = std::max(worst, std::abs(ca - cb));
    }
    d.max_delta = std::max(d.max_delta, worst);
    if (worst <= tolerance) continue;
    ++d.differing;
    int x = static_cast<int>(i % static_cast<size_t>(w)),
        y = static_cast<int>(i / static_cast<size_t>(w));
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // Set only when some pixel exceeds the tolerance, from the smallest and largest x and y seen,
  // with the far edges one past the last pixel.
  if (d.differing) d.bounds = {double(x0), double(y0), double(x1 + 1), double(y1 + 1)};
  return d;
}

}  // namespace vorn_ui
