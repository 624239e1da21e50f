/*
 * A code editor widget built on one TextEditCore and bound to a TextObject. Local edits reach the
 * bound object through on_splice, and pull() reads the object back only when its version moved or
 * a splice failed. Each line's starting lex state is cached in `states` and refilled lazily by
 * state_at, so a keystroke re-lexes only the lines its splice could affect. A saved caret and
 * scroll (set_state) wait in `restore` until a non-empty text is present. Geometry comes from a
 * monospaced LineGeometry built per call from the caller's TextRenderer.
 */
#include "vorn_ui/code_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "code_editor_impl.h"

namespace vorn_ui {

// ---- Impl: caches and geometry ----

void CodeEditor::Impl::on_splice(const TextSplice& s) {
  bool all_known = states_valid >= states.size();
  auto at = states.begin() + static_cast<long>(s.first_line + 1);
  at = states.erase(at, at + static_cast<long>(s.removed_lines));
  states.insert(at, s.added_lines, LexState::Normal);
  states_valid = std::min(states_valid, s.first_line + 1);
  // changed_until marks the last line whose start state may differ from its cached one. state_at
  // may stop early only after it passes this line.
  std::size_t changed_end = s.first_line + s.added_lines;
  if (all_known) {
    changed_until = changed_end;
  } else {
    if (changed_until > s.first_line + s.removed_lines)
      changed_until = changed_until + s.added_lines - s.removed_lines;
    else if (changed_until > s.first_line)
      changed_until = changed_end;
    changed_until = std::max(changed_until, changed_end);
  }
  dirty = true;
  // External splices already came from the bound object, and sending them back would apply them
  // twice.
  if (s.external || !bound) return;
  // Someone wrote to the document since we last looked: read it back on the next pull.
  if (bound->version() != seen_version) resync = true;
  // A refused splice leaves the object and the core apart, so the next pull reads everything back.
  if (!bound->splice(s.before, s.pos, s.del, s.insert)) resync = true;
  // Recording the version after our own splice keeps pull() from re-reading it. This is skipped
  // when another writer was seen, so that change is not masked.
  if (!resync) seen_version = bound->version();
}

void CodeEditor::Impl::reset_caches() {
  states.assign(core.line_count(), LexState::Normal);
  states_valid = 1;
  changed_until = core.line_count();
  dirty = true;
}

// Walks forward from the first unknown line, lexing each one without spans. Once past the changed
// region, a computed state equal to the cached one means every later line is unaffected.
LexState CodeEditor::Impl::state_at(std::size_t line) {
  line = std::min(line, states.size() - 1);
  while (states_valid <= line) {
    std::size_t k = states_valid - 1;
    LexState next = highlight_sql_line(core.line_text(k), states[k], nullptr);
    if (k + 1 > changed_until && states[k + 1] == next) {
      states_valid = states.size();  // the rest starts exactly as before the edit
      break;
    }
    states[k + 1] = next;
    ++states_valid;
  }
  return states[line];
}

void CodeEditor::Impl::spans_of(std::size_t line, std::vector<HighlightSpan>& out) {
  out.clear();
  std::string_view lt = core.line_text(line);
  // Languages other than SQL get one Identifier span per non-empty line, and an empty line gets no
  // spans.
  if (language == Language::Sql) {
    highlight_sql_line(lt, state_at(line), &out);
  } else if (!lt.empty()) {
    out.push_back({0, lt.size(), TokenKind::Identifier});
  }
}

// Sized for the line count's digits, with at least 2: 1234 lines gives 4 × advance + 20.
double CodeEditor::Impl::gutter_width(const LineGeometry& g) const {
  int digits = 1;
  for (std::size_t n = core.line_count(); n >= 10; n /= 10) ++digits;
  return std::max(digits, 2) * g.advance() + 20;
}

// Whole visible lines minus one, so a page move keeps one line of context, with a minimum of 1. A
// 200 px viewport with 16 px lines gives floor(12.5) − 1 = 11.
std::size_t CodeEditor::Impl::page_lines() const {
  double lines = std::floor(viewport_height() / line_height());
  return static_cast<std::size_t>(std::max(1.0, lines - 1));
}

std::size_t CodeEditor::Impl::offset_at(const LineGeometry& g, Point pos) const {
  double rel = (pos.y - lines_top()) / line_height();
  std::size_t n = core.line_count();
  std::size_t line = rel <= 0 ? 0 : std::min(n - 1, static_cast<std::size_t>(rel));
  std::string_view lt = core.line_text(line);
  LineXs xs;
  g.layout(lt, xs);
  return core.line_start(line) + xs.nearest(pos.x - text_x0(g) + scroll.x, lt.size());
}

// A 2-wide rectangle centred on the offset's x, as tall as one line.
Rect CodeEditor::Impl::caret_rect_at(const LineGeometry& g, std::size_t offset) const {
  std::size_t line = core.line_of(offset);
  double x = text_x0(g) - scroll.x + g.x_of(core.line_text(line), offset - core.line_start(line));
  double y = lines_top() + static_cast<double>(line) * line_height();
  return {x - 1, y, x + 1, y + line_height()};
}

void CodeEditor::Impl::clamp_scroll(const LineGeometry& g) {
  double max_y =
      std::max(0.0, static_cast<double>(core.line_count()) * line_height() - viewport_height());
  // Bytes bound the columns of a line; a tab may take up to a full stop.
  double columns = static_cast<double>(core.max_line_bytes()) *
                   (core.text().find('\t') != std::string::npos ? kTabColumns : 1);
  // Two spare columns past the widest bound let the caret sit after the last character.
  double max_x = std::max(0.0, (columns + 2) * g.advance() - viewport_width(g));
  scroll.x = std::clamp(scroll.x, 0.0, max_x);
  scroll.y = std::clamp(scroll.y, 0.0, max_y);
}

void CodeEditor::Impl::reveal_caret(const LineGeometry& g) {
  std::size_t c = core.caret();
  std::size_t line = core.line_of(c);
  double top = static_cast<double>(line) * line_height();
  double vh = viewport_height();
  // Scrolls vertically only as far as needed to bring the caret's whole line into view.
  if (top < scroll.y)
    scroll.y = top;
  else if (top + line_height() > scroll.y + vh)
    scroll.y = top + line_height() - vh;
  double cx = g.x_of(core.line_text(line), c - core.line_start(line));
  // The preedit is drawn after the caret, so its width counts towards what must be visible.
  if (!preedit.empty()) cx += g.x_of(preedit, preedit.size());
  double vw = viewport_width(g);
  double margin = 4 * g.advance();
  // Horizontal moves leave a margin of four columns beyond the caret on the side it moved to.
  if (cx < scroll.x)
    scroll.x = std::max(0.0, cx - margin);
  else if (cx > scroll.x + vw - g.advance())
    scroll.x = cx - vw + margin;
  clamp_scroll(g);
}

void CodeEditor::Impl::apply_restore() {
  // While the text is empty, the restore is kept, so the caret is not clamped to 0 before the
  // contents arrive.
  if (!restore || core.text().empty()) return;
  core.set_selection(restore->anchor, restore->caret);
  scroll = restore->scroll;
  restore.reset();
  dirty = true;
}

// Returns true only when the read-back contents changed the core's text.
bool CodeEditor::Impl::pull() {
  if (!bound) return false;
  std::uint64_t v = bound->version();
  if (v == seen_version && !resync) return false;
  std::string contents = bound->read();
  seen_version = v;
  resync = false;
  if (!core.apply_external(contents)) return false;
  apply_restore();
  dirty = true;
  return true;
}

void CodeEditor::Impl::set_value(std::string_view text) {
  // Pulling first makes the local replacement diff against the newest contents rather than a stale
  // copy.
  pull();
  if (core.apply_external(text, true)) dirty = true;
}

bool CodeEditor::Impl::perform_key(std::string_view name, UiContext& ctx) {
  // The command must act on current contents, since its offsets and splices refer to them.
  pull();
  LineGeometry g(ctx.text, px, FontFamily::Mono);
  if (!core.perform(name, edit_env(ctx.clipboard, &g, page_lines()))) return false;
  reveal_caret(g);
  caret_rect = caret_rect_at(g, core.caret());
  mark(ctx);
  return true;
}

// ---- construction ----

CodeEditor::CodeEditor() : m(std::make_unique<Impl>()) {
  // An empty memory object gives splices a target before anything else is bound.
  m->bound = std::make_shared<MemoryTextObject>();
  m->seen_version = m->bound->version();
}
CodeEditor::~CodeEditor() = default;
CodeEditor::CodeEditor(CodeEditor&&) noexcept = default;
CodeEditor& CodeEditor::operator=(CodeEditor&&) noexcept = default;

CodeEditor CodeEditor::local(std::string_view initial) {
  CodeEditor e;
  e.bind_text(std::make_shared<MemoryTextObject>(std::string(initial)));
  return e;
}

CodeEditor CodeEditor::with_language(Language language) && {
  m->language = language;
  m->reset_caches();
  return std::move(*this);
}
CodeEditor CodeEditor::with_id(std::string id) && {
  m->id = std::move(id);
  return std::move(*this);
}
CodeEditor CodeEditor::with_font_size(double px) && {
  // Font sizes of zero or below fall back to the default.
  m->px = px > 0 ? px : kDefaultFontSize;
  return std::move(*this);
}
CodeEditor CodeEditor::with_label(std::string label) && {
  m->label = std::move(label);
  return std::move(*this);
}

const std::string& CodeEditor::id() const { return m->id; }
Language CodeEditor::language() const { return m->language; }
double CodeEditor::font_size() const { return m->px; }
double CodeEditor::line_height() const { return m->line_height(); }

// ---- binding ----

void CodeEditor::bind_text(std::shared_ptr<TextObject> text) {
  // Ignores null and rebinding to the same object, which keeps undo history and the caret.
  if (!text || (m->bound && m->bound->same_as(*text))) return;
  m->bound = std::move(text);
  std::string contents = m->bound->read();
  m->seen_version = m->bound->version();
  m->resync = false;
  // Resets the core, and with it the undo history and caret, only when the new contents differ
  // from the current text.
  if (contents != m->core.text()) {
    m->core.reset(contents);
    m->reset_caches();
    m->preedit.clear();
  }
  m->apply_restore();
  m->dirty = true;
}

void CodeEditor::bind_text(doc::Document& document, doc::ObjId text) {
  // Avoids wrapping the same document object again, which the same_as check would not catch for a
  // fresh wrapper.
  if (auto* d = dynamic_cast<DocTextObject*>(m->bound.get()); d && d->is(document, text)) return;
  bind_text(std::make_shared<DocTextObject>(document, text));
}

const std::shared_ptr<TextObject>& CodeEditor::bound_text() const { return m->bound; }

bool CodeEditor::pull() { return m->pull(); }

bool CodeEditor::take_dirty() { return std::exchange(m->dirty, false); }

const std::string& CodeEditor::text() const { return m->core.text(); }

void CodeEditor::set_text(std::string_view text) { m->set_value(text); }

const TextSelection& CodeEditor::selection() const { return m->core.selection(); }

void CodeEditor::set_selection(std::size_t anchor, std::size_t caret) {
  m->core.set_selection(anchor, caret);
  m->dirty = true;
}

const TextEditCore& CodeEditor::core() const { return m->core; }

bool CodeEditor::undo() {
  // Undo must see the latest contents, otherwise its recorded edits would apply to outdated
  // offsets.
  pull();
  bool done = m->core.undo();
  m->dirty |= done;
  return done;
}

bool CodeEditor::redo() {
  pull();
  bool done = m->core.redo();
  m->dirty |= done;
  return done;
}

// ---- geometry ----

void CodeEditor::set_rect(const Rect& rect) {
  if (rect == m->rect) return;
  m->rect = rect;
  m->dirty = true;
}

const Rect& CodeEditor::rect() const { return m->rect; }

double CodeEditor::content_height() const {
  return static_cast<double>(m->core.line_count()) * m->line_height();
}

Point CodeEditor::scroll() const { return m->scroll; }

void CodeEditor::set_scroll(Point scroll) {
  // Negative offsets become 0 here. Upper bounds are applied by clamp_scroll.
  m->scroll = {std::max(0.0, scroll.x), std::max(0.0, scroll.y)};
  m->dirty = true;
}

double CodeEditor::text_left(const TextRenderer& text) const {
  return m->text_x0(LineGeometry(text, m->px, FontFamily::Mono));
}

std::size_t CodeEditor::offset_at(const TextRenderer& text, Point pos) const {
  return m->offset_at(LineGeometry(text, m->px, FontFamily::Mono), pos);
}

Rect CodeEditor::caret_rect_at(const TextRenderer& text, std::size_t offset) const {
  return m->caret_rect_at(LineGeometry(text, m->px, FontFamily::Mono), offset);
}

std::vector<HighlightSpan> CodeEditor::line_spans(std::size_t line) {
  std::vector<HighlightSpan> out;
  // Empty for lines out of range and for languages other than SQL.
  if (line < m->core.line_count() && m->language == Language::Sql) m->spans_of(line, out);
  return out;
}

const std::string& CodeEditor::preedit() const { return m->preedit; }
bool CodeEditor::focused() const { return m->focused; }

// ---- Widget ----

Size CodeEditor::measure(UiContext&, Size available) {
  // Takes the full available width, with a height of all lines plus top and bottom padding.
  return {available.width, content_height() + 2 * kPadY};
}

void CodeEditor::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                              UiContext&) {
  set_rect(tree.rect(node, parent_origin));
}

