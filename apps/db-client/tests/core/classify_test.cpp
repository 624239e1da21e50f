/*
 * Checks classify_statement against a table of SQL texts, each paired with whether it needs
 * confirmation. The cases fix the rules: one statement, optionally ending in semicolons and
 * blanks, with no listed keyword as a whole word and not starting with WITH, needs none. Empty or
 * comment-only text, several statements, or text with no words needs confirmation. Literals,
 * quoted identifiers and comments hide what they contain, and an unclosed one hides the rest.
 */
#include "core/classify.h"

#include <gtest/gtest.h>

#include <string>

namespace db_client {
namespace {

// One row: a label printed on failure, the input and the expected answer.
struct Case {
  const char* why;
  std::string text;
  bool needs_confirmation;
};

TEST(ClassifyStatement, Table) {
  // Underscores, digits, dollar signs and non-ASCII bytes split words, so update_time contains
  // UPDATE while updates does not. A backslash does not escape a quote, and the two multi-byte
  // blanks named in the cases count as white space.
  const Case cases[] = {
      {"plain select", "SELECT 1", false},
      {"trailing semicolon", "SELECT 1;", false},
      {"semicolon and spaces", "SELECT 1;   ", false},
      {"two statements", "SELECT 1; SELECT 2", true},
      {"empty editor", "", true},
      {"only a line comment", "-- note", true},
      {"only white space and semicolons", " ; \n;", true},
      {"WITH first", "WITH t AS (SELECT 1) SELECT 1", true},
      {"WITH later", "SELECT 1 WITH", false},
      {"keyword in a literal", "select name from tracks where name = 'DROP'", false},
      {"keyword as double-quoted identifier", "SELECT * FROM \"delete\"", false},
      {"keyword between backticks", "SELECT * FROM `update`", false},
      {"underscore splits words", "SELECT update_time FROM t", true},
      {"digit splits words", "SELECT drop1 FROM t", true},
      {"word containing a keyword", "SELECT name FROM updates", false},
      {"CREATED and DROPPED", "SELECT created, dropped FROM t", false},
      {"lower case keyword", "delete from tracks", true},
      {"each keyword counts: ALTER", "ALTER TABLE t ADD c INT", true},
      {"each keyword counts: CREATE", "create table t(a)", true},
      {"each keyword counts: INSERT", "insert into t values (1)", true},
      {"each keyword counts: REPLACE", "replace into t values (1)", true},
      {"each keyword counts: TRUNCATE", "truncate t", true},
      {"each keyword counts: MERGE", "merge into t using s on 1 = 1", true},
      {"each keyword counts: GRANT", "grant select on t to u", true},
      {"each keyword counts: REVOKE", "revoke select on t from u", true},
      {"doubled quote escape", "SELECT 'it''s'", false},
      {"doubled quote hides a keyword", "SELECT 'it''s DROP'", false},
      {"unclosed quote", "SELECT 'open", false},
      {"unclosed quote hides a keyword", "SELECT 'DROP", false},
      {"backslash is no escape", "SELECT 'a\\' DROP", true},
      {"block comment before", "/* DROP */ SELECT 1", false},
      {"unclosed block comment", "SELECT 1 /* DROP", false},
      {"block comment with extra star", "/*a**/SELECT 1", false},
      {"block comment ends at first star-slash", "/* a */ DROP /* b */", true},
      {"slash-star-slash does not close", "/*/ DROP */ SELECT 1", false},
      {"line comment then statement", "-- DROP\nSELECT 1", false},
      {"single hyphen and slash", "SELECT 4-2/1", false},
      {"semicolon inside a literal", "SELECT ';'", false},
      {"semicolon inside a comment", "SELECT 1 /* ; */", false},
      {"dollar sign separates words", "SELECT a$drop FROM t", true},
      {"non-ASCII separates words", "SELECT \xC3\xA9update FROM t", true},
      {"non-breaking space is blank", "SELECT 1;\xC2\xA0", false},
      {"ideographic space is blank", "SELECT 1;\xE3\x80\x80", false},
      {"no words", "1 + 2", true},
  };
  // EXPECT_EQ keeps going after a mismatch, so one run reports every failing row with its label
  // and text.
  for (const auto& c : cases)
    EXPECT_EQ(classify_statement(c.text), c.needs_confirmation) << c.why << ": " << c.text;
}

}  // namespace
}  // namespace db_client
