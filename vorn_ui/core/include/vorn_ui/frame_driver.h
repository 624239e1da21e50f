#pragma once
// The frame loop without Qt: per-frame hook, layout when due, drawing, input routing and the
// decision whether another frame is needed. The window drives it; tests drive it directly.
#include <memory>
#include <optional>

#include "vorn_ui/widget.h"

namespace vorn_ui {

class FrameDriver {
 public:
  FrameDriver(Widget& root, TextRenderer& text, Theme theme, NowFn now);

  void set_clipboard(Clipboard* clipboard) { m_clipboard = clipboard; }
  // Logical window size and the zoom between logical and widget (device-independent) pixels.
  void resize(Size logical);
  void set_scale_factor(double scale) { m_scale = scale; }
  double scale_factor() const { return m_scale; }
  Size size() const { return m_size; }
  const Theme& theme() const { return m_theme; }
  void set_theme(Theme theme);
  TextRenderer& text() { return m_text; }
  Instant now() const { return m_now(); }
  Widget& root() { return m_root; }

  // Routes one event to the root; any input schedules a frame.
  void dispatch(const Event& event);
  // Runs one frame into `scene`.
  void frame(Scene& scene);
  // A semantic action by identifier (accessibility, automation); schedules a frame.
  bool semantic_action(std::string_view id, const SemanticAction& action);
  // The root's accessibility tree (empty window node when the root reports none).
  AccessNode accessibility() const;

  // Whether a frame should run (input arrived, a redraw was asked for, an animation runs).
  bool frame_pending() const { return m_pending || m_animating; }
  // A frame is due for a reason other than a running animation (input, a redraw request).
  bool frame_requested() const { return m_pending; }
  void request_frame() { m_pending = true; }
  // The earliest later instant a widget asked to be drawn at.
  std::optional<Instant> wake_at() const { return m_wake; }
  uint64_t frames_drawn() const { return m_frames; }
  uint64_t layouts_done() const { return m_layouts; }
  UiContext context();

 private:
  bool any_needs_frame(Instant now);
  void after(const UiContext& ctx);

  Widget& m_root;
  TextRenderer& m_text;
  Theme m_theme;
  NowFn m_now;
  Clipboard* m_clipboard = nullptr;
  Size m_size{800, 600};
  double m_scale = 1.0;
  bool m_pending = true;     // input, redraw or relayout asked for
  bool m_animating = false;  // a widget asked for the next frame (needs_frame)
  bool m_relayout = true;
  std::optional<Instant> m_wake;
  LayoutTree m_tree;
  uint64_t m_frames = 0;
  uint64_t m_layouts = 0;
};

}  // namespace vorn_ui
