#include "vorn_ui/text_input.h"

#include <algorithm>
#include <cmath>

#include "text_line_geometry.h"
#include "text_offsets.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

using namespace text_offsets;

namespace {
constexpr std::string_view kBullet = "\u2022";
}  // namespace

struct TextInput::Impl {
  TextEditCore core{true};
  std::string id;
  std::string label;
  bool masked = false;
  bool copy_blocked = false;
  double px = TextInput::kDefaultFontSize;
  Rect rect;
  double scroll = 0;
  bool focused = false;
  bool hovered = false;
  bool window_active = true;
  bool dragging = false;
  int drag_unit = 1;  // 1 characters, 2 words
  TextSelection drag_origin;
  bool dirty = true;
  std::string preedit;
  std::size_t preedit_cursor = 0;
  CaretBlink blink;
  Rect caret_rect;

  std::string display() const {
    if (!masked) return core.text();
    std::string out;
    std::size_t n = code_points(core.text());
    out.reserve(n * kBullet.size());
    for (std::size_t i = 0; i < n; ++i) out += kBullet;
    return out;
  }
  // Text offset -> offset in the displayed string, and back.
  std::size_t to_display(std::size_t byte) const {
    return masked ? code_points(std::string_view(core.text()).substr(0, byte)) * kBullet.size()
                  : byte;
  }
  std::size_t from_display(std::size_t byte) const {
    return masked ? byte_at_column(core.text(), byte / kBullet.size()) : byte;
  }
  double text_top(const LineGeometry& g) const {
    return rect.y0 + (rect.height() - g.line_height()) * 0.5;
  }
  std::size_t offset_at(const LineGeometry& g, Point pos) const {
    std::string shown = display();
    LineXs xs;
    g.layout(shown, xs);
    return from_display(xs.nearest(pos.x - rect.x0 + scroll, shown.size()));
  }
  // Keeps the caret inside the rectangle; a text that fits is never scrolled.
  void reveal(const LineGeometry& g) {
    std::string shown = display();
    LineXs xs;
    g.layout(shown, xs);
    double width = rect.width();
    double cx = xs.at(to_display(core.caret()));
    if (!preedit.empty()) cx += g.x_of(preedit, preedit.size());
    double content = xs.width + (preedit.empty() ? 0 : g.x_of(preedit, preedit.size()));
    if (cx - scroll > width - 2) scroll = cx - width + 2;
    if (cx < scroll) scroll = cx;
    scroll = std::clamp(scroll, 0.0, std::max(0.0, content - width + 2));
    caret_rect = {rect.x0 + cx - scroll - 1, rect.y0, rect.x0 + cx - scroll + 1, rect.y1};
  }
  void mark(UiContext& ctx) {
    dirty = true;
    blink.restart(ctx.now);
    ctx.request_redraw();
  }
};

TextInput::TextInput() : m(std::make_unique<Impl>()) {}
TextInput::~TextInput() = default;
TextInput::TextInput(TextInput&&) noexcept = default;
TextInput& TextInput::operator=(TextInput&&) noexcept = default;

TextInput TextInput::local() { return TextInput(); }

TextInput TextInput::with_id(std::string id) && {
  m->id = std::move(id);
  return std::move(*this);
}
TextInput TextInput::with_initial_value(std::string_view text) && {
  set_text(text);
  return std::move(*this);
}
TextInput TextInput::with_masked_echo(bool masked) && {
  m->masked = masked;
  return std::move(*this);
}
TextInput TextInput::with_copy_blocked(bool blocked) && {
  m->copy_blocked = blocked;
  return std::move(*this);
}
TextInput TextInput::with_font_size(double px) && {
  m->px = px > 0 ? px : kDefaultFontSize;
  return std::move(*this);
}
TextInput TextInput::with_label(std::string label) && {
  m->label = std::move(label);
  return std::move(*this);
}

const std::string& TextInput::id() const { return m->id; }
bool TextInput::masked() const { return m->masked; }
bool TextInput::copy_blocked() const { return m->copy_blocked; }
const std::string& TextInput::text() const { return m->core.text(); }

void TextInput::set_text(std::string_view text) {
  std::string clean = sanitize_utf8(text);
  for (char& c : clean)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  m->core.reset(clean);
  m->core.set_selection(clean.size(), clean.size());
  m->preedit.clear();
  m->dirty = true;
}

const TextSelection& TextInput::selection() const { return m->core.selection(); }
void TextInput::set_selection(std::size_t anchor, std::size_t caret) {
  m->core.set_selection(anchor, caret);
  m->dirty = true;
}
const TextEditCore& TextInput::core() const { return m->core; }
std::string TextInput::display_text() const { return m->display(); }
double TextInput::content_height() const { return m->px * kLineFactor; }
double TextInput::font_size() const { return m->px; }

