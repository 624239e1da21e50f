/*
 * A single-line text field, built on TextField, with optional masked echo, horizontal scrolling
 * and hover tracking. Events go through the shared TextField::handle_event; the widget then
 * reveals the caret when the text or selection changed and marks itself for redraw. Drawing lays
 * out the displayed string, fills the selection, splits the text around any input-method
 * composition and paints the caret. When masked, each code point is shown as kBullet, so every
 * byte offset the core holds passes through to_display or from_display wherever it meets the
 * layout.
 */
#include "vorn_ui/text_input.h"

#include <algorithm>
#include <cmath>

#include "text_field.h"
#include "text_offsets.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

using namespace text_offsets;

namespace {
// Repeated once per code point of the real text when the field is masked.
constexpr std::string_view kBullet = "\u2022";
}  // namespace

// The core is single-line and starts at the default font size; with_font_size can replace px
// later.
struct TextInput::Impl final : TextField {
  Impl() : TextField(true, TextInput::kDefaultFontSize) {}

  bool masked = false;
  // Horizontal pixels the text is shifted left by; reveal clamps it and losing focus resets it to
  // 0.
  double scroll = 0;
  bool hovered = false;

  // A masked display depends only on the character count, so its length follows characters, not
  // the bytes of the real text.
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
    // Masked example: with text "aé" (3 bytes), byte 3 covers two code points and maps to 2 ×
    // kBullet.size().
    return masked ? code_points(std::string_view(core.text()).substr(0, byte)) * kBullet.size()
                  : byte;
  }
  std::size_t from_display(std::size_t byte) const {
    // Integer division makes a display offset inside a bullet fall back to that bullet's start,
    // which byte_at_column turns into the byte where that character begins.
    return masked ? byte_at_column(core.text(), byte / kBullet.size()) : byte;
  }
  double text_top(const LineGeometry& g) const {
    // Centers the line box vertically; a rect 30 px tall with a 20 px line puts the text top at y0
    // + 5.
    return rect.y0 + (rect.height() - g.line_height()) * 0.5;
  }
  std::size_t offset_at(const LineGeometry& g, Point pos) const override {
    std::string shown = display();
    LineXs xs;
    g.layout(shown, xs);
    // Adding scroll turns the window x into an x within the whole unscrolled line before looking
    // up the nearest boundary.
    return from_display(xs.nearest(pos.x - rect.x0 + scroll, shown.size()));
  }
  // Keeps the caret inside the rectangle; a text that fits is never scrolled.
  void reveal(const LineGeometry& g) {
    std::string shown = display();
    LineXs xs;
    g.layout(shown, xs);
    double width = rect.width();
    // cx includes the full composition width, so the end of the input-method text is what stays in
    // view.
    double cx = xs.at(to_display(core.caret()));
    if (!preedit.empty()) cx += g.x_of(preedit, preedit.size());
    double content = xs.width + (preedit.empty() ? 0 : g.x_of(preedit, preedit.size()));
    // With a 2 px margin: width 100, cx 150 and scroll 0 give 150 > 98, so scroll becomes 52.
    if (cx - scroll > width - 2) scroll = cx - width + 2;
    if (cx < scroll) scroll = cx;
    // When the content is no wider than width - 2, the upper bound is 0 and scroll is forced back
    // to 0.
    scroll = std::clamp(scroll, 0.0, std::max(0.0, content - width + 2));
    // A 2 px wide caret rectangle, used until the next draw refines it.
    caret_rect = {rect.x0 + cx - scroll - 1, rect.y0, rect.x0 + cx - scroll + 1, rect.y1};
  }
  bool perform_key(std::string_view name, UiContext& ctx) override {
    // An unknown or refused action returns before reveal and mark, so nothing is redrawn.
    if (!core.perform(name, edit_env(ctx.clipboard, nullptr, 1))) return false;
    reveal(LineGeometry(ctx.text, px, FontFamily::Sans));
    mark(ctx);
    return true;
  }
  // Replaces the text (not undoable; caret at the end).
  void set_value(std::string_view text) override {
    // Tabs and line breaks become single spaces, which keeps the value on one line and leaves its
    // byte length unchanged.
    std::string clean = sanitize_utf8(text);
    for (char& c : clean)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // A pending composition is dropped together with the old text.
    core.reset(clean);
    core.set_selection(clean.size(), clean.size());
    preedit.clear();
    dirty = true;
  }
  // Losing focus drops the selection and scrolls back to the start.
  void on_focus_lost() override {
    // Collapses the selection onto the caret.
    core.set_selection(core.caret(), core.caret());
    scroll = 0;
  }
};

// Moves are defaulted, so a moved-from TextInput holds a null m.
TextInput::TextInput() : m(std::make_unique<Impl>()) {}
TextInput::~TextInput() = default;
TextInput::TextInput(TextInput&&) noexcept = default;
TextInput& TextInput::operator=(TextInput&&) noexcept = default;

TextInput TextInput::local() { return TextInput(); }

