/*
 * Splits SQL text into coloured spans, one line at a time, and maps each token kind to a theme
 * colour and a name. highlight_sql_line lexes a single line. It starts from the LexState left by
 * the line before, which may be inside a block comment or an unclosed quoted run, and returns the
 * state the next line starts in, so a caller can re-lex one line without the rest. highlight_sql
 * chains those calls over a whole text, moves each line's spans to text offsets and covers each
 * line feed with a whitespace span. Keywords match case-insensitively against a sorted copy of the
 * word list, built on first use.
 */
#include "vorn_ui/sql_highlight.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "vorn_ui/theme.h"

namespace vorn_ui {

namespace {

// Sorted, upper case: the statements, clauses, operators-as-words and the common type
// names of SQLite, PostgreSQL and MySQL.
constexpr std::string_view kKeywords[] = {"ADD",
                                          "ALL",
                                          "ALTER",
                                          "ANALYZE",
                                          "AND",
                                          "ANY",
                                          "ARRAY",
                                          "AS",
                                          "ASC",
                                          "AUTOINCREMENT",
                                          "AUTO_INCREMENT",
                                          "BEGIN",
                                          "BETWEEN",
                                          "BIGINT",
                                          "BINARY",
                                          "BLOB",
                                          "BOOLEAN",
                                          "BOTH",
                                          "BY",
                                          "CASCADE",
                                          "CASE",
                                          "CAST",
                                          "CHAR",
                                          "CHECK",
                                          "COLLATE",
                                          "COLUMN",
                                          "COMMIT",
                                          "CONFLICT",
                                          "CONSTRAINT",
                                          "CREATE",
                                          "CROSS",
                                          "CURRENT",
                                          "CURRENT_DATE",
                                          "CURRENT_TIME",
                                          "CURRENT_TIMESTAMP",
                                          "DATABASE",
                                          "DATE",
                                          "DATETIME",
                                          "DECIMAL",
                                          "DEFAULT",
                                          "DEFERRABLE",
                                          "DELETE",
                                          "DESC",
                                          "DESCRIBE",
                                          "DISTINCT",
                                          "DO",
                                          "DOUBLE",
                                          "DROP",
                                          "ELSE",
                                          "END",
                                          "ESCAPE",
                                          "EXCEPT",
                                          "EXISTS",
                                          "EXPLAIN",
                                          "FALSE",
                                          "FETCH",
                                          "FILTER",
                                          "FLOAT",
                                          "FOLLOWING",
                                          "FOR",
                                          "FOREIGN",
                                          "FROM",
                                          "FULL",
                                          "FUNCTION",
                                          "GLOB",
                                          "GRANT",
                                          "GROUP",
                                          "HAVING",
                                          "IF",
                                          "ILIKE",
                                          "IN",
                                          "INDEX",
                                          "INNER",
                                          "INSERT",
                                          "INT",
                                          "INTEGER",
                                          "INTERSECT",
                                          "INTERVAL",
                                          "INTO",
                                          "IS",
                                          "ISNULL",
                                          "JOIN",
                                          "JSON",
                                          "JSONB",
                                          "KEY",
                                          "LATERAL",
                                          "LEADING",
                                          "LEFT",
                                          "LIKE",
                                          "LIMIT",
                                          "LOCK",
                                          "MATERIALIZED",
                                          "MERGE",
                                          "NATURAL",
                                          "NO",
                                          "NOT",
                                          "NOTNULL",
                                          "NULL",
                                          "NULLS",
                                          "NUMERIC",
                                          "OF",
                                          "OFFSET",
                                          "ON",
                                          "OR",
                                          "ORDER",
                                          "OUTER",
                                          "OVER",
                                          "PARTITION",
                                          "PRAGMA",
                                          "PRECEDING",
                                          "PRIMARY",
                                          "RANGE",
                                          "REAL",
                                          "RECURSIVE",
                                          "REFERENCES",
                                          "REGEXP",
                                          "RELEASE",
                                          "RENAME",
                                          "REPLACE",
                                          "RESTRICT",
                                          "RETURNING",
                                          "REVOKE",
                                          "RIGHT",
                                          "ROLLBACK",
                                          "ROW",
                                          "ROWS",
                                          "SAVEPOINT",
                                          "SCHEMA",
                                          "SELECT",
                                          "SERIAL",
                                          "SET",
                                          "SHOW",
                                          "SMALLINT",
                                          "SOME",
                                          "TABLE",
                                          "TEMP",
                                          "TEMPORARY",
                                          "TEXT",
                                          "THEN",
                                          "TIME",
                                          "TIMESTAMP",
                                          "TO",
                                          "TRAILING",
                                          "TRANSACTION",
                                          "TRIGGER",
                                          "TRUE",
                                          "TRUNCATE",
                                          "UNBOUNDED",
                                          "UNION",
                                          "UNIQUE",
                                          "UPDATE",
                                          "USE",
                                          "USING",
                                          "UUID",
                                          "VACUUM",
                                          "VALUES",
                                          "VARCHAR",
                                          "VIEW",
                                          "WHEN",
                                          "WHERE",
                                          "WINDOW",
                                          "WITH",
                                          "WITHOUT",
                                          "ZONE",
                                          "BIGSERIAL"};

// Bytes of 0x80 and up count as letters, so multi-byte UTF-8 characters stay inside one word.
bool ident_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// `$` may continue an identifier but cannot start one.
bool ident_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
// The line feed is left out, since highlight_sql already splits lines on it.
bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool is_operator_char(unsigned char c) {
  return std::string_view("+-*/<>=~!@#%^&|?:").find(static_cast<char>(c)) != std::string_view::npos;
}

// Scans to the end of a quoted run whose quote is doubled to escape it. Returns the offset
// just past the closing quote, or npos when the line ends inside the run.
size_t scan_quoted(std::string_view line, size_t i, char quote) {
  while (i < line.size()) {
    if (line[i] == quote) {
      // A doubled quote is an escaped quote, not the end: scanning "it''s'" from 0 skips the pair
      // at 2 and returns 6, past the final quote.
      if (i + 1 < line.size() && line[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  // npos tells the caller the run continues onto the next line.
  return std::string_view::npos;
}

size_t scan_number(std::string_view line, size_t i) {
  auto digits = [&](size_t j) {
    while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '_'))
      ++j;
    return j;
  };
  // Hex takes `0x` and its hex digits only: "0x1F" returns 4, and a bare "0x" returns 2.
  if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
    i += 2;
    while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
    return i;
  }
  // Underscores count as digits, so "1_000" is one number.
  i = digits(i);
  if (i < line.size() && line[i] == '.') i = digits(i + 1);
  // An exponent is taken only when a digit follows the `e` and its optional sign: "2e+5" scans to
  // 4, while "3ex" stops at 1, leaving the caller to treat it as an identifier.
  if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
    size_t j = i + 1;
    if (j < line.size() && (line[j] == '+' || line[j] == '-')) ++j;
    if (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) i = digits(j);
  }
  return i;
}

char quote_of(LexState s) {
  switch (s) {
    case LexState::String:
      return '\'';
    case LexState::DoubleQuoted:
      return '"';
    case LexState::Backtick:
      return '`';
    default:
      // Zero for Normal and BlockComment, which the caller reads as "no quoted run open".
      return 0;
  }
}

// Both DoubleQuoted and Backtick runs fall to QuotedIdentifier.
TokenKind kind_of(LexState s) {
  return s == LexState::String         ? TokenKind::String
         : s == LexState::BlockComment ? TokenKind::Comment
                                       : TokenKind::QuotedIdentifier;
}

}  // namespace

bool is_sql_keyword(std::string_view word) {
  // Words longer than the 24-byte buffer cannot be keywords; the longest listed word is 17 bytes.
  if (word.empty() || word.size() > 24) return false;
  char upper[24];
  for (size_t i = 0; i < word.size(); ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
  std::string_view w(upper, word.size());
  // Sorted once, on first call, so the binary search holds whatever order the array has; a local
  // static is initialised only once, even across threads.
  static const std::vector<std::string_view> sorted = [] {
    std::vector<std::string_view> k(std::begin(kKeywords), std::end(kKeywords));
    std::sort(k.begin(), k.end());
    return k;
  }();
  return std::binary_search(sorted.begin(), sorted.end(), w);
}

LexState highlight_sql_line(std::string_view line, LexState state,
                            std::vector<HighlightSpan>* out) {
  // With `out` null, only the end state is computed and no spans are kept.
  auto emit = [&](size_t b, size_t e, TokenKind k) {
    if (!out || e <= b) return;
    if (!out->empty() && out->back().end == b && out->back().kind == k &&
        (k == TokenKind::Whitespace || k == TokenKind::Comment)) {
      out->back().end = e;
      return;
    }
    out->push_back({b, e, k});
  };
  size_t i = 0;
  // Finish a token carried over from the previous line.
  if (state == LexState::BlockComment) {
    size_t close = line.find("*/");
    if (close == std::string_view::npos) {
      emit(0, line.size(), TokenKind::Comment);
      return state;
    }
    i = close + 2;
    emit(0, i, TokenKind::Comment);
  } else if (char q = quote_of(state)) {
    size_t end = scan_quoted(line, 0, q);
    if (end == std::string_view::npos) {
      emit(0, line.size(), kind_of(state));
      return state;
    }
    i = end;
    emit(0, i, kind_of(state));
  }
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t start = i;
    if (is_space(c)) {
      while (i < line.size() && is_space(static_cast<unsigned char>(line[i]))) ++i;
      emit(start, i, TokenKind::Whitespace);
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      emit(start, line.size(), TokenKind::Comment);
      return LexState::Normal;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      size_t close = line.find("*/", i + 2);
      if (close == std::string_view::npos) {
        emit(start, line.size(), TokenKind::Comment);
        return LexState::BlockComment;
      }
      i = close + 2;
      emit(start, i, TokenKind::Comment);
    } else if (c == '\'' || c == '"' || c == '`') {
      LexState inside = c == '\''  ? LexState::String
                        : c == '"' ? LexState::DoubleQuoted
                                   : LexState::Backtick;
      // Scans from just past the opening quote; an unclosed run colours the rest of the line and
      // carries its state on.
      size_t end = scan_quoted(line, i + 1, static_cast<char>(c));
      if (end == std::string_view::npos) {
        emit(start, line.size(), kind_of(inside));
        return inside;
      }
      i = end;
      emit(start, i, kind_of(inside));
    } else if (std::isdigit(c) || (c == '.' && i + 1 < line.size() &&
                                   std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
      i = scan_number(line, i);
      // "1abc" is not a number followed by a word; keep it as one identifier.
      if (i < line.size() && ident_char(static_cast<unsigned char>(line[i])) && c != '.') {
        while (i < line.size() && ident_char(static_cast<unsigned char>(line[i]))) ++i;
        emit(start, i, TokenKind::Identifier);
      } else {
        emit(start, i, TokenKind::Number);
      }
    } else if (ident_start(c)) {
      while (i < line.size() && ident_char(static_cast<unsigned char>(line[i]))) ++i;
      std::string_view word = line.substr(start, i - start);
      emit(start, i, is_sql_keyword(word) ? TokenKind::Keyword : TokenKind::Identifier);
    } else if (is_operator_char(c)) {
      // Operator characters form one token but stop before a comment opener: "a<--b" gives "<",
      // then a comment from "--".
      while (i < line.size() && is_operator_char(static_cast<unsigned char>(line[i])) &&
             !(line[i] == '-' && i + 1 < line.size() && line[i + 1] == '-') &&
             !(line[i] == '/' && i + 1 < line.size() && line[i + 1] == '*'))
        ++i;
      if (i == start) ++i;
      emit(start, i, TokenKind::Operator);
    } else {
      // Any other byte, such as a bracket, comma, semicolon or dot, is a one-byte Punctuation
      // span, which is what bracket matching relies on.
      ++i;
      emit(start, i, TokenKind::Punctuation);
    }
  }
  return LexState::Normal;
}

std::vector<HighlightSpan> highlight_sql(std::string_view text) {
  std::vector<HighlightSpan> out;
  std::vector<HighlightSpan> line_spans;
  LexState state = LexState::Normal;
  size_t pos = 0;
  // Runs once per line, including an empty last line after a trailing line feed.
  while (true) {
    size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    line_spans.clear();
    state = highlight_sql_line(line, state, &line_spans);
    // Line spans start at 0, so adding `pos` turns them into text offsets.
    for (auto s : line_spans) out.push_back({s.begin + pos, s.end + pos, s.kind});
    if (nl == std::string_view::npos) break;
    // The line feed extends a trailing whitespace span or gets a span of its own, so it never
    // joins a comment.
    if (!out.empty() && out.back().end == nl && out.back().kind == TokenKind::Whitespace)
      out.back().end = nl + 1;
    else
      out.push_back({nl, nl + 1, TokenKind::Whitespace});
    pos = nl + 1;
  }
  return out;
}

Color token_color(const Theme& theme, TokenKind kind) {
  const Colors& c = theme.colors;
  switch (kind) {
    case TokenKind::Keyword:
      return c.accent5;
    case TokenKind::QuotedIdentifier:
      return c.accent4;
    case TokenKind::String:
      return c.accent1;
    case TokenKind::Number:
      return c.accent2;
    case TokenKind::Comment:
      return c.text_secondary;
    case TokenKind::Operator:
      // Operators blend 45% toward accent3, and punctuation halfway toward the secondary text
      // colour.
      return mix(c.text, c.accent3, 0.45f);
    case TokenKind::Punctuation:
      return mix(c.text, c.text_secondary, 0.5f);
    case TokenKind::Identifier:
    case TokenKind::Whitespace:
      return c.text;
  }
  // Reached only for a value outside the listed kinds.
  return c.text;
}

const char* token_kind_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::Whitespace:
      return "whitespace";
    case TokenKind::Keyword:
      return "keyword";
    case TokenKind::Identifier:
      return "identifier";
    case TokenKind::QuotedIdentifier:
      return "quoted identifier";
    case TokenKind::String:
      return "string";
    case TokenKind::Number:
      return "number";
    case TokenKind::Comment:
      return "comment";
    case TokenKind::Operator:
      return "operator";
    case TokenKind::Punctuation:
      return "punctuation";
  }
  // Fallback name for a value outside the listed kinds.
  return "?";
}

}  // namespace vorn_ui
