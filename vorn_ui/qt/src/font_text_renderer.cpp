/*
 * Loads the bundled fonts and answers the UI's text questions: fonts and metrics per size, run
 * widths, caret positions, and prepared or pre-rendered text runs. Every cache is keyed by
 * cache_key, which packs size, family and boldness, or by run_key, which puts that key in front of
 * the text; metrics fills the font cache that font, measure, ascent and text_image all read.
 * text_image renders a run to a cropped premultiplied image only on its second request. Each cache
 * is cleared whole once it grows past its bound, and clearing the images bumps a generation
 * counter that callers can compare.
 */
#include "font_text_renderer.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorn_ui {

QString to_qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_utf8(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

namespace {
Result<QString> load_family(const std::string& dir, const char* file) {
  std::string path = dir + "/" + file;
  int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
  // Failure names the path, so a missing font file reports exactly which file was looked for.
  if (id < 0) return fail("cannot load font file " + path + " (install fonts-dejavu-core)");
  QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return fail("font file " + path + " names no font family");
  return families.front();
}

// Sizes are kept in 1/64 pixel steps: 13.5 px gives 864, shifted left two bits to 3456, with bit 1
// holding the family and bit 0 boldness.
uint64_t cache_key(double px, FontFamily family, bool bold) {
  auto size = static_cast<uint64_t>(std::lround(px * 64));
  return (size << 2) | (static_cast<uint64_t>(family) << 1) | (bold ? 1u : 0u);
}

double screen_dpi() {
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInchY();
  // Without a primary screen 96 DPI is assumed.
  return 96.0;
}
}  // namespace

Result<std::unique_ptr<FontTextRenderer>> FontTextRenderer::create() {
  std::string dir = font_directory();
  auto r = std::make_unique<FontTextRenderer>();
  r->m_sans = VORN_TRY(load_family(dir, "DejaVuSans.ttf"));
  // The bold file is only registered with the font database; bold text is asked for through
  // setBold on the regular family.
  VORN_TRY(load_family(dir, "DejaVuSans-Bold.ttf"));
  r->m_mono = VORN_TRY(load_family(dir, "DejaVuSansMono.ttf"));
  return r;
}

QFont FontTextRenderer::font(double px, FontFamily family, bool bold) const {
  // font relies on this call having inserted the entry, so the at() below always finds it.
  metrics(px, family, bold);  // fills the cache
  return m_cache.at(cache_key(px, family, bold)).first;
}

const QFontMetricsF& FontTextRenderer::metrics(double px, FontFamily family, bool bold) const {
  uint64_t key = cache_key(px, family, bold);
  auto it = m_cache.find(key);
  if (it == m_cache.end()) {
    QFont f(family == FontFamily::Mono ? m_mono : m_sans);
    // Point sizes through the screen's DPI give exactly `px` logical pixels.
    f.setPointSizeF(px * 72.0 / screen_dpi());
    f.setBold(bold);
    // Unhinted outlines: the same advances on every machine, whatever fontconfig says.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    if (family == FontFamily::Mono) f.setFixedPitch(true);
    it = m_cache.emplace(key, std::make_pair(f, QFontMetricsF(f))).first;
  }
  return it->second.second;
}

namespace {
std::string run_key(std::string_view text, uint64_t font_key) {
  std::string key;
  key.reserve(text.size() + sizeof font_key);
  // The key's raw bytes come first and have a fixed length, so the same text in two fonts never
  // shares an entry.
  key.append(reinterpret_cast<const char*>(&font_key), sizeof font_key);
  key.append(text);
  return key;
}
}  // namespace

const QStaticText& FontTextRenderer::static_text(std::string_view text, double px,
                                                 FontFamily family, bool bold) const {
  std::string key = run_key(text, cache_key(px, family, bold));
  auto it = m_static.find(key);
  if (it != m_static.end()) return it->second;
  // Clearing before the insert keeps the cache at most 4097 entries.
  if (m_static.size() > 4096) m_static.clear();
  QStaticText st(to_qstring(text));
  st.setTextFormat(Qt::PlainText);
  // Laid out once with the run's font and no transform, so drawing later does not lay the text out
  // again.
  st.prepare(QTransform(), font(px, family, bold));
  return m_static.emplace(std::move(key), std::move(st)).first->second;
}

namespace {
// Keeps only the rows and columns that hold ink: a run's image is mostly padding and line gap, and
// every transparent pixel left in it is read again on every frame. The offset keeps the ink where
// it was, on the same device pixels. At fractional ratios the image may sit between device pixels,
// where moving its corner by whole pixels could round differently, so it stays whole there.
void crop_to_ink(FontTextRenderer::TextImage& ti, double dpr) {
  // At a ratio such as 1.5 the image is left uncropped.
  if (dpr != std::floor(dpr)) return;
  const QImage& img = ti.image;
  int x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = y;
    }
  }
  // A run with no inked pixel gets a null image, which callers take as nothing to draw.
  if (x1 < 0) {
    ti.image = QImage();
    return;
  }
  ti.image = img.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  ti.image.setDevicePixelRatio(dpr);
  // At a ratio of 2, cropping 6 device columns on the left moves the offset by 3 logical pixels.
  ti.offset += QPointF(x0 / dpr, y0 / dpr);
}
}  // namespace

