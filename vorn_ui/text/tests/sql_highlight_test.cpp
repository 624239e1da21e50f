/*
 * Checks the SQL highlighter through a helper that keeps each non-whitespace span's text and kind.
 * The tests cover one statement holding every token kind, and spans that tile the whole text. They
 * check tokens split at line breaks and the lexer state carried from line to line. They also cover
 * case-insensitive whole-word keywords, and token colours taken from both themes' roles.
 */
#include "vorn_ui/sql_highlight.h"

#include <gtest/gtest.h>

#include "vorn_ui/theme.h"

namespace vorn_ui {
namespace {

using Tokens = std::vector<std::pair<std::string, TokenKind>>;

Tokens tokens(std::string_view text) {
  Tokens out;
  // Whitespace spans are dropped so the expected lists hold only meaningful tokens.
  for (const HighlightSpan& s : highlight_sql(text))
    if (s.kind != TokenKind::Whitespace)
      out.emplace_back(std::string(text.substr(s.begin, s.end - s.begin)), s.kind);
  return out;
}

TEST(SqlHighlight, EveryTokenKindOfOneStatement) {
  using K = TokenKind;
  std::string sql =
      "SELECT \"Na\"\"me\", `b`, 'it''s', 42, 3.5e2 FROM t /* c */ WHERE x >= .5 -- done";
  Tokens expected = {
      {"SELECT", K::Keyword},  {"\"Na\"\"me\"", K::QuotedIdentifier},
      {",", K::Punctuation},   {"`b`", K::QuotedIdentifier},
      {",", K::Punctuation},   {"'it''s'", K::String},
      {",", K::Punctuation},   {"42", K::Number},
      {",", K::Punctuation},   {"3.5e2", K::Number},
      {"FROM", K::Keyword},    {"t", K::Identifier},
      {"/* c */", K::Comment}, {"WHERE", K::Keyword},
      {"x", K::Identifier},    {">=", K::Operator},
      {".5", K::Number},       {"-- done", K::Comment},
  };
  EXPECT_EQ(tokens(sql), expected);
  // Spans cover the text without gaps or overlaps.
  size_t at = 0;
  // Walks every span, whitespace included, and requires each to begin where the previous one
  // ended.
  for (const HighlightSpan& s : highlight_sql(sql)) {
    EXPECT_EQ(s.begin, at);
    at = s.end;
  }
  // The last span has to reach the end of the text.
  EXPECT_EQ(at, sql.size());
}

TEST(SqlHighlight, TokensThatSpanLines) {
  using K = TokenKind;
  // A comment crossing a newline comes back as one span per line, and the newline belongs to
  // neither listed span.
  EXPECT_EQ(tokens("SELECT /* one\ntwo */ 1"), (Tokens{{"SELECT", K::Keyword},
                                                       {"/* one", K::Comment},
                                                       {"two */", K::Comment},
                                                       {"1", K::Number}}));
  EXPECT_EQ(tokens("'ab\ncd' x"),
            (Tokens{{"'ab", K::String}, {"cd'", K::String}, {"x", K::Identifier}}));
  EXPECT_EQ(tokens("\"a\nb\" `c\nd`"), (Tokens{{"\"a", K::QuotedIdentifier},
                                               {"b\"", K::QuotedIdentifier},
                                               {"`c", K::QuotedIdentifier},
                                               {"d`", K::QuotedIdentifier}}));
  // Line by line: the state carries over.
  std::vector<HighlightSpan> spans;
  // An unclosed comment returns BlockComment, which the next line is given as its starting state.
  EXPECT_EQ(highlight_sql_line("x /* open", LexState::Normal, &spans), LexState::BlockComment);
  EXPECT_EQ(highlight_sql_line("still open", LexState::BlockComment, nullptr),
            LexState::BlockComment);
  // The comment closes mid-line, and an unclosed quote then leaves the line in the String state.
  EXPECT_EQ(highlight_sql_line("done */ 'str", LexState::BlockComment, nullptr), LexState::String);
  // A quote inside a line comment does not open a string.
  EXPECT_EQ(highlight_sql_line("a -- 'not a string", LexState::Normal, nullptr), LexState::Normal);
}

TEST(SqlHighlight, KeywordsIgnoreCaseAndWholeWordsOnly) {
  EXPECT_TRUE(is_sql_keyword("select"));
  EXPECT_TRUE(is_sql_keyword("Select"));
  EXPECT_TRUE(is_sql_keyword("LIMIT"));
  // A keyword that is a prefix of a longer word does not count.
  EXPECT_FALSE(is_sql_keyword("selected"));
  EXPECT_FALSE(is_sql_keyword("albums"));
  EXPECT_FALSE(is_sql_keyword(""));
  // A word starting with a digit is lexed as an identifier, not a number followed by a word.
  EXPECT_EQ(tokens("order_id 1abc"),
            (Tokens{{"order_id", TokenKind::Identifier}, {"1abc", TokenKind::Identifier}}));
  EXPECT_EQ(tokens("a.b"), (Tokens{{"a", TokenKind::Identifier},
                                   {".", TokenKind::Punctuation},
                                   {"b", TokenKind::Identifier}}));
}

TEST(SqlHighlight, ColoursComeFromTheThemeRoles) {
  // The same role mapping has to hold for the default and the dark theme.
  for (const Theme& theme : {Theme::default_theme(), Theme::dark_theme()}) {
    EXPECT_EQ(token_color(theme, TokenKind::Keyword), theme.colors.accent5);
    EXPECT_EQ(token_color(theme, TokenKind::String), theme.colors.accent1);
    EXPECT_EQ(token_color(theme, TokenKind::Number), theme.colors.accent2);
    EXPECT_EQ(token_color(theme, TokenKind::Comment), theme.colors.text_secondary);
    EXPECT_EQ(token_color(theme, TokenKind::Identifier), theme.colors.text);
    // Quoted identifiers only have to differ from plain text; no particular role is required.
    EXPECT_NE(token_color(theme, TokenKind::QuotedIdentifier), theme.colors.text);
  }
}

}  // namespace
}  // namespace vorn_ui
