/*
 * Turns an identifier into a sentence. split_words cuts it into words, words that are not acronyms
 * are lower-cased, the words are joined by single spaces, and the first character is capitalised.
 * Only ASCII letters change case; other bytes stay as they are.
 */
#include "vorn_actions/humanize.h"

#include <vector>

namespace vorn_actions {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '_' || c == '-' || c == ' ' || c == '.' || c == ':'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> split_words(std::string_view id) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // Separators end the current word and are dropped, so runs of them, as in "__", yield no words
    // at all.
    if (is_separator(c)) {
      flush();
      continue;
    }
    if (!word.empty()) {
      const char prev = word.back();
      const bool next_lower = i + 1 < id.size() && is_lower(id[i + 1]);
      // "addConnection" splits before 'C'; "SQLQuery" splits before the 'Q' that starts "Query".
      if (is_upper(c) && (is_lower(prev) || is_digit(prev) || (is_upper(prev) && next_lower))) {
        flush();
      }
    }
    word.push_back(c);
  }
  flush();
  return words;
}

bool is_acronym(const std::string& word) {
  // A word needs two or more capitals or digits to count as an acronym, so "SQL" and "V2" stay as
  // they are, while "Table2" and a lone "A" are lower-cased.
  if (word.size() < 2) return false;
  for (char c : word)
    if (!is_upper(c) && !is_digit(c)) return false;
  return true;
}

}  // namespace

std::string humanize_identifier(std::string_view identifier) {
  std::string out;
  for (std::string& word : split_words(identifier)) {
    if (!is_acronym(word))
      for (char& c : word) c = to_lower(c);
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  if (!out.empty()) out[0] = to_upper(out[0]);
  return out;
}

}  // namespace vorn_actions
