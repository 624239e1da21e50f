/*
 * Draw operations exist both as direct calls on a Scene and as DrawCommand variants, and apply
 * turns one variant back into the matching virtual call, so any Scene can consume a recorded
 * stream. RecordingScene implements every call by appending the corresponding command to
 * m_commands. replay then feeds that list, in order, through apply on another scene, which keeps
 * clip and layer pushes paired with their pops as they were issued. texts and find_text read the
 * recorded Text commands back, and describe renders one command as a single line of text, for
 * example to compare recordings.
 */
#include "vorn_ui/scene.h"

#include <cstdio>

namespace vorn_ui {

// Each branch is chosen at compile time and forwards the command's fields to the virtual method of
// the same shape, so a subclass sees the call that was recorded. A command type added to
// DrawCommand needs a branch here too, because an alternative that matches no branch compiles to
// nothing.
void Scene::apply(const DrawCommand& command) {
  std::visit(
      [this](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::FillRect>)
          fill_rect(c.rect, c.color);
        else if constexpr (std::is_same_v<T, cmd::FillRoundedRect>)
          fill_rounded_rect(c.rect, c.radius, c.color);
        else if constexpr (std::is_same_v<T, cmd::FillCircle>)
          fill_circle(c.center, c.radius, c.color);
        else if constexpr (std::is_same_v<T, cmd::StrokeRoundedRect>)
          stroke_rounded_rect(c.rect, c.radius, c.width, c.color);
        else if constexpr (std::is_same_v<T, cmd::StrokeCircle>)
          stroke_circle(c.center, c.radius, c.width, c.color);
        else if constexpr (std::is_same_v<T, cmd::Line>)
          line(c.from, c.to, c.width, c.color);
        else if constexpr (std::is_same_v<T, cmd::Polyline>)
          polyline(c.points, c.width, c.color);
        else if constexpr (std::is_same_v<T, cmd::Text>)
          text(c.origin, c.text, c.style);
        else if constexpr (std::is_same_v<T, cmd::PushClip>)
          push_clip(c.rect);
        else if constexpr (std::is_same_v<T, cmd::PopClip>)
          pop_clip();
        else if constexpr (std::is_same_v<T, cmd::PushLayer>)
          push_layer(c.opacity, c.clip);
        else if constexpr (std::is_same_v<T, cmd::PopLayer>)
          pop_layer();
      },
      command);
}

void RecordingScene::fill_rect(const Rect& r, Color c) {
  m_commands.push_back(cmd::FillRect{r, c});
}
void RecordingScene::fill_rounded_rect(const Rect& r, double radius, Color c) {
  m_commands.push_back(cmd::FillRoundedRect{r, radius, c});
}
void RecordingScene::fill_circle(Point center, double radius, Color c) {
  m_commands.push_back(cmd::FillCircle{center, radius, c});
}
void RecordingScene::stroke_rounded_rect(const Rect& r, double radius, double width, Color c) {
  m_commands.push_back(cmd::StrokeRoundedRect{r, radius, width, c});
}
void RecordingScene::stroke_circle(Point center, double radius, double width, Color c) {
  m_commands.push_back(cmd::StrokeCircle{center, radius, width, c});
}
void RecordingScene::line(Point from, Point to, double width, Color c) {
  m_commands.push_back(cmd::Line{from, to, width, c});
}
void RecordingScene::polyline(const std::vector<Point>& points, double width, Color c) {
  m_commands.push_back(cmd::Polyline{points, width, c});
}
void RecordingScene::text(Point origin, const std::string& text, const TextStyle& style) {
  m_commands.push_back(cmd::Text{origin, text, style});
}
void RecordingScene::push_clip(const Rect& r) { m_commands.push_back(cmd::PushClip{r}); }
void RecordingScene::pop_clip() { m_commands.push_back(cmd::PopClip{}); }
void RecordingScene::push_layer(double opacity, const Rect& clip) {
  m_commands.push_back(cmd::PushLayer{opacity, clip});
}
void RecordingScene::pop_layer() { m_commands.push_back(cmd::PopLayer{}); }

// Commands reach target in recording order, so pushes and pops nest there as they did when
// recorded.
void RecordingScene::replay(Scene& target) const {
  for (const auto& c : m_commands) target.apply(c);
}

// Gathers the strings of the recorded Text commands; every other command is ignored.
std::vector<std::string> RecordingScene::texts() const {
  std::vector<std::string> out;
  for (const auto& t : all<cmd::Text>()) out.push_back(t.text);
  return out;
}

// Linear scan that returns the first Text command whose string equals s exactly, or nullptr when
// none matches.
const cmd::Text* RecordingScene::find_text(const std::string& s) const {
  for (const auto& c : m_commands)
    if (auto* t = std::get_if<cmd::Text>(&c); t && t->text == s) return t;
  return nullptr;
}

namespace {
// Formats into a 256-byte stack buffer. snprintf cuts longer output to 255 characters plus the
// terminator, so a returned string is never longer than that.
std::string fmt(const char* f, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}
// Eight hex digits in the form #rrggbbaa; for example, rgba(1, 2, 3, 18) gives "#01020312".
std::string color_text(Color c) { return fmt("#%02x%02x%02x%02x", c.r, c.g, c.b, c.a); }
// Corners in the order x0 y0 x1 y1 using %g, so {10, 20, 30, 40} prints as "10 20 30 40".
std::string rect_text(const Rect& r) { return fmt("%g %g %g %g", r.x0, r.y0, r.x1, r.y1); }
}  // namespace

// Builds one line per command: the operation name, then its geometry, then radii and widths
// prefixed by r and w, then the colour. The Text case appends its string outside fmt, so long
// texts are not cut at the buffer size. Polyline reports only its point count, and the final else
// is the PopLayer case.
std::string describe(const DrawCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::FillRect>)
          return "fill_rect " + rect_text(c.rect) + " " + color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::FillRoundedRect>)
          return "fill_rounded_rect " + rect_text(c.rect) + fmt(" r%g ", c.radius) +
                 color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::FillCircle>)
          return fmt("fill_circle %g %g r%g ", c.center.x, c.center.y, c.radius) +
                 color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::StrokeRoundedRect>)
          return "stroke_rounded_rect " + rect_text(c.rect) + fmt(" r%g w%g ", c.radius, c.width) +
                 color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::StrokeCircle>)
          return fmt("stroke_circle %g %g r%g w%g ", c.center.x, c.center.y, c.radius, c.width) +
                 color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::Line>)
          return fmt("line %g %g %g %g w%g ", c.from.x, c.from.y, c.to.x, c.to.y, c.width) +
                 color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::Polyline>)
          return fmt("polyline %zu points w%g ", c.points.size(), c.width) + color_text(c.color);
        else if constexpr (std::is_same_v<T, cmd::Text>)
          return fmt("text %g %g %gpx ", c.origin.x, c.origin.y, c.style.px) +
                 color_text(c.style.color) + " \"" + c.text + "\"";
        else if constexpr (std::is_same_v<T, cmd::PushClip>)
          return "push_clip " + rect_text(c.rect);
        else if constexpr (std::is_same_v<T, cmd::PopClip>)
          return "pop_clip";
        else if constexpr (std::is_same_v<T, cmd::PushLayer>)
          return fmt("push_layer %g ", c.opacity) + rect_text(c.clip);
        else
          return "pop_layer";
      },
      command);
}

}  // namespace vorn_ui
