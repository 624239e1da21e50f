#pragma once
// The DejaVu-backed TextRenderer (Qt font machinery). Internal: the public factory is
// make_font_text_renderer() in text.h.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "vorn_ui/result.h"
#include "vorn_ui/text.h"

namespace vorn_ui {

QString to_qstring(std::string_view s);
std::string to_utf8(const QString& s);

class FontTextRenderer final : public TextRenderer {
 public:
  // Loads the font files, or says which one is missing.
  static Result<std::unique_ptr<FontTextRenderer>> create();

  Size measure(std::string_view text, double px, FontFamily family = FontFamily::Sans,
               bool bold = false) const override;
  double ascent(double px, FontFamily family = FontFamily::Sans) const override;
  std::vector<CaretStop> caret_stops(std::string_view text, double px,
                                     FontFamily family = FontFamily::Sans) const override;

  QFont font(double px, FontFamily family, bool bold) const;
  // Shaped, laid-out text for painting; the same labels are drawn frame after frame, so shaping
  // once pays for itself many times.
  const QStaticText& static_text(std::string_view text, double px, FontFamily family,
                                 bool bold) const;
  const QFontMetricsF& metrics(double px, FontFamily family, bool bold) const;

 private:
  QString m_sans;
  QString m_mono;
  // Fonts and metrics are cached per (family, bold, size in 1/64 px).
  mutable std::map<uint64_t, std::pair<QFont, QFontMetricsF>> m_cache;
  // Widths of recent runs: a frame measures the same labels again and again.
  mutable std::unordered_map<std::string, double> m_widths;
  mutable std::unordered_map<std::string, QStaticText> m_static;

 public:
  // A text run already painted into an image (at a device pixel ratio, in one colour, cut to its
  // ink), drawn later with one image blend instead of one glyph blit per character. `offset` is
  // where the image's top-left goes relative to the run's origin; a null image has no ink.
  struct TextImage {
    QImage image;
    QPointF offset;
  };
  // Null the first time a run is asked for: a run drawn only once (the first frame, a value that
  // changes every frame) is cheaper to draw directly than to cache.
  const TextImage* text_image(std::string_view text, const TextStyle& style, double dpr) const;
  // Changes whenever cached images are dropped, which ends the life of every pointer handed out.
  uint64_t image_generation() const { return m_image_generation; }

 private:
  mutable std::unordered_map<std::string, TextImage> m_images;
  mutable size_t m_image_bytes = 0;
  mutable uint64_t m_image_generation = 0;
  mutable std::unordered_set<std::string> m_seen_once;
};

}  // namespace vorn_ui