// The builder steps take an rvalue and return it moved, so they chain on a temporary, as in
// TextInput::local().with_id("q").with_masked_echo(true).
TextInput TextInput::with_id(std::string id) && {
  m->id = std::move(id);
  return std::move(*this);
}
TextInput TextInput::with_initial_value(std::string_view text) && {
  // Goes through set_value, so the initial text is sanitized and the caret starts at the end.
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
  // A zero or negative size falls back to the default.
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

void TextInput::set_text(std::string_view text) { m->set_value(text); }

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
  // An unchanged rect leaves dirty alone, so repeated layout passes cause no redraw.
  if (rect == m->rect) return;
  m->rect = rect;
  m->dirty = true;
}
const Rect& TextInput::rect() const { return m->rect; }
double TextInput::scroll_x() const { return m->scroll; }
bool TextInput::focused() const { return m->focused; }
bool TextInput::hovered() const { return m->hovered; }
// Returns the flag and clears it in one step.
bool TextInput::take_dirty() { return std::exchange(m->dirty, false); }
const std::string& TextInput::preedit() const { return m->preedit; }

bool TextInput::perform_key_action(std::string_view name, UiContext& ctx) {
  return m->perform_key(name, ctx);
}

// Takes all the offered width and one line of height.
Size TextInput::measure(UiContext&, Size available) { return {available.width, content_height()}; }

void TextInput::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin, UiContext&) {
  apply_layout_external(tree.rect(node, parent_origin));
}

void TextInput::handle_event(EventContext& ctx, const Event& event) {
  Impl& s = *m;
  // Hover is tracked here, before the shared handler runs.
  if (auto* move = std::get_if<PointerMove>(&event))
    s.hovered = s.rect.contains(move->pos);
  else if (std::holds_alternative<PointerLeave>(event))
    s.hovered = false;
  LineGeometry g(ctx.text, s.px, FontFamily::Sans);
  // Saved so that a scroll change the outcome flags don't report still causes a redraw.
  const double scroll = s.scroll;
  FieldEventOutcome out = s.handle_event(ctx, event, g, s.edit_env(ctx.clipboard, nullptr, 1));
  if (out.edited) s.reveal(g);
  if (out.changed_view || s.scroll != scroll) s.mark(ctx);
}

void TextInput::draw(DrawContext& ctx) {
  Impl& s = *m;
  // Runs before the empty-rect check, so a pending blink restart takes this frame's time and
  // last_draw stays current even when nothing is painted.
  s.blink.drawn(ctx.now);
  if (s.rect.is_empty()) return;
  const Colors& c = ctx.theme.colors;
  LineGeometry g(ctx.text, s.px, FontFamily::Sans);
  if (s.focused) s.reveal(g);  // also after a resize or a focus change
  std::string shown = s.display();
  LineXs xs;
  g.layout(shown, xs);
  // The text origin, shifted by scroll; the clip pushed below hides whatever scrolls outside the
  // rect.
  const double x0 = s.rect.x0 - s.scroll;
  const double y = s.text_top(g);
  const TextSelection sel = s.core.selection();
  const TextStyle style{s.px, c.text, FontFamily::Sans, false};

  ctx.scene.push_clip(s.rect);
  if (!sel.empty()) {
    double a = x0 + xs.at(s.to_display(sel.begin()));
    double b = x0 + xs.at(s.to_display(sel.end()));
    // The selection stays visible without focus, in a fainter colour.
    Color fill = s.focused ? c.accent5.with_alpha(60) : c.foreground.with_alpha(28);
    ctx.scene.fill_rect({a, y, b, y + g.line_height()}, fill);
  }
  // Both the composition and the caret are placed at the caret's display offset.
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
    // preedit_cursor is a byte offset inside the composition; for example, 1 in "ka" puts the
    // caret after the k.
    caret_x += g.x_of(s.preedit, s.preedit_cursor);
  }
  // Refreshed on every draw and includes the composition cursor, which reveal's version does not.
  s.caret_rect = {caret_x - 1, y, caret_x + 1, y + g.line_height()};
  // Painted only while focused, with the window active and the blink phase visible, 1.5 px wide.
  if (s.focused && s.window_active && s.blink.visible(ctx.now))
    ctx.scene.fill_rect({caret_x - 0.75, y, caret_x + 0.75, y + g.line_height()}, c.text);
  ctx.scene.pop_clip();
}

std::optional<AccessNode> TextInput::accessibility() const {
  // A masked field reports the password role, and its value is the bullets rather than the real
  // text.
  return m->access_node(m->masked ? AccessRole::PasswordInput : AccessRole::TextInput,
                        m->display());
}

bool TextInput::perform_action(const SemanticAction& action, UiContext& ctx) {
  return m->perform_action(action, ctx);
}

bool TextInput::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                        UiContext& ctx) {
  // Key actions arriving as semantic actions are honoured only while the field has focus.
  return m->perform_semantic_action(id, action, ctx, KeyActionGate::WhileFocused);
}

std::optional<CursorShape> TextInput::cursor_shape(Point pos) const { return m->cursor_shape(pos); }

std::optional<Rect> TextInput::ime_cursor_rect() const { return m->ime_cursor_rect(); }

bool TextInput::needs_commit() const { return m->focused; }

std::optional<TextReview> TextInput::text_review() const {
  if (m->masked) return std::nullopt;  // a password never reaches the input method
  const TextSelection& sel = m->core.selection();
  // The real text with the caret and anchor as byte offsets.
  return TextReview{m->core.text(), sel.caret, sel.anchor};
}

std::optional<Instant> TextInput::wake_at() const { return m->wake_at(); }

bool TextInput::has_keyboard_focus() const { return m->focused; }
// The pointer stays captured for as long as a click-started drag is in progress.
bool TextInput::has_pointer_capture() const { return m->drag != DragUnit::None; }

void TextInput::set_focused(bool focused) { m->set_focused(focused); }

}  // namespace vorn_ui
