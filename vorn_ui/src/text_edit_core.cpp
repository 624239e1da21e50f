/*
 * Implements the editing model behind a text widget: UTF-8 text kept as bytes, a table of line
 * starts, a selection, and undo/redo history. Every change to the text passes through raw_replace,
 * which keeps the line-start table in step, reports the splice to an optional observer and bumps
 * the revision. Undoable edits go through edit, which records removed and inserted text into a
 * Step; commit_step then pushes that Step or merges it into the previous one. apply_external turns
 * a whole new text into one minimal splice and relocates the selection. action_for_key maps key
 * presses to action names, and perform dispatches those names to movement, deletion, indentation,
 * commenting and clipboard code.
 */
#include "vorn_ui/text_edit_core.h"

#include <algorithm>
#include <cctype>

namespace vorn_ui {

namespace {

// A continuation byte has the bit pattern 10xxxxxx. Skipping such bytes is how every scan here
// stays on code point boundaries.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the code point starting at `i` (text must be valid UTF-8 there).
char32_t decode_at(std::string_view s, size_t i, size_t* len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte alone. If the sequence would run past the end, the byte is
  // decoded as a one-byte value so the loop below never reads out of range.
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = 1;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  // Each continuation byte adds six more low bits. For example, the bytes C3 A9 give (0x03 << 6) |
  // 0x29 = 0xE9.
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *len = n;
  return cp;
}

// Marks that attach to the character before them.
bool is_extender(char32_t cp) {
  // Includes the zero-width joiner; next_boundary and prev_boundary also treat the character after
  // a joiner as part of the same cluster.
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0100 && cp <= 0xE01EF) || cp == 0x200D;
}

// 0 blank, 1 word, 2 punctuation, 3 line feed.
int char_class(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c == ' ' || c == '\t') return 0;
  if (c == '\n') return 3;
  // Bytes of 0x80 and above, including continuation bytes, count as word characters, so a
  // multi-byte letter never splits a word.
  if (std::isalnum(c) || c == '_' || c >= 0x80) return 1;
  return 2;
}

size_t code_points(std::string_view s) {
  size_t n = 0;
  // Counts lead bytes only. For example, "aé" is three bytes but two code points.
  for (unsigned char c : s) n += !is_cont(c);
  return n;
}

// Returns the byte offset of a code point column, clamped to the line's end. For example, in "aé
// b" column 2 steps over 'a' (to 1) and then the two-byte é (to 3), so it returns 3.
size_t byte_at_column(std::string_view line, size_t column) {
  size_t i = 0;
  while (i < line.size() && column > 0) {
    ++i;
    while (i < line.size() && is_cont(static_cast<unsigned char>(line[i]))) ++i;
    --column;
  }
  return i;
}

// Where an offset inside a rewritten stretch lands: the text around it is looked up in the new
// text, nearest to where a plain shift would put it, so a caret survives changes on both sides
// of it (a line added above and another appended below arrive as one rewrite).
size_t relocate(std::string_view old, std::string_view fresh, size_t p, size_t guess) {
  // At most 32 bytes on each side of the offset serve as context; shorter context near the text's
  // ends is kept as is.
  constexpr size_t kContext = 32;
  size_t b0 = p > kContext ? p - kContext : 0;
  std::string_view before = old.substr(b0, p - b0);
  std::string_view after = old.substr(p, kContext);
  std::string both = std::string(before) + std::string(after);
  // The tries run in this order: both sides together, then the text after alone, then the text
  // before alone. For the text before, the offset lands at the end of the match; for the text
  // after, it lands at the match's start.
  const std::pair<std::string_view, size_t> tries[] = {
      {both, before.size()}, {after, 0}, {before, before.size()}};
  for (auto [pattern, offset] : tries) {
    // Patterns shorter than 4 bytes would match too many places to be useful, so they are skipped.
    if (pattern.size() < 4) continue;
    size_t best = std::string_view::npos, best_d = SIZE_MAX;
    // Caps the scan at 1000 occurrences so that a very repetitive text cannot make one relocation
    // slow. Among the scanned matches, the one closest to the guess wins.
    int budget = 1000;
    for (size_t at = fresh.find(pattern); at != std::string_view::npos && budget-- > 0;
         at = fresh.find(pattern, at + 1)) {
      size_t cand = at + offset;
      size_t d = cand > guess ? cand - guess : guess - cand;
      if (d < best_d) {
        best_d = d;
        best = cand;
      }
    }
    if (best != std::string_view::npos) return best;
  }
  return guess;
}