const FontTextRenderer::TextImage* FontTextRenderer::text_image(std::string_view text,
                                                                const TextStyle& style,
                                                                double dpr) const {
  std::string key = run_key(text, cache_key(style.px, style.family, style.bold));
  const Color& c = style.color;
  // Colour and pixel ratio bytes are part of the key, so the same text in another colour or scale
  // gets its own image.
  key.append({static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
              static_cast<char>(c.a)});
  key.append(reinterpret_cast<const char*>(&dpr), sizeof dpr);
  auto it = m_images.find(key);
  if (it != m_images.end()) return &it->second;
  // A first request only marks the key and returns null, so runs drawn once are never rasterised;
  // the second renders and unmarks it.
  if (m_seen_once.insert(key).second) {
    if (m_seen_once.size() > 16384) m_seen_once.clear();
    return nullptr;
  }
  m_seen_once.erase(key);
  // Bounded: a frame's worth of runs fits many times over.
  if (m_image_bytes > (32u << 20) || m_images.size() > 8192) {
    m_images.clear();
    m_image_bytes = 0;
    ++m_image_generation;
  }
  const QFontMetricsF& fm = metrics(style.px, style.family, style.bold);
  double width = measure(text, style.px, style.family, style.bold).width;
  // Room for glyphs that overhang their advance (italics, "f", "j").
  double pad = std::ceil(style.px * 0.25) + 1;
  // A 40 px wide run with padding 5 at ratio 2 gives ceil(50 × 2) = 100 device columns.
  QSize size(static_cast<int>(std::ceil((width + 2 * pad) * dpr)),
             static_cast<int>(std::ceil((fm.height() + 2 * pad) * dpr)));
  TextImage ti{QImage(size, QImage::Format_ARGB32_Premultiplied), QPointF(-pad, -pad)};
  ti.image.setDevicePixelRatio(dpr);
  ti.image.fill(Qt::transparent);
  {
    QPainter p(&ti.image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font(style.px, style.family, style.bold));
    p.setPen(QColor(c.r, c.g, c.b, c.a));
    // Drawing at (pad, pad) matches the offset of (-pad, -pad), so the image's origin lands back
    // on the run's origin.
    p.drawStaticText(QPointF(pad, pad), static_text(text, style.px, style.family, style.bold));
  }
  crop_to_ink(ti, dpr);
  m_image_bytes += static_cast<size_t>(ti.image.sizeInBytes());
  return &m_images.emplace(std::move(key), std::move(ti)).first->second;
}

Size FontTextRenderer::measure(std::string_view text, double px, FontFamily family,
                               bool bold) const {
  const QFontMetricsF& fm = metrics(px, family, bold);
  std::string key = run_key(text, cache_key(px, family, bold));
  auto it = m_widths.find(key);
  double w;
  if (it != m_widths.end()) {
    w = it->second;
  } else {
    // Width is the font's horizontal advance; the height returned is the font's line height,
    // whatever the text.
    w = fm.horizontalAdvance(to_qstring(text));
    if (m_widths.size() > 8192) m_widths.clear();
    m_widths.emplace(std::move(key), w);
  }
  return {w, fm.height()};
}

double FontTextRenderer::ascent(double px, FontFamily family) const {
  return metrics(px, family, false).ascent();
}

std::vector<CaretStop> FontTextRenderer::caret_stops(std::string_view text, double px,
                                                     FontFamily family) const {
  QString q = to_qstring(text);
  QTextLayout layout(q, font(px, family, false));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();

  // UTF-16 index -> UTF-8 byte offset, walked alongside the boundaries.
  std::vector<CaretStop> out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
  size_t byte = 0;
  qsizetype u16 = 0;
  // Turns UTF-16 positions into UTF-8 byte offsets: a surrogate pair is 4 bytes, other code units
  // 1, 2 or 3, so "é" adds 2.
  auto advance_to = [&](qsizetype target) {
    while (u16 < target) {
      char32_t cp = q.at(u16).unicode();
      if (q.at(u16).isHighSurrogate() && u16 + 1 < q.size()) {
        byte += 4;
        u16 += 2;
        continue;
      }
      byte += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
      ++u16;
    }
  };
  // The finder starts at 0 and returns -1 once past the last boundary; the loop also stops at the
  // text's end.
  for (qsizetype pos = 0; pos >= 0; pos = finder.toNextBoundary()) {
    advance_to(pos);
    double x = line.isValid() ? line.cursorToX(static_cast<int>(pos)) : 0.0;
    out.push_back({byte, x});
    if (pos >= q.size()) break;
  }
  // Makes sure the last stop sits at the end of the text, at the line's full width.
  if (out.empty() || out.back().byte != text.size())
    out.push_back({text.size(), line.isValid() ? line.naturalTextWidth() : 0.0});
  return out;
}

std::unique_ptr<TextRenderer> make_font_text_renderer() {
  auto r = FontTextRenderer::create();
  if (!r) {
    // Failure is printed and turned into a null renderer.
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return nullptr;
  }
  return std::move(*r);
}

}  // namespace vorn_ui
