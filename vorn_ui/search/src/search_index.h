#pragma once
// One immutable publication of the search catalog: the documents, their tokens with posting
// lists, and a gram index over the distinct tokens for substring and typo matching.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn_ui/search.h"

namespace vorn_ui {

class SearchIndex {
 public:
  // Builds from validated documents.
  SearchIndex(uint64_t generation, std::vector<SearchDocument> documents);

  uint64_t generation() const { return m_generation; }
  size_t document_count() const { return m_results.size(); }
  size_t token_count() const { return m_tokens.size(); }
  size_t gram_count() const { return m_gram_tokens.size(); }

  // Documents matching `normalized`, ranked, positions [offset, offset + limit). `more` tells
  // whether results follow the page.
  std::vector<uint32_t> rank(std::string_view normalized, size_t offset, size_t limit,
                             bool& more) const;
  const SearchResult& result(uint32_t doc) const { return m_results[doc]; }

 private:
  // Match classes, best first; kNone marks a document the query token does not reach.
  static constexpr uint8_t kWhole = 0, kPrefix = 1, kGram = 2, kNone = 255;

  void mark_token(uint32_t token, uint8_t cls, std::vector<uint8_t>& best) const;
  void match_exact(std::string_view q, std::vector<uint8_t>& best) const;
  void match_grams(std::string_view q, std::vector<uint8_t>& best) const;
  // Whether every query token begins a token of the document's own title.
  bool title_matches(uint32_t doc, const std::vector<std::string>& query) const;

  uint64_t m_generation;
  std::vector<SearchResult> m_results;
  std::vector<uint8_t> m_title_len;      // code points, capped at 255
  std::vector<std::string> m_titles;     // normalized
  std::vector<std::string> m_tokens;     // sorted, distinct
  std::vector<uint32_t> m_post_offsets;  // m_postings of token t: [off[t], off[t + 1])
  std::vector<uint32_t> m_postings;      // document numbers, ascending per token
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_gram_tokens;  // gram -> token ids
};

}  // namespace vorn_ui