void CodeEditor::draw(DrawContext& ctx) { draw_embedded(ctx); }

std::optional<AccessNode> CodeEditor::accessibility() const {
  return m->access_node(AccessRole::TextEditor, m->core.text());
}

bool CodeEditor::perform_action(const SemanticAction& action, UiContext& ctx) {
  return m->perform_action(action, ctx);
}

bool CodeEditor::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                         UiContext& ctx) {
  return m->perform_semantic_action(id, action, ctx, KeyActionGate::Always);
}

bool CodeEditor::perform_key_action(std::string_view name, UiContext& ctx) {
  return m->perform_key(name, ctx);
}

std::optional<CursorShape> CodeEditor::cursor_shape(Point pos) const {
  return m->cursor_shape(pos);
}

std::optional<Rect> CodeEditor::ime_cursor_rect() const { return m->ime_cursor_rect(); }

// Reports needing a commit exactly while focused.
bool CodeEditor::needs_commit() const { return m->focused; }

std::optional<TextReview> CodeEditor::text_review() const {
  // The caret's line: enough context for input methods without copying a long text.
  const TextEditCore& core = m->core;
  std::size_t line = core.line_of(core.caret());
  std::size_t ls = core.line_start(line), le = core.line_end(line);
  // The anchor is clamped into the caret's line so both offsets index the returned line text. An
  // anchor two lines up becomes the line's start, 0.
  std::size_t anchor = std::clamp(core.selection().anchor, ls, le);
  return TextReview{std::string(core.line_text(line)), core.caret() - ls, anchor - ls};
}

