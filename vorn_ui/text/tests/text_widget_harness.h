#pragma once
// Shared by the text widget tests: a context with fixed metrics, a settable clock and an
// in-memory clipboard; key helpers; and the "^" (anchor) / "|" (caret) notation for a text
// with its selection.
#include <gtest/gtest.h>

#include <string>

#include "vorn_ui/clipboard.h"
#include "vorn_ui/text_edit_core.h"
#include "vorn_ui/widget.h"

namespace vorn_ui::testing {

struct Marked {
  std::string text;
  TextSelection sel;
};

// "ab^cd|e": text "abcde", anchor 2, caret 4. Without "^" the anchor is the caret.
inline Marked parse_marked(std::string_view s) {
  Marked m;
  std::optional<size_t> anchor, caret;
  for (char c : s) {
    if (c == '^')
      anchor = m.text.size();
    else if (c == '|')
      caret = m.text.size();
    else
      m.text.push_back(c);
  }
  size_t cpos = caret.value_or(m.text.size());
  m.sel = {anchor.value_or(cpos), cpos};
  return m;
}

inline std::string format_marked(std::string_view text, TextSelection sel) {
  std::string out;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == sel.anchor && sel.anchor != sel.caret) out += '^';
    if (i == sel.caret) out += '|';
    if (i < text.size()) out += text[i];
  }
  return out;
}

inline KeyPress key(Key k, Modifiers m = {}) {
  KeyPress p;
  p.key = k;
  p.modifiers = m;
  return p;
}

// A typed character: what a keyboard sends for it.
inline KeyPress typed(std::string text) {
  KeyPress p;
  p.key = text == " " ? Key::Space : Key::Character;
  p.character = text;
  p.text = std::move(text);
  return p;
}

// Control + a character key ("a" for select all).
inline KeyPress chord(std::string character, bool shift = false) {
  KeyPress p;
  p.key = Key::Character;
  p.character = std::move(character);
  p.modifiers.control = true;
  p.modifiers.shift = shift;
  return p;
}

inline Modifiers shift() { return Modifiers{false, true, false, false}; }
inline Modifiers ctrl() { return Modifiers{true, false, false, false}; }
inline Modifiers ctrl_shift() { return Modifiers{true, true, false, false}; }

struct Harness {
  FixedTextRenderer text;
  Theme theme = Theme::default_theme();
  Instant now = Clock::now();
  MemoryClipboard clipboard;
  bool redraw = false;

  UiContext ui() { return UiContext{text, theme, now, {0, 0, 800, 600}, 1.0, &clipboard}; }
  EventContext send(Widget& w, const Event& e) {
    EventContext ctx{ui()};
    w.handle_event(ctx, e);
    redraw |= ctx.redraw_requested;
    return ctx;
  }
  bool consumed(Widget& w, const Event& e) { return send(w, e).consumed; }
  void type(Widget& w, std::string_view s) {
    // One key per code point, as a keyboard would.
    size_t i = 0;
    while (i < s.size()) {
      size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      send(w, typed(std::string(s.substr(i, n))));
      i += n;
    }
  }
  RecordingScene draw(Widget& w) {
    RecordingScene s;
    DrawContext ctx(ui(), s);
    w.draw(ctx);
    return s;
  }
};

}  // namespace vorn_ui::testing
