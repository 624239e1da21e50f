/*
 * Keeps an editor's text as one UTF-8 string with a table of line start offsets, plus a selection,
 * a goal column and undo and redo stacks. Every change to the text goes through raw_replace, which
 * keeps the line table and a revision counter in step with the text and tells an observer first.
 * Undoable edits are recorded by edit into a Step, and commit_step pushes that step, merging runs
 * of typing or single-character deletes into one entry. apply_external diffs a whole new text
 * against the current one and keeps the caret on the same characters. Character, word and line
 * navigation work on byte offsets held on code point boundaries, grouping combining marks and
 * joined sequences.
 */
#include "vorn_ui/text_edit_core.h"

#include <algorithm>
#include <cctype>

#include "text_offsets.h"

namespace vorn_ui {

using namespace text_offsets;

namespace {

// Decodes the code point starting at `i` (text must be valid UTF-8 there).
char32_t decode_at(std::string_view s, size_t i, size_t* len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte. A sequence that would run past the end of the string is
  // taken as a single byte.
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = 1;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *len = n;
  return cp;
}

// Marks that attach to the character before them.
bool is_extender(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0100 && cp <= 0xE01EF) || cp == 0x200D;
}

// 0 blank, 1 word, 2 punctuation, 3 line feed.
int char_class(char ch) {
  // Any byte at or above 0x80 counts as a word byte, so every non-ASCII character joins the word
  // around it. Callers compare classes byte by byte.
  unsigned char c = static_cast<unsigned char>(ch);
  if (c == ' ' || c == '\t') return 0;
  if (c == '\n') return 3;
  if (std::isalnum(c) || c == '_' || c >= 0x80) return 1;
  return 2;
}

// Where an offset inside a rewritten stretch lands: the text around it is looked up in the new
// text, nearest to where a plain shift would put it, so a caret survives changes on both sides
// of it (a line added above and another appended below arrive as one rewrite).
size_t relocate(std::string_view old, std::string_view fresh, size_t p, size_t guess) {
  constexpr size_t kContext = 32;
  // Takes up to 32 bytes on each side of p. The tries are both sides together, then the bytes
  // after alone, then the bytes before alone; each try's offset puts the result where p stood
  // within the match.
  size_t b0 = p > kContext ? p - kContext : 0;
  std::string_view before = old.substr(b0, p - b0);
  std::string_view after = old.substr(p, kContext);
  std::string both = std::string(before) + std::string(after);
  const std::pair<std::string_view, size_t> tries[] = {
      {both, before.size()}, {after, 0}, {before, before.size()}};
  for (auto [pattern, offset] : tries) {
    // Patterns shorter than four bytes are skipped; near the text's edges the context can be that
    // short.
    if (pattern.size() < 4) continue;
    size_t best = std::string_view::npos, best_d = SIZE_MAX;
    // At most 1000 matches per pattern are examined, which bounds the work on repetitive text.
    // Among those matches, the one nearest the guess wins.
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
  // With no match at all, the plain shift is used.
  return guess;
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Lead bytes C0, C1 and anything above F4 are rejected here, so only three- and four-byte
    // overlongs need the check below.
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
      bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
      ok = !overlong && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only the bad byte is skipped, so decoding resumes at the very next byte, and each bad byte
      // gets its own replacement sequence.
      ++i;
    }
  }
  return out;
}

TextEditCore::TextEditCore(bool single_line) : m_single_line(single_line) {}

size_t TextEditCore::line_end(size_t line) const {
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
  // Closing the group makes the next typing or delete start a new undo entry once the caret has
  // been placed.
  m_group_open = false;
}

void TextEditCore::set_caret(size_t pos, bool extend) {
  set_selection(extend ? m_sel.anchor : pos, pos);
  m_goal_x.reset();
}

std::string TextEditCore::selected_text() const {
  return m_text.substr(m_sel.begin(), m_sel.end() - m_sel.begin());
}