std::optional<std::string> CodeEditor::get_state() const {
  std::ostringstream out;
  out.precision(17);  // scroll offsets of long texts keep their fraction
  out << core().caret() << ' ' << core().selection().anchor << ' ' << m->scroll.x << ' '
      << m->scroll.y;
  return out.str();
}

// Expects "caret anchor scroll-x scroll-y", the format get_state writes. Malformed or non-finite
// input is ignored and leaves any pending restore unchanged.
void CodeEditor::set_state(std::string_view state) {
  std::istringstream in{std::string(state)};
  Impl::Restore r;
  if (!(in >> r.caret >> r.anchor >> r.scroll.x >> r.scroll.y)) return;
  if (!std::isfinite(r.scroll.x) || !std::isfinite(r.scroll.y)) return;
  r.scroll = {std::max(0.0, r.scroll.x), std::max(0.0, r.scroll.y)};
  m->restore = r;
  m->apply_restore();  // at once, or when a text arrives
}

std::optional<Instant> CodeEditor::wake_at() const { return m->wake_at(); }

bool CodeEditor::needs_frame(Instant) const {
  // During a drag, asks for frames only while the pointer is outside the text area: in the
  // vertical padding, over the gutter or beyond the right edge.
  if (m->drag == DragUnit::None) return false;
  const Rect& r = m->rect;
  Point p = m->drag_pos;
  return p.y < r.y0 + kPadY || p.y > r.y1 - kPadY || p.x < r.x0 + m->gutter || p.x > r.x1;
}

bool CodeEditor::has_keyboard_focus() const { return m->focused; }
bool CodeEditor::has_pointer_capture() const { return m->drag != DragUnit::None; }

void CodeEditor::set_focused(bool focused) { m->set_focused(focused); }

}  // namespace vorn_ui
