#pragma once
// A 2D vector scene: what widgets draw into. Two back ends implement it: the window's painter
// (anti-aliased, HiDPI-correct) and RecordingScene, which keeps every command with its exact
// geometry, colour and text so tests can assert what was drawn and benchmarks can replay it.
#include <string>
#include <variant>
#include <vector>

#include "vorn_ui/geometry.h"

namespace vorn_ui {

enum class FontFamily : uint8_t {
  Sans,  // interface text
  Mono,  // code
};

struct TextStyle {
  double px = 13;  // font size in logical pixels
  Color color = Color::black();
  FontFamily family = FontFamily::Sans;
  bool bold = false;
  friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

namespace cmd {
struct FillRect {
  Rect rect;
  Color color;
};
struct FillRoundedRect {
  Rect rect;
  double radius;
  Color color;
};
struct FillCircle {
  Point center;
  double radius;
  Color color;
};
// Outline of a rounded rectangle; the stroke is centred on the rectangle's edge.
struct StrokeRoundedRect {
  Rect rect;
  double radius;
  double width;
  Color color;
};
struct StrokeCircle {
  Point center;
  double radius;
  double width;
  Color color;
};
struct Line {
  Point from;
  Point to;
  double width;
  Color color;
};
// An open polyline with round joins and caps.
struct Polyline {
  std::vector<Point> points;
  double width;
  Color color;
};
// One run of text, its line box's top-left corner at `origin`.
struct Text {
  Point origin;
  std::string text;
  TextStyle style;
};
struct PushClip {
  Rect rect;
};
struct PopClip {};
// Everything until the matching PopLayer is composited at `opacity`, clipped to `clip`.
struct PushLayer {
  double opacity;
  Rect clip;
};
struct PopLayer {};
}  // namespace cmd

using DrawCommand =
    std::variant<cmd::FillRect, cmd::FillRoundedRect, cmd::FillCircle, cmd::StrokeRoundedRect,
                 cmd::StrokeCircle, cmd::Line, cmd::Polyline, cmd::Text, cmd::PushClip,
                 cmd::PopClip, cmd::PushLayer, cmd::PopLayer>;

class Scene {
 public:
  virtual ~Scene() = default;

  virtual void fill_rect(const Rect &r, Color c) = 0;
  virtual void fill_rounded_rect(const Rect &r, double radius, Color c) = 0;
  virtual void fill_circle(Point center, double radius, Color c) = 0;
  virtual void stroke_rounded_rect(const Rect &r, double radius, double width, Color c) = 0;
  virtual void stroke_circle(Point center, double radius, double width, Color c) = 0;
  virtual void line(Point from, Point to, double width, Color c) = 0;
  virtual void polyline(const std::vector<Point> &points, double width, Color c) = 0;
  // Text is normally drawn through TextRenderer::draw_text, which knows the fonts.
  virtual void text(Point origin, const std::string &text, const TextStyle &style) = 0;
  // Clips nest: each push intersects with the current clip; pops must balance pushes.
  virtual void push_clip(const Rect &r) = 0;
  virtual void pop_clip() = 0;
  virtual void push_layer(double opacity, const Rect &clip) = 0;
  virtual void pop_layer() = 0;

  // A rectangle stroke is a rounded one with radius 0.
  void stroke_rect(const Rect &r, double width, Color c) { stroke_rounded_rect(r, 0, width, c); }
  // Replays one recorded command.
  void apply(const DrawCommand &command);
};

class RecordingScene final : public Scene {
 public:
  void fill_rect(const Rect &r, Color c) override;
  void fill_rounded_rect(const Rect &r, double radius, Color c) override;
  void fill_circle(Point center, double radius, Color c) override;
  void stroke_rounded_rect(const Rect &r, double radius, double width, Color c) override;
  void stroke_circle(Point center, double radius, double width, Color c) override;
  void line(Point from, Point to, double width, Color c) override;
  void polyline(const std::vector<Point> &points, double width, Color c) override;
  void text(Point origin, const std::string &text, const TextStyle &style) override;
  void push_clip(const Rect &r) override;
  void pop_clip() override;
  void push_layer(double opacity, const Rect &clip) override;
  void pop_layer() override;

  const std::vector<DrawCommand> &commands() const { return m_commands; }
  void clear() { m_commands.clear(); }
  // Paints every recorded command into another scene, in order.
  void replay(Scene &target) const;

  // Convenience for tests: every command of one kind, in order.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto &c : m_commands)
      if (auto *p = std::get_if<T>(&c)) out.push_back(*p);
    return out;
  }
  // Every text run, in order.
  std::vector<std::string> texts() const;
  // The first text command whose text equals `s`; null when none.
  const cmd::Text *find_text(const std::string &s) const;

 private:
  std::vector<DrawCommand> m_commands;
};

// Debug text of one command ("fill_rect 0 0 10 10 #rrggbbaa"), for test failure messages.
std::string describe(const DrawCommand &command);

}  // namespace vorn_ui
