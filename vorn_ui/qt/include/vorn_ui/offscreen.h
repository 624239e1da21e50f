#pragma once
// Painting without a window: benchmarks, pixel tests and snapshot tools draw through the window's
// painter back end and fonts into pixels in memory. The first use starts a headless application
// (the offscreen platform unless QT_QPA_PLATFORM names another) that lives until the process ends.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorn_ui/frame_driver.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/result.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"

namespace vorn_ui {

// The window's text renderer on the DejaVu fonts, shared by every offscreen surface of the process,
// or why the font files could not be loaded.
Result<TextRenderer*> offscreen_fonts();

// An opaque surface is what a window's backing store is; a translucent one starts transparent.
enum class SurfaceAlpha : uint8_t { Opaque, Translucent };

class OffscreenSurface {
 public:
  // `size` logical pixels at `scale` device pixels per logical pixel (2 on a HiDPI screen).
  static Result<OffscreenSurface> create(Size size, double scale = 1.0,
                                         SurfaceAlpha alpha = SurfaceAlpha::Opaque);
  OffscreenSurface(OffscreenSurface&&) noexcept;
  OffscreenSurface& operator=(OffscreenSurface&&) noexcept;
  ~OffscreenSurface();

  // One painted frame: `draw` receives a scene, in logical pixels, that the painter back end turns
  // into this surface's pixels.
  template <class Draw>
  void paint(Draw&& draw) {
    using Fn = std::remove_reference_t<Draw>;
    paint_with(const_cast<void*>(static_cast<const void*>(&draw)),
               [](void* d, Scene& s) { (*static_cast<Fn*>(d))(s); });
  }
  void replay(const RecordingScene& frame);
  // One frame of a root widget, as the window paints it: the theme's background, then the frame.
  void paint_frame(FrameDriver& driver);
  // Every pixel to `c` (a fresh surface is black when opaque, transparent when translucent).
  void fill(Color c);

  Size size() const { return m_size; }
  double scale() const { return m_scale; }
  int pixel_width() const;
  int pixel_height() const;
  // The device pixel at (x, y), not premultiplied.
  Color pixel(int x, int y) const;
  // Every device pixel, row after row, as 0xAARRGGBB (premultiplied when translucent).
  std::vector<uint32_t> argb() const;

  Result<void> save_png(const std::string& path) const;
  // A surface holding a PNG file's pixels, at `scale`.
  static Result<OffscreenSurface> load_png(const std::string& path, double scale = 1.0);

 private:
  struct Impl;
  explicit OffscreenSurface(std::unique_ptr<Impl> impl, Size size, double scale);
  void paint_with(void* draw, void (*call)(void*, Scene&));

  std::unique_ptr<Impl> m_impl;
  Size m_size;
  double m_scale = 1.0;
};

// How two surfaces' pixels differ: the count of pixels where some channel differs by more than the
// tolerance, the largest channel difference seen, and the device rectangle holding them.
struct PixelDiff {
  bool same_size = true;
  size_t differing = 0;
  int max_delta = 0;
  Rect bounds;
  bool identical() const { return same_size && differing == 0; }
};
PixelDiff compare_pixels(const OffscreenSurface& a, const OffscreenSurface& b, int tolerance = 0);

}  // namespace vorn_ui