size_t TextEditCore::next_boundary(size_t pos) const {
  std::string_view t(m_text);
  if (pos >= t.size()) return t.size();
  size_t len;
  char32_t cp = decode_at(t, pos, &len);
  pos += len;
  // After a zero-width joiner, the following character joins the same cluster whatever it is.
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
    if (p > 0) {
      size_t q = p - 1;
      while (q > 0 && is_cont(static_cast<unsigned char>(t[q]))) --q;
      after_joiner = decode_at(t, q, &len) == 0x200D;
    }
    // Stops at a code point that is neither an attached mark nor preceded by a joiner, so backing
    // up over "e" plus a combining mark lands before the "e".
    if (!is_extender(cp) && !after_joiner) break;
  }
  return pos;
}

size_t TextEditCore::word_right(size_t pos) const {
  const std::string& t = m_text;
  if (pos >= t.size()) return t.size();
  // A line feed is a stop of its own.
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
  // A line feed is a stop of its own, as in word_right.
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
  // On a line feed or at the end, the character before is used: in "foo\n" at offset 3 the range
  // is 0..3. An empty line or empty text gives an empty range.
  if (at >= t.size() || t[at] == '\n') {
    if (at == 0 || t[at - 1] == '\n') return {pos, pos};
    at = prev_boundary(at);
  }
  int k = char_class(t[at]);
  size_t b = at, e = at;
  while (b > 0 && char_class(t[b - 1]) == k) --b;
  while (e < t.size() && char_class(t[e]) == k) ++e;
  return {b, e};
}

TextSelection TextEditCore::line_range(size_t line) const {
  // The line is clamped to the last one. The range includes the line's line feed, so deleting a
  // selected line removes it whole.
  line = std::min(line, m_starts.size() - 1);
  size_t e = line + 1 < m_starts.size() ? m_starts[line + 1] : m_text.size();
  return {m_starts[line], e};
}

// ---- raw changes ----

void TextEditCore::raw_replace(size_t pos, size_t del, std::string_view ins, bool external) {
  size_t first = line_of(pos);
  size_t removed =
      static_cast<size_t>(std::count(m_text.begin() + static_cast<long>(pos),
                                     m_text.begin() + static_cast<long>(pos + del), '\n'));
  size_t added = static_cast<size_t>(std::count(ins.begin(), ins.end(), '\n'));
  // The observer is told before the change, while m_text still holds the old text, with the first
  // line and the counts of line feeds removed and added.
  if (m_observer) m_observer->on_splice({pos, del, ins, m_text, first, removed, added, external});
  m_text.replace(pos, del, ins);
  // The removed line starts are erased, the starts after each inserted line feed are added, and
  // the later starts are shifted by delta. Inserting "a\nb" at 2 in "xyz\nw" turns starts {0,4}
  // into {0,4,7}.
  auto at = m_starts.begin() + static_cast<long>(first + 1);
  at = m_starts.erase(at, at + static_cast<long>(removed));
  std::vector<size_t> fresh;
  fresh.reserve(added);
  for (size_t i = 0; i < ins.size(); ++i)
    if (ins[i] == '\n') fresh.push_back(pos + i + 1);
  m_starts.insert(at, fresh.begin(), fresh.end());
  long delta = static_cast<long>(ins.size()) - static_cast<long>(del);
  for (size_t k = first + 1 + added; k < m_starts.size(); ++k)
    m_starts[k] = static_cast<size_t>(static_cast<long>(m_starts[k]) + delta);
  // The revision rises on every raw change, including undo and redo; handle_event in the field
  // compares it to detect edits.
  ++m_revision;
}

