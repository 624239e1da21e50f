#pragma once
// Where the characters of one line sit, for the text widgets. Lines of plain ASCII in the
// monospace face are placed by arithmetic (the common case for SQL, and what keeps typing in a
// long text cheap); anything else asks the renderer for caret stops. Tabs advance to the next
// stop of kTabColumns columns.
#include <optional>
#include <string_view>
#include <vector>

#include "vorn_ui/clock.h"
#include "vorn_ui/text.h"
#include "vorn_ui/text_edit_core.h"

namespace vorn_ui {

inline constexpr int kTabColumns = 4;

// The x of every character boundary of one line.
struct LineXs {
  bool linear = true;  // x = byte × advance
  double advance = 0;
  std::vector<CaretStop> stops;  // when not linear: boundaries in byte order, last = line end
  double width = 0;

  double at(size_t byte) const;
  size_t nearest(double x, size_t line_size) const;
};

class LineGeometry final : public LineMetrics {
 public:
  LineGeometry(const TextRenderer& renderer, double px, FontFamily family);
  double advance() const { return m_advance; }          // one column of the face
  double line_height() const { return m_line_height; }  // the font's own line box
  void layout(std::string_view line, LineXs& out) const;

  double x_of(std::string_view line, size_t byte) const override;
  size_t byte_at(std::string_view line, double x) const override;

 private:
  const TextRenderer& m_renderer;
  double m_px;
  FontFamily m_family;
  double m_advance;
  double m_line_height;
};

// Caret blinking: visible for the first half of every period after the last activity, and
// steady once the user has been idle for a while, so an idle window draws nothing.
struct CaretBlink {
  static constexpr double kHalfPeriod = 0.5;  // seconds
  static constexpr int kIdleHalves = 20;      // then the caret stays on

  Instant epoch{};
  Instant last_draw{};
  bool restart_at_draw = false;

  void restart(Instant now) {
    epoch = now;
    restart_at_draw = false;
  }
  // For changes made without a clock at hand (focus): the next draw restarts.
  void restart_later() { restart_at_draw = true; }
  void drawn(Instant now) {
    if (restart_at_draw) restart(now);
    last_draw = now;
  }
  bool visible(Instant now) const;
  std::optional<Instant> next_change(bool active) const;
};

}  // namespace vorn_ui
