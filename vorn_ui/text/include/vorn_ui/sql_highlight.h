#pragma once
// SQL highlighting, one line at a time. A line is lexed from the state the
// previous line ended in (inside a block comment, a string or a quoted
// identifier), so an editor only re-lexes the lines an edit touched and the
// ones whose starting state it changed.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vorn_ui/geometry.h"

namespace vorn_ui {

struct Theme;

enum class TokenKind : std::uint8_t {
  Whitespace,
  Keyword,
  Identifier,
  QuotedIdentifier,  // "name" and `name`
  String,            // 'text' with '' for a quote
  Number,
  Comment,  // -- line and /* block */
  Operator,
  Punctuation,  // , ; ( ) . [ ]
};

// Where a line starts: outside any token, or inside one that spans lines.
enum class LexState : std::uint8_t { Normal, BlockComment, String, DoubleQuoted, Backtick };

struct HighlightSpan {
  std::size_t begin = 0;  // byte offsets into the line
  std::size_t end = 0;
  TokenKind kind = TokenKind::Whitespace;
  friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// Lexes one line (without its line feed) starting in `state`; appends its spans
// (covering the whole line, in order) to `out` when not null, and returns the
// state the next line starts in.
LexState highlight_sql_line(std::string_view line, LexState state, std::vector<HighlightSpan>* out);

// A whole text (line feeds included, as Whitespace); spans are offsets into it.
std::vector<HighlightSpan> highlight_sql(std::string_view text);

// Case-insensitive keyword test ("select", "Select" and "SELECT" alike).
bool is_sql_keyword(std::string_view word);

// The colour of a token kind in a theme (light and dark alike read their roles).
Color token_color(const Theme& theme, TokenKind kind);

const char* token_kind_name(TokenKind kind);  // "keyword", "string", ...

}  // namespace vorn_ui
