// The named editing commands of TextEditCore: block edits (indent, comment), clipboard,
// movement, and the mapping from keys to command names.
#include <algorithm>

#include "text_offsets.h"
#include "vorn_ui/text_edit_core.h"

namespace vorn_ui {

using namespace text_offsets;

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
  if (b > a && core.line_start(b) == s.end()) --b;
  return {a, b};
}

void TextEditCore::indent_lines(bool outdent) {
  auto [a, b] = touched_lines(*this);
  if (!outdent && line_of(m_sel.begin()) == line_of(m_sel.end())) {
    // Inside one line Tab inserts spaces up to the next indent stop.
    size_t ls = m_starts[line_of(m_sel.begin())];
    size_t col = code_points(std::string_view(m_text).substr(ls, m_sel.begin() - ls));
    size_t n = kIndent.size() - col % kIndent.size();
    insert_text(std::string(n, ' '), false);
    return;
  }
  Step step;
  step.before = m_sel;
  TextSelection sel = m_sel;
  for (size_t line = a; line <= b; ++line) {
    size_t ls = m_starts[line];
    std::string_view lt = line_text(line);
    size_t pos = ls, del = 0;
    std::string_view ins;
    if (outdent) {
      if (!lt.empty() && lt[0] == '\t') {
        del = 1;
      } else {
        while (del < lt.size() && del < kIndent.size() && lt[del] == ' ') ++del;
      }
    } else {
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
      del = lt.substr(i, 3) == "-- " ? 3 : 2;
    } else {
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
  if (!env.allow_copy || m_sel.empty()) return true;
  if (env.clipboard) env.clipboard->set_text(selected_text());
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
  double x = m_goal_x      ? *m_goal_x
             : env.metrics ? env.metrics->x_of(lt, col)
                           : static_cast<double>(code_points(lt.substr(0, col)));
  long target = static_cast<long>(line) + lines;
  size_t result;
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
  m_goal_x = x;
  return result;
}

bool TextEditCore::move(std::string_view what, bool extend, const EditEnv& env) {
  size_t c = m_sel.caret;
  size_t target = c;
  bool vertical = false;
  if (what == "left") {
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
    long n = what.starts_with("page") ? static_cast<long>(std::max<size_t>(env.page_lines, 1)) : 1;
    if (what == "up" || what == "page-up") n = -n;
    if (!extend && !m_sel.empty() && !what.starts_with("page"))
      c = n < 0 ? m_sel.begin() : m_sel.end();
    m_sel.caret = c;
    target = vertical_target(n, env);
    vertical = true;
  } else {
    return false;
  }
  std::optional<double> goal = m_goal_x;
  set_selection(extend ? m_sel.anchor : target, target);
  if (vertical)
    m_goal_x = goal;
  else
    m_goal_x.reset();
  return true;
}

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
  if (action == "undo") return undo() || true;
  if (action == "redo") return redo() || true;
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