void TextEditCore::reset(std::string_view text) {
  m_text.assign(text);
  m_starts.assign(1, 0);
  for (size_t i = 0; i < m_text.size(); ++i)
    if (m_text[i] == '\n') m_starts.push_back(i + 1);
  m_sel = {};
  m_goal_x.reset();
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
  // An identical text changes nothing and adds no undo entry.
  if (fresh == old) return false;
  size_t limit = std::min(old.size(), fresh.size());
  size_t prefix = 0;
  while (prefix < limit && old[prefix] == fresh[prefix]) ++prefix;
  // The prefix is backed off so it splits no code point in either text.
  while (prefix > 0 &&
         ((prefix < old.size() && is_cont(static_cast<unsigned char>(old[prefix]))) ||
          (prefix < fresh.size() && is_cont(static_cast<unsigned char>(fresh[prefix])))))
    --prefix;
  size_t suffix = 0;
  // The suffix is bounded so it never overlaps the prefix in the shorter text: for "aa" to "aaa"
  // the prefix is 2, the suffix 0, and the insert is "a".
  while (suffix < limit - prefix &&
         old[old.size() - 1 - suffix] == fresh[fresh.size() - 1 - suffix])
    ++suffix;
  while (suffix > 0 && is_cont(static_cast<unsigned char>(old[old.size() - suffix]))) --suffix;
  // "abc" to "abXc" gives prefix 2, suffix 1, del 0 and ins "X".
  size_t del = old.size() - prefix - suffix;
  std::string_view ins = fresh.substr(prefix, fresh.size() - prefix - suffix);

  Step step;
  // Changes from elsewhere are External steps; local ones are Other.
  step.kind = local ? StepKind::Other : StepKind::External;
  step.before = m_sel;
  step.edits.push_back({prefix, old.substr(prefix, del), std::string(ins)});
  TextSelection sel = m_sel;
  auto land = [&](size_t p) {
    size_t guess = map_through(p, prefix, del, ins.size());
    // Offsets at or before the change's start, or at or after its end, are just shifted; only
    // offsets strictly inside it go through relocate.
    if (p <= prefix || p >= prefix + del) return guess;
    return relocate(old, fresh, p, guess);
  };
  sel = {land(sel.anchor), land(sel.caret)};
  raw_replace(prefix, del, ins, !local);
  m_sel = {clamp_boundary(sel.anchor), clamp_boundary(sel.caret)};
  step.after = m_sel;
  // The step is pushed directly, not through commit_step, so it is never merged; the oldest entry
  // is dropped past kUndoLimit.
  m_undo.push_back(std::move(step));
  if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
  m_redo.clear();
  m_group_open = false;
  return true;
}

// ---- undoable edits ----

void TextEditCore::edit(Step& step, size_t pos, size_t del, std::string_view ins) {
  std::string inserted(ins);  // `ins` may point into the text itself
  // The removed text is recorded before replacing, so undo can restore it.
  step.edits.push_back({pos, m_text.substr(pos, del), inserted});
  raw_replace(pos, del, inserted, false);
}

void TextEditCore::commit_step(Step step) {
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
  // The group stays open only after typing or single deletes; any other step closes it.
  m_group_open = step.kind == StepKind::Typing || step.kind == StepKind::DeleteBackward ||
                 step.kind == StepKind::DeleteForward;
  m_undo.push_back(std::move(step));
  if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
}

bool TextEditCore::undo() {
  if (m_undo.empty()) return false;
  Step step = std::move(m_undo.back());
  m_undo.pop_back();
  // Edits are undone in reverse order, so each offset refers to the text as it stood right after
  // its own edit.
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
  // Redo reapplies the edits in their original order and restores the selection from after the
  // step.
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
    if (c == '\r') {
      // CRLF becomes one line feed and a lone CR becomes a line feed.
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      c = '\n';
    }
    unsigned char u = static_cast<unsigned char>(c);
    // Other control bytes and DEL are dropped; tabs and line feeds stay.
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) continue;
    out.push_back(c);
  }
  if (m_single_line) {
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
      if (c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

void TextEditCore::insert_text(std::string_view text, bool typed) {
  std::string cleaned = clean(text);
  // Empty cleaned text with a selection still runs, deleting the selection.
  if (cleaned.empty() && m_sel.empty()) return;
  Step step;
  step.kind = typed ? StepKind::Typing : StepKind::Other;
  step.before = m_sel;
  size_t at = m_sel.begin();
  edit(step, at, m_sel.end() - at, cleaned);
  // The caret ends after the inserted text, with the selection collapsed.
  m_sel = {at + cleaned.size(), at + cleaned.size()};
  m_goal_x.reset();
  commit_step(std::move(step));
}

void TextEditCore::delete_range(size_t from, size_t to, StepKind kind) {
  // An empty or reversed range does nothing.
  if (from >= to) return;
  Step step;
  step.kind = kind;
  step.before = m_sel;
  edit(step, from, to - from, {});
  m_sel = {from, from};
  m_goal_x.reset();
  commit_step(std::move(step));
}

}  // namespace vorn_ui