void TextInput::apply_layout_external(const Rect& rect) {
  if (rect == m->rect) return;
  m->rect = rect;
  m->dirty = true;
}
const Rect& TextInput::rect() const { return m->rect; }
double TextInput::scroll_x() const { return m->scroll; }
bool TextInput::focused() const { return m->focused; }
bool TextInput::hovered() const { return m->hovered; }
bool TextInput::take_dirty() { return std::exchange(m->dirty, false); }
const std::string& TextInput::preedit() const { return m->preedit; }

bool TextInput::perform_key_action(std::string_view name, UiContext& ctx) {
  EditEnv env{ctx.clipboard, nullptr, 1, !m->copy_blocked};
  if (!m->core.perform(name, env)) return false;
  m->reveal(LineGeometry(ctx.text, m->px, FontFamily::Sans));
  m->mark(ctx);
  return true;
}

Size TextInput::measure(UiContext&, Size available) { return {available.width, content_height()}; }

void TextInput::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin, UiContext&) {
  apply_layout_external(tree.rect(node, parent_origin));
}

void TextInput::handle_event(EventContext& ctx, const Event& event) {
  Impl& s = *m;
  TextEditCore& core = s.core;
  LineGeometry g(ctx.text, s.px, FontFamily::Sans);
  const std::uint64_t revision = core.revision();
  const TextSelection selection = core.selection();
  const std::string preedit = s.preedit;
  const double scroll = s.scroll;
  bool changed = false;

  if (auto* move = std::get_if<PointerMove>(&event)) {
    s.hovered = s.rect.contains(move->pos);
    if (!s.dragging) return;
    std::size_t at = s.offset_at(g, move->pos);
    if (s.drag_unit == 2) {
      TextSelection w = core.word_range(at);
      if (w.begin() < s.drag_origin.begin())
        core.set_selection(s.drag_origin.end(), w.begin());
      else
        core.set_selection(s.drag_origin.begin(), std::max(w.end(), s.drag_origin.end()));
    } else {
      core.set_selection(core.selection().anchor, at);
    }
    ctx.consume();
  } else if (std::holds_alternative<PointerLeave>(event)) {
    s.hovered = false;
  } else if (auto* press = std::get_if<PointerPress>(&event)) {
    if (!s.rect.contains(press->pos)) return;
    std::size_t at = s.offset_at(g, press->pos);
    if (press->button == PointerButton::Primary) {
      if (!s.focused) set_focused(true);
      changed = true;
      core.break_undo_group();
      s.dragging = true;
      s.drag_unit = 1;
      if (press->click_count >= 3) {
        core.set_selection(0, core.text().size());
        s.dragging = false;
      } else if (press->click_count == 2) {
        TextSelection w = core.word_range(at);
        core.set_selection(w.anchor, w.caret);
        s.drag_unit = 2;
        s.drag_origin = w;
      } else {
        core.set_caret(at, press->modifiers.shift);
      }
      ctx.consume();
    } else if (press->button == PointerButton::Middle && ctx.clipboard &&
               ctx.clipboard->supports_selection()) {
      std::string primary = ctx.clipboard->text(ClipboardMode::Selection);
      core.set_caret(at, false);
      if (!primary.empty()) core.insert_text(primary, false);
      ctx.consume();
    }
  } else if (auto* release = std::get_if<PointerRelease>(&event)) {
    if (release->button != PointerButton::Primary || !s.dragging) return;
    s.dragging = false;
    if (!s.copy_blocked && !core.selection().empty() && ctx.clipboard &&
        ctx.clipboard->supports_selection())
      ctx.clipboard->set_text(core.selected_text(), ClipboardMode::Selection);
    ctx.consume();
  } else if (auto* key = std::get_if<KeyPress>(&event)) {
    if (!s.focused) return;
    EditEnv env{ctx.clipboard, nullptr, 1, !s.copy_blocked};
    if (core.handle_key(*key, env)) ctx.consume();
  } else if (auto* commit = std::get_if<ImeCommit>(&event)) {
    if (!s.focused) return;
    s.preedit.clear();
    core.insert_text(commit->text, true);
    ctx.consume();
  } else if (auto* pre = std::get_if<ImePreedit>(&event)) {
    if (!s.focused) return;
    s.preedit = sanitize_utf8(pre->text);
    s.preedit_cursor = std::min(pre->cursor, s.preedit.size());
    ctx.consume();
  } else if (auto* focus = std::get_if<WindowFocus>(&event)) {
    s.window_active = focus->gained;
    if (!focus->gained) s.dragging = false;
    changed = true;
  }

  bool selection_changed = !(core.selection() == selection);
  if (core.revision() != revision || selection_changed || s.preedit != preedit) {
    s.reveal(g);
    changed = true;
    if (selection_changed && !s.copy_blocked && !core.selection().empty() &&
        std::holds_alternative<KeyPress>(event) && ctx.clipboard &&
        ctx.clipboard->supports_selection())
      ctx.clipboard->set_text(core.selected_text(), ClipboardMode::Selection);
  }
  if (changed || s.scroll != scroll) s.mark(ctx);
}