// Where an offset lands after replacing [pos, pos + del) by `ins` bytes.
size_t map_through(size_t p, size_t pos, size_t del, size_t ins) {
  // Offsets before the change stay put, and offsets after it shift by the size difference. An
  // offset inside the deleted span keeps its distance from pos, capped at the inserted length. For
  // example, replacing [5, 8) with 2 bytes maps 3 to 3, 10 to 9, 6 to 6 and 7 to 7.
  if (p < pos) return p;
  if (p >= pos + del) return p + ins - del;
  return pos + std::min(p - pos, ins);
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Lead bytes C0, C1 and F5 and above, and any stray continuation byte, get n = 0 and are
    // rejected. Starting two-byte leads at C2 rules out overlong two-byte forms up front.
    size_t n = c < 0x80                   ? 1
               : (c >= 0xC2 && c <= 0xDF) ? 2
               : (c >= 0xE0 && c <= 0xEF) ? 3
               : (c >= 0xF0 && c <= 0xF4) ? 4
                                          : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = is_cont(static_cast<unsigned char>(s[i + k]));
    if (ok && n > 1) {
      size_t len;
      char32_t cp = decode_at(s, i, &len);
      // Three- and four-byte forms that encode a value fitting in fewer bytes are rejected, as are
      // surrogates and values above the Unicode range. For example, E0 80 80 decodes to 0, which
      // is below 0x800, so it is rejected.
      bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
      ok = !overlong && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // A bad sequence is replaced one byte at a time and the scan resumes at the next byte. So E0
      // 80 80 becomes three replacement sequences, not one.
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

TextEditCore::TextEditCore(bool single_line) : m_single_line(single_line) {}

size_t TextEditCore::line_end(size_t line) const {
  // m_starts[0] is always 0, and each later entry is one past a '\n'. A line therefore ends just
  // before the next start, and the last line ends at the end of the text.
  return line + 1 < m_starts.size() ? m_starts[line + 1] - 1 : m_text.size();
}

std::string_view TextEditCore::line_text(size_t line) const {
  return std::string_view(m_text).substr(m_starts[line], line_end(line) - m_starts[line]);
}

size_t TextEditCore::line_of(size_t pos) const {
  auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
  return static_cast<size_t>(it - m_starts.begin()) - 1;
}

size_t TextEditCore::max_line_bytes() const {
  size_t best = 0;
  for (size_t i = 0; i < m_starts.size(); ++i) best = std::max(best, line_end(i) - m_starts[i]);
  return best;
}

size_t TextEditCore::clamp_boundary(size_t pos) const {
  pos = std::min(pos, m_text.size());
  while (pos > 0 && pos < m_text.size() && is_cont(static_cast<unsigned char>(m_text[pos]))) --pos;
  return pos;
}

void TextEditCore::set_selection(size_t anchor, size_t caret) {
  m_sel = {clamp_boundary(anchor), clamp_boundary(caret)};
  // Any explicit selection change ends the current typing or deleting group, so the next keystroke
  // starts a new undo step.
  m_group_open = false;
}

void TextEditCore::set_caret(size_t pos, bool extend) {
  set_selection(extend ? m_sel.anchor : pos, pos);
  m_goal_x.reset();
}

std::string TextEditCore::selected_text() const {
  return m_text.substr(m_sel.begin(), m_sel.end() - m_sel.begin());
}

// A cluster is one code point plus any following extenders; a zero-width joiner also pulls in the
// very next code point, whatever it is.
size_t TextEditCore::next_boundary(size_t pos) const {
  std::string_view t(m_text);
  if (pos >= t.size()) return t.size();
  size_t len;
  char32_t cp = decode_at(t, pos, &len);
  pos += len;
  // A joiner at the start of the cluster also glues on the character after it.
  bool joined = cp == 0x200D;
  while (pos < t.size()) {
    cp = decode_at(t, pos, &len);
    if (joined) {  // the character a zero-width joiner glues on
      pos += len;
      joined = false;
      continue;
    }
    if (!is_extender(cp)) break;
    joined = cp == 0x200D;
    pos += len;
  }
  return pos;
}

size_t TextEditCore::prev_boundary(size_t pos) const {
  std::string_view t(m_text);
  pos = std::min(pos, t.size());
  while (pos > 0) {
    size_t p = pos - 1;
    while (p > 0 && is_cont(static_cast<unsigned char>(t[p]))) --p;
    size_t len;
    char32_t cp = decode_at(t, p, &len);
    pos = p;
    bool after_joiner = false;
    // A code point right after a joiner belongs to the joiner's cluster, so the walk keeps going
    // back even when that code point is not an extender.
    if (p > 0) {
      size_t q = p - 1;
      while (q > 0 && is_cont(static_cast<unsigned char>(t[q]))) --q;
      after_joiner = decode_at(t, q, &len) == 0x200D;
    }
    if (!is_extender(cp) && !after_joiner) break;
  }
  return pos;
}

size_t TextEditCore::word_right(size_t pos) const {
  const std::string& t = m_text;
  if (pos >= t.size()) return t.size();
  // A newline is its own word stop, so word movement never crosses a line break in one step.
  if (t[pos] == '\n') return pos + 1;
  while (pos < t.size() && char_class(t[pos]) == 0) ++pos;
  if (pos >= t.size() || t[pos] == '\n') return pos;
  int k = char_class(t[pos]);
  while (pos < t.size() && char_class(t[pos]) == k) ++pos;
  return pos;
}

size_t TextEditCore::word_left(size_t pos) const {
  const std::string& t = m_text;
  pos = std::min(pos, t.size());
  if (pos == 0) return 0;
  // Mirrors word_right: blanks before the caret are skipped, then the run of one class is passed
  // over, stopping at line breaks.
  if (t[pos - 1] == '\n') return pos - 1;
  while (pos > 0 && char_class(t[pos - 1]) == 0) --pos;
  if (pos == 0 || t[pos - 1] == '\n') return pos;
  int k = char_class(t[pos - 1]);
  while (pos > 0 && char_class(t[pos - 1]) == k) --pos;
  return pos;
}

TextSelection TextEditCore::word_range(size_t pos) const {
  const std::string& t = m_text;
  pos = clamp_boundary(pos);
  size_t at = pos;
  // At the end of the text, or just before a newline, the word before the caret is used. On an
  // empty line or at offset 0 the range is empty.
  if (at >= t.size() || t[at] == '\n') {
    if (at == 0 || t[at - 1] == '\n') return {pos, pos};
    at = prev_boundary(at);
  }
  // The class is taken from the byte at the start of the character. Since all bytes of 0x80 and
  // above are word class, a multi-byte run is extended byte by byte in both directions.
  int k = char_class(t[at]);
  size_t b = at, e = at;
  while (b > 0 && char_class(t[b - 1]) == k) --b;
  while (e < t.size() && char_class(t[e]) == k) ++e;
  return {b, e};
}

TextSelection TextEditCore::line_range(size_t line) const {
  line = std::min(line, m_starts.size() - 1);
  // The range includes the line's trailing newline, if there is one, so selecting a line and
  // deleting it removes the whole line.
  size_t e = line + 1 < m_starts.size() ? m_starts[line + 1] : m_text.size();
  return {m_starts[line], e};
}

// ---- raw changes ----

void TextEditCore::raw_replace(size_t pos, size_t del, std::string_view ins, bool external) {
  // The line, the removed newline count and the added newline count are all computed before the
  // text changes. The observer also receives m_text before the replace.
  size_t first = line_of(pos);
  size_t removed =
      static_cast<size_t>(std::count(m_text.begin() + static_cast<long>(pos),
                                     m_text.begin() + static_cast<long>(pos + del), '\n'));
  size_t added = static_cast<size_t>(std::count(ins.begin(), ins.end(), '\n'));
  if (m_observer) m_observer->on_splice({pos, del, ins, m_text, first, removed, added, external});
  m_text.replace(pos, del, ins);
  auto at = m_starts.begin() + static_cast<long>(first + 1);
  // Drops the starts of lines whose newlines were deleted. Then it inserts a start after each new
  // newline, and shifts every later start by the size change. For example, in "ab\ncd" (starts {0,
  // 3}), replacing [1, 3) with "X\nY\n" gives "aX\nY\ncd" with starts {0, 3, 5}.
  at = m_starts.erase(at, at + static_cast<long>(removed));
  std::vector<size_t> fresh;
  fresh.reserve(added);
  for (size_t i = 0; i < ins.size(); ++i)
    if (ins[i] == '\n') fresh.push_back(pos + i + 1);
  m_starts.insert(at, fresh.begin(), fresh.end());
  long delta = static_cast<long>(ins.size()) - static_cast<long>(del);
  for (size_t k = first + 1 + added; k < m_starts.size(); ++k)
    m_starts[k] = static_cast<size_t>(static_cast<long>(m_starts[k]) + delta);
  ++m_revision;
}

void TextEditCore::reset(std::string_view text) {
  m_text.assign(text);
  // A text always has at least one line, even when it is empty.
  m_starts.assign(1, 0);
  for (size_t i = 0; i < m_text.size(); ++i)
    if (m_text[i] == '\n') m_starts.push_back(i + 1);
  m_sel = {};
  m_goal_x.reset();
  // Loading a whole new text drops the undo history; recorded offsets would no longer apply.
  clear_history();
  ++m_revision;
}

void TextEditCore::clear_history() {
  m_undo.clear();
  m_redo.clear();
  m_group_open = false;
}

bool TextEditCore::apply_external(std::string_view fresh, bool local) {
  const std::string& old = m_text;
  if (fresh == old) return false;
  size_t limit = std::min(old.size(), fresh.size());
  size_t prefix = 0;
  while (prefix < limit && old[prefix] == fresh[prefix]) ++prefix;
  // The common prefix is backed off onto a code point boundary in both texts, so the splice never
  // cuts a multi-byte character.
  while (prefix > 0 &&
         ((prefix < old.size() && is_cont(static_cast<unsigned char>(old[prefix]))) ||
          (prefix < fresh.size() && is_cont(static_cast<unsigned char>(fresh[prefix])))))
    --prefix;
  size_t suffix = 0;
  // The suffix is limited so it never overlaps the prefix. For example, old "hello world" and new
  // "hello there world" give prefix 6 and suffix 5, so the splice deletes nothing and inserts
  // "there " at 6.
  while (suffix < limit - prefix &&
         old[old.size() - 1 - suffix] == fresh[fresh.size() - 1 - suffix])
    ++suffix;
  while (suffix > 0 && is_cont(static_cast<unsigned char>(old[old.size() - suffix]))) --suffix;
  size_t del = old.size() - prefix - suffix;
  std::string_view ins = fresh.substr(prefix, fresh.size() - prefix - suffix);

  Step step;
  // A change made locally is recorded as an ordinary step. A change from elsewhere gets its own
  // kind, and the observer is told it is external.
  step.kind = local ? StepKind::Other : StepKind::External;
  step.before = m_sel;
  step.edits.push_back({prefix, old.substr(prefix, del), std::string(ins)});
  TextSelection sel = m_sel;
  auto land = [&](size_t p) {
    size_t guess = map_through(p, prefix, del, ins.size());
    // Offsets at or outside the changed stretch just shift with it. Only offsets strictly inside
    // the stretch are searched for by their surrounding text.
    if (p <= prefix || p >= prefix + del) return guess;
    return relocate(old, fresh, p, guess);
  };
  // The selection is relocated before raw_replace, because old is a reference to m_text and would
  // change under it.
  sel = {land(sel.anchor), land(sel.caret)};
  raw_replace(prefix, del, ins, !local);
  m_sel = {clamp_boundary(sel.anchor), clamp_boundary(sel.caret)};
  step.after = m_sel;
  m_undo.push_back(std::move(step));
  // Once the history is over kUndoLimit, the oldest step is dropped.
  if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
  m_redo.clear();
  m_group_open = false;
  return true;
}

// ---- undoable edits ----

void TextEditCore::edit(Step& step, size_t pos, size_t del, std::string_view ins) {
  std::string inserted(ins);  // `ins` may point into the text itself
  // Records the bytes about to be removed, which undo puts back. Then it applies the change
  // through raw_replace like any other edit.
  step.edits.push_back({pos, m_text.substr(pos, del), inserted});
  raw_replace(pos, del, inserted, false);
}

void TextEditCore::commit_step(Step step) {
  // A step without edits is not recorded, so the redo list is kept as well.
  if (step.edits.empty()) return;
  m_redo.clear();
  step.after = m_sel;
  if (m_group_open && !m_undo.empty() && m_undo.back().kind == step.kind &&
      step.edits.size() == 1 && step.before.empty()) {
    Step& last = m_undo.back();
    Edit& prev = last.edits.back();
    Edit& cur = step.edits.front();
    bool merged = false;
    if (step.kind == StepKind::Typing && cur.removed.empty() &&
        prev.pos + prev.inserted.size() == cur.pos) {
      prev.inserted += cur.inserted;
      merged = true;
    } else if (step.kind == StepKind::DeleteBackward && cur.inserted.empty() &&
               prev.inserted.empty() && cur.pos + cur.removed.size() == prev.pos) {
      prev.removed.insert(0, cur.removed);
      prev.pos = cur.pos;
      merged = true;
    } else if (step.kind == StepKind::DeleteForward && cur.inserted.empty() &&
               prev.inserted.empty() && cur.pos == prev.pos) {
      prev.removed += cur.removed;
      merged = true;
    }
    if (merged) {
      last.after = step.after;
      return;
    }
  }
  // Only typing and the single-character deletions leave a group open. Other kinds always stand as
  // separate steps.
  m_group_open = step.kind == StepKind::Typing || step.kind == StepKind::DeleteBackward ||
                 step.kind == StepKind::DeleteForward;
  m_undo.push_back(std::move(step));
  if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
}

bool TextEditCore::undo() {
  if (m_undo.empty()) return false;
  Step step = std::move(m_undo.back());
  m_undo.pop_back();
  // Edits are undone in reverse order, because each later edit's position was taken after the
  // earlier edits had been applied.
  for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it)
    raw_replace(it->pos, it->inserted.size(), it->removed, false);
  m_sel = step.before;
  m_goal_x.reset();
  m_redo.push_back(std::move(step));
  m_group_open = false;
  return true;
}

bool TextEditCore::redo() {
  if (m_redo.empty()) return false;
  Step step = std::move(m_redo.back());
  m_redo.pop_back();
  // Redo replays the edits in their original order, replacing the bytes that undo restored.
  for (const Edit& e : step.edits) raw_replace(e.pos, e.removed.size(), e.inserted, false);
  m_sel = step.after;
  m_goal_x.reset();
  m_undo.push_back(std::move(step));
  m_group_open = false;
  return true;
}

std::string TextEditCore::clean(std::string_view text) const {
  std::string s = sanitize_utf8(text);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A CR followed by LF is dropped, and a lone CR becomes LF. For example, "a\r\nb\rc" becomes
    // "a\nb\nc".
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      c = '\n';
    }
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes other than newline and tab, and DEL, are removed. Bytes of 0x80 and above pass
    // through, since sanitize_utf8 has already validated them.
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) continue;
    out.push_back(c);
  }
  // In a single-line editor, trailing newlines are dropped and the remaining newlines and tabs
  // become spaces. For example, "a\nb\tc\n" becomes "a b c".
  if (m_single_line) {
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
      if (c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

void TextEditCore::insert_text(std::string_view text, bool typed) {
  std::string cleaned = clean(text);
  // Empty cleaned text still counts as an edit when a selection exists, because replacing the
  // selection deletes it.
  if (cleaned.empty() && m_sel.empty()) return;
  Step step;
  step.kind = typed ? StepKind::Typing : StepKind::Other;
  step.before = m_sel;
  size_t at = m_sel.begin();
  edit(step, at, m_sel.end() - at, cleaned);
  m_sel = {at + cleaned.size(), at + cleaned.size()};
  m_goal_x.reset();
  commit_step(std::move(step));
}

void TextEditCore::delete_range(size_t from, size_t to, StepKind kind) {
  if (from >= to) return;
  Step step;
  step.kind = kind;
  step.before = m_sel;
  edit(step, from, to - from, {});
  m_sel = {from, from};
  m_goal_x.reset();
  commit_step(std::move(step));
}

void TextEditCore::newline() {
  size_t line = line_of(m_sel.begin());
  std::string_view lt = line_text(line);
  size_t col = m_sel.begin() - m_starts[line];
  size_t blank = 0;
  while (blank < lt.size() && blank < col && (lt[blank] == ' ' || lt[blank] == '\t')) ++blank;
  insert_text("\n" + std::string(lt.substr(0, blank)), false);
}

// Lines a block command works on: those the selection touches, without a last line the
// selection only reaches at its very start.
static std::pair<size_t, size_t> touched_lines(const TextEditCore& core) {
  const TextSelection& s = core.selection();
  size_t a = core.line_of(s.begin());
  size_t b = core.line_of(s.end());
  // A selection ending at the very start of line b does not count line b. For example, selecting
  // two whole lines including the last newline affects only those two lines.
  if (b > a && core.line_start(b) == s.end()) --b;
  return {a, b};
}

void TextEditCore::indent_lines(bool outdent) {
  auto [a, b] = touched_lines(*this);
  // Tab within a single line inserts spaces; it is not block indentation. This test compares
  // line_of of the two ends, so a selection ending at the start of the next line takes the block
  // path.
  if (!outdent && line_of(m_sel.begin()) == line_of(m_sel.end())) {
    // Inside one line Tab inserts spaces up to the next indent stop.
    size_t ls = m_starts[line_of(m_sel.begin())];
    // The column is counted in code points. For example, if kIndent were four bytes, a caret at
    // column 6 would get 2 spaces.
    size_t col = code_points(std::string_view(m_text).substr(ls, m_sel.begin() - ls));
    size_t n = kIndent.size() - col % kIndent.size();
    insert_text(std::string(n, ' '), false);
    return;
  }
  Step step;
  step.before = m_sel;
  TextSelection sel = m_sel;
  // Lines are processed top to bottom. Each line's start is read from m_starts after earlier edits
  // have updated it, so positions stay correct while the selection is mapped through every edit.
  for (size_t line = a; line <= b; ++line) {
    size_t ls = m_starts[line];
    std::string_view lt = line_text(line);
    size_t pos = ls, del = 0;
    std::string_view ins;
    if (outdent) {
      // Outdent removes either one leading tab or up to kIndent.size() leading spaces.
      if (!lt.empty() && lt[0] == '\t') {
        del = 1;
      } else {
        while (del < lt.size() && del < kIndent.size() && lt[del] == ' ') ++del;
      }
    } else {
      // Empty lines are left alone when indenting a block of several lines, but an empty single
      // line still gets indented.
      if (lt.empty() && a != b) continue;
      ins = kIndent;
    }
    if (del == 0 && ins.empty()) continue;
    edit(step, pos, del, ins);
    sel.anchor = map_through(sel.anchor, pos, del, ins.size());
    sel.caret = map_through(sel.caret, pos, del, ins.size());
  }
  m_sel = sel;
  m_goal_x.reset();
  commit_step(std::move(step));
}

void TextEditCore::toggle_comment() {
  auto [a, b] = touched_lines(*this);
  bool all_commented = true;
  size_t min_indent = SIZE_MAX;
  // First pass. It finds the smallest indentation among non-blank lines and checks whether every
  // one of them starts with "--" after that indentation.
  for (size_t line = a; line <= b; ++line) {
    std::string_view lt = line_text(line);
    size_t i = lt.find_first_not_of(" \t");
    if (i == std::string_view::npos) continue;
    min_indent = std::min(min_indent, i);
    if (lt.substr(i, 2) != "--") all_commented = false;
  }
  if (min_indent == SIZE_MAX) return;  // only blank lines
  Step step;
  step.before = m_sel;
  TextSelection sel = m_sel;
  for (size_t line = a; line <= b; ++line) {
    std::string_view lt = line_text(line);
    size_t i = lt.find_first_not_of(" \t");
    if (i == std::string_view::npos) continue;
    size_t pos, del = 0;
    std::string_view ins;
    if (all_commented) {
      pos = m_starts[line] + i;
      // Uncommenting removes "-- " if present, and otherwise just "--".
      del = lt.substr(i, 3) == "-- " ? 3 : 2;
    } else {
      // Commenting inserts the marker at the smallest indentation, so the markers line up. For
      // example, "  a" and "    b" become "  -- a" and "  --   b".
      pos = m_starts[line] + min_indent;
      ins = "-- ";
    }
    edit(step, pos, del, ins);
    sel.anchor = map_through(sel.anchor, pos, del, ins.size());
    sel.caret = map_through(sel.caret, pos, del, ins.size());
  }
  m_sel = sel;
  m_goal_x.reset();
  commit_step(std::move(step));
}

bool TextEditCore::copy(const EditEnv& env, bool cut) {
  // Returns true even when copying is not allowed or nothing is selected, so the key is still
  // consumed.
  if (!env.allow_copy || m_sel.empty()) return true;
  if (env.clipboard) env.clipboard->set_text(selected_text());
  // A cut is recorded as an ordinary undo step, so it never merges with surrounding typing.
  if (cut) delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
  return true;
}

void TextEditCore::paste(const EditEnv& env) {
  if (!env.clipboard) return;
  std::string text = env.clipboard->text();
  if (!text.empty()) insert_text(text, false);
}

// ---- movement ----

size_t TextEditCore::vertical_target(long lines, const EditEnv& env) {
  size_t c = m_sel.caret;
  size_t line = line_of(c);
  std::string_view lt = line_text(line);
  size_t col = c - m_starts[line];
  // The horizontal target is the remembered goal when one exists. Otherwise it is the caret's
  // measured x from metrics, or, without metrics, its code point column.
  double x = m_goal_x      ? *m_goal_x
             : env.metrics ? env.metrics->x_of(lt, col)
                           : static_cast<double>(code_points(lt.substr(0, col)));
  long target = static_cast<long>(line) + lines;
  size_t result;
  // Moving past the first or last line goes to the start or end of the text.
  if (target < 0) {
    result = 0;
  } else if (target >= static_cast<long>(m_starts.size())) {
    result = m_text.size();
  } else {
    std::string_view tt = line_text(static_cast<size_t>(target));
    size_t b = env.metrics ? env.metrics->byte_at(tt, x)
                           : byte_at_column(tt, static_cast<size_t>(x + 0.5));
    result = m_starts[static_cast<size_t>(target)] + std::min(b, tt.size());
  }
  // The goal is stored so that repeated vertical moves keep returning to the same x.
  m_goal_x = x;
  return result;
}

bool TextEditCore::move(std::string_view what, bool extend, const EditEnv& env) {
  size_t c = m_sel.caret;
  size_t target = c;
  bool vertical = false;
  if (what == "left") {
    // Without extending, left and right first collapse an existing selection to its edge; they do
    // not move past it.
    target = !extend && !m_sel.empty() ? m_sel.begin() : prev_boundary(c);
  } else if (what == "right") {
    target = !extend && !m_sel.empty() ? m_sel.end() : next_boundary(c);
  } else if (what == "word-left") {
    target = word_left(c);
  } else if (what == "word-right") {
    target = word_right(c);
  } else if (what == "line-start") {
    size_t ls = m_starts[line_of(c)];
    std::string_view lt = line_text(line_of(c));
    size_t first = lt.find_first_not_of(" \t");
    size_t home = ls + (first == std::string_view::npos ? lt.size() : first);
    // For example, with "    foo" and the caret anywhere but column 4, Home goes to column 4;
    // pressing Home again at column 4 goes to column 0.
    target = c == home ? ls : home;  // smart home: indentation first, then column 0
  } else if (what == "line-end") {
    target = line_end(line_of(c));
  } else if (what == "doc-start") {
    target = 0;
  } else if (what == "doc-end") {
    target = m_text.size();
  } else if (m_single_line) {
    return false;
  } else if (what == "up" || what == "down" || what == "page-up" || what == "page-down") {
    // A page is env.page_lines lines, with at least 1.
    long n = what.starts_with("page") ? static_cast<long>(std::max<size_t>(env.page_lines, 1)) : 1;
    if (what == "up" || what == "page-up") n = -n;
    // Up and down start from the matching edge of a selection they collapse, but page moves start
    // from the caret.
    if (!extend && !m_sel.empty() && !what.starts_with("page"))
      c = n < 0 ? m_sel.begin() : m_sel.end();
    m_sel.caret = c;
    target = vertical_target(n, env);
    vertical = true;
  } else {
    return false;
  }
  // Only vertical moves keep the goal x; every other move clears it.
  std::optional<double> goal = m_goal_x;
  set_selection(extend ? m_sel.anchor : target, target);
  if (vertical)
    m_goal_x = goal;
  else
    m_goal_x.reset();
  return true;
}

// Lists every action name that perform recognises; it is built once and shared.
const std::vector<std::string_view>& TextEditCore::action_names() {
  static const std::vector<std::string_view> names = {"move-left",
                                                      "move-right",
                                                      "move-word-left",
                                                      "move-word-right",
                                                      "move-up",
                                                      "move-down",
                                                      "move-line-start",
                                                      "move-line-end",
                                                      "move-page-up",
                                                      "move-page-down",
                                                      "move-doc-start",
                                                      "move-doc-end",
                                                      "select-left",
                                                      "select-right",
                                                      "select-word-left",
                                                      "select-word-right",
                                                      "select-up",
                                                      "select-down",
                                                      "select-line-start",
                                                      "select-line-end",
                                                      "select-page-up",
                                                      "select-page-down",
                                                      "select-doc-start",
                                                      "select-doc-end",
                                                      "select-all",
                                                      "select-word",
                                                      "select-line",
                                                      "delete-backward",
                                                      "delete-forward",
                                                      "delete-word-backward",
                                                      "delete-word-forward",
                                                      "newline",
                                                      "indent",
                                                      "outdent",
                                                      "toggle-comment",
                                                      "copy",
                                                      "cut",
                                                      "paste",
                                                      "undo",
                                                      "redo"};
  return names;
}

bool TextEditCore::perform(std::string_view action, const EditEnv& env) {
  // These three names are checked before the "select-" prefix below. Otherwise move would receive
  // "all", "word" or "line" and return false.
  if (action == "select-all") {
    set_selection(0, m_text.size());
    return true;
  }
  if (action == "select-word") {
    TextSelection w = word_range(m_sel.caret);
    set_selection(w.anchor, w.caret);
    return true;
  }
  if (action == "select-line") {
    TextSelection l = line_range(line_of(m_sel.caret));
    set_selection(l.anchor, l.caret);
    return true;
  }
  if (action.starts_with("move-")) return move(action.substr(5), false, env);
  if (action.starts_with("select-")) return move(action.substr(7), true, env);
  // With no selection, Backspace deletes one whole cluster before the caret, using a kind that can
  // merge with neighbouring Backspaces.
  if (action == "delete-backward") {
    if (!m_sel.empty())
      delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
    else
      delete_range(prev_boundary(m_sel.caret), m_sel.caret, StepKind::DeleteBackward);
    return true;
  }
  if (action == "delete-forward") {
    if (!m_sel.empty())
      delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
    else
      delete_range(m_sel.caret, next_boundary(m_sel.caret), StepKind::DeleteForward);
    return true;
  }
  // Word deletions are recorded as ordinary steps, so consecutive ones never merge.
  if (action == "delete-word-backward" || action == "delete-word-forward") {
    if (!m_sel.empty())
      delete_range(m_sel.begin(), m_sel.end(), StepKind::Other);
    else if (action == "delete-word-backward")
      delete_range(word_left(m_sel.caret), m_sel.caret, StepKind::Other);
    else
      delete_range(m_sel.caret, word_right(m_sel.caret), StepKind::Other);
    return true;
  }
  if (action == "copy") return copy(env, false);
  if (action == "cut") return copy(env, true);
  if (action == "paste") {
    paste(env);
    return true;
  }
  // Undo and redo report the action as handled even when there is nothing to undo or redo.
  if (action == "undo") return undo() || true;
  if (action == "redo") return redo() || true;
  // The actions below change line structure, so they are unknown in a single-line editor.
  if (m_single_line) return false;
  if (action == "newline") {
    newline();
    return true;
  }
  if (action == "indent" || action == "outdent") {
    indent_lines(action == "outdent");
    return true;
  }
  if (action == "toggle-comment") {
    toggle_comment();
    return true;
  }
  return false;
}

std::optional<std::string_view> TextEditCore::action_for_key(const KeyPress& key) const {
  const Modifiers& m = key.modifiers;
  bool cmd = m.command();
  bool shift = m.shift;
  // Picks the select variant of an action while Shift is held, and the move variant otherwise.
  auto pick = [&](std::string_view move, std::string_view select) {
    return std::optional<std::string_view>(shift ? select : move);
  };
  switch (key.key) {
    case Key::Left:
      return cmd ? pick("move-word-left", "select-word-left") : pick("move-left", "select-left");
    case Key::Right:
      return cmd ? pick("move-word-right", "select-word-right")
                 : pick("move-right", "select-right");
    case Key::Up:
      return pick("move-up", "select-up");
    case Key::Down:
      return pick("move-down", "select-down");
    case Key::Home:
      return cmd ? pick("move-doc-start", "select-doc-start")
                 : pick("move-line-start", "select-line-start");
    case Key::End:
      return cmd ? pick("move-doc-end", "select-doc-end")
                 : pick("move-line-end", "select-line-end");
    case Key::PageUp:
      return pick("move-page-up", "select-page-up");
    case Key::PageDown:
      return pick("move-page-down", "select-page-down");
    case Key::Backspace:
      return cmd ? "delete-word-backward" : "delete-backward";
    case Key::Delete:
      // Shift+Delete cuts, Ctrl-style Insert copies and Shift+Insert pastes. Other combinations
      // fall through to word or plain deletion, or to nothing.
      if (shift && !cmd) return "cut";
      return cmd ? "delete-word-forward" : "delete-forward";
    case Key::Insert:
      if (cmd && !shift) return "copy";
      if (shift && !cmd) return "paste";
      return std::nullopt;
    case Key::Enter:
      if (cmd || m.alt) return std::nullopt;  // Control+Enter belongs to the window (run)
      return "newline";
    case Key::Tab:
      if (cmd || m.alt) return std::nullopt;
      return shift ? "outdent" : "indent";
    case Key::Backtab:
      return "outdent";
    case Key::Character:
      // Letter shortcuts need the command modifier without Alt; everything else is left for text
      // input.
      if (!cmd || m.alt) return std::nullopt;
      if (key.character == "a") return "select-all";
      if (key.character == "c") return "copy";
      if (key.character == "x") return "cut";
      if (key.character == "v") return "paste";
      if (key.character == "z") return shift ? "redo" : "undo";
      if (key.character == "y") return "redo";
      if (key.character == "/") return "toggle-comment";
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool TextEditCore::handle_key(const KeyPress& key, const EditEnv& env) {
  if (auto action = action_for_key(key)) return perform(*action, env);
  // Keys with no action insert their text, unless the command modifier is held. They are recorded
  // as typing, so consecutive characters undo together.
  if ((key.key == Key::Character || key.key == Key::Space) && !key.modifiers.command() &&
      !key.text.empty()) {
    std::string cleaned = clean(key.text);
    if (cleaned.empty()) return false;
    insert_text(cleaned, true);
    return true;
  }
  return false;
}

}  // namespace vorn_ui