void TextInput::draw(DrawContext& ctx) {
  Impl& s = *m;
  s.blink.drawn(ctx.now);
  if (s.rect.is_empty()) return;
  const Colors& c = ctx.theme.colors;
  LineGeometry g(ctx.text, s.px, FontFamily::Sans);
  if (s.focused) s.reveal(g);  // also after a resize or a focus change
  std::string shown = s.display();
  LineXs xs;
  g.layout(shown, xs);
  const double x0 = s.rect.x0 - s.scroll;
  const double y = s.text_top(g);
  const TextSelection sel = s.core.selection();
  const TextStyle style{s.px, c.text, FontFamily::Sans, false};

  ctx.scene.push_clip(s.rect);
  if (!sel.empty()) {
    double a = x0 + xs.at(s.to_display(sel.begin()));
    double b = x0 + xs.at(s.to_display(sel.end()));
    Color fill = s.focused ? c.accent5.with_alpha(60) : c.foreground.with_alpha(28);
    ctx.scene.fill_rect({a, y, b, y + g.line_height()}, fill);
  }
  std::size_t caret_d = s.to_display(sel.caret);
  double caret_x = x0 + xs.at(caret_d);
  if (s.preedit.empty()) {
    if (!shown.empty()) ctx.text.draw_text(ctx.scene, {x0, y}, shown, style);
  } else {
    // The composition sits at the caret and pushes the rest of the text right.
    double w = g.x_of(s.preedit, s.preedit.size());
    std::string_view view(shown);
    if (caret_d > 0) ctx.text.draw_text(ctx.scene, {x0, y}, view.substr(0, caret_d), style);
    ctx.text.draw_text(ctx.scene, {caret_x, y}, s.preedit, style);
    ctx.scene.line({caret_x, y + g.line_height() - 1}, {caret_x + w, y + g.line_height() - 1}, 1,
                   c.text);
    if (caret_d < shown.size())
      ctx.text.draw_text(ctx.scene, {caret_x + w, y}, view.substr(caret_d), style);
    caret_x += g.x_of(s.preedit, s.preedit_cursor);
  }
  s.caret_rect = {caret_x - 1, y, caret_x + 1, y + g.line_height()};
  if (s.focused && s.window_active && s.blink.visible(ctx.now))
    ctx.scene.fill_rect({caret_x - 0.75, y, caret_x + 0.75, y + g.line_height()}, c.text);
  ctx.scene.pop_clip();
}

std::optional<AccessNode> TextInput::accessibility() const {
  AccessNode node(m->masked ? AccessRole::PasswordInput : AccessRole::TextInput, m->label);
  node.identifier = m->id;
  node.value = m->display();
  node.bounds = m->rect;
  node.focusable = true;
  node.focused = m->focused;
  return node;
}

bool TextInput::perform_action(const SemanticAction& action, UiContext& ctx) {
  switch (action.kind) {
    case ActionKind::Activate:
    case ActionKind::Focus:
      set_focused(true);
      m->mark(ctx);
      return true;
    case ActionKind::SetValue:
      set_text(action.text);
      m->mark(ctx);
      return true;
    default:
      return false;
  }
}

bool TextInput::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                        UiContext& ctx) {
  if (m->focused && id.starts_with(kKeyActionPrefix))
    return perform_key_action(id.substr(kKeyActionPrefix.size()), ctx);
  if (!m->id.empty() && id == m->id) return perform_action(action, ctx);
  return false;
}

std::optional<CursorShape> TextInput::cursor_shape(Point pos) const {
  if (m->rect.contains(pos)) return CursorShape::Text;
  return std::nullopt;
}

std::optional<Rect> TextInput::ime_cursor_rect() const {
  if (!m->focused) return std::nullopt;
  return m->caret_rect;
}

bool TextInput::needs_commit() const { return m->focused; }

std::optional<TextReview> TextInput::text_review() const {
  if (m->masked) return std::nullopt;  // a password never reaches the input method
  const TextSelection& sel = m->core.selection();
  return TextReview{m->core.text(), sel.caret, sel.anchor};
}

std::optional<Instant> TextInput::wake_at() const {
  return m->blink.next_change(m->focused && m->window_active);
}

bool TextInput::has_keyboard_focus() const { return m->focused; }
bool TextInput::has_pointer_capture() const { return m->dragging; }

void TextInput::set_focused(bool focused) {
  if (focused == m->focused) return;
  m->focused = focused;
  m->dragging = false;
  m->core.break_undo_group();
  if (focused) {
    m->blink.restart_later();
  } else {
    m->core.set_selection(m->core.caret(), m->core.caret());
    m->scroll = 0;
    m->preedit.clear();
  }
  m->dirty = true;
}

}  // namespace vorn_ui
