#include "search_index.h"

#include <algorithm>
#include <array>

#include "search_text.h"

namespace vorn_ui {
namespace {

using search_text::gram_key;
using search_text::next_code_point;

// Lets the token table be searched with a view, without a string per token occurrence.
struct TokenHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::u32string code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) out.push_back(next_code_point(s, pos));
  return out;
}

// True when some prefix of `t` is within one edit (substitution, insertion, deletion or a swap of
// neighbours) of `q`: a typo in a word, or in the part of a longer word typed so far.
bool within_one_edit_of_prefix(const std::u32string& q, const std::u32string& t) {
  const size_t n = q.size();
  const size_t m = std::min(t.size(), n + 1);
  if (m + 1 < n) return false;
  // Optimal string alignment distance, rows of q against columns of t's first m code points.
  std::vector<uint8_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<uint8_t>(std::min<size_t>(j, 2));
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = static_cast<uint8_t>(std::min<size_t>(i, 2));
    uint8_t row_min = cur[0];
    for (size_t j = 1; j <= m; ++j) {
      const uint8_t cost = q[i - 1] == t[j - 1] ? 0 : 1;
      uint8_t d = std::min({static_cast<uint8_t>(prev[j] + 1), static_cast<uint8_t>(cur[j - 1] + 1),
                            static_cast<uint8_t>(prev[j - 1] + cost)});
      if (i > 1 && j > 1 && q[i - 1] == t[j - 2] && q[i - 2] == t[j - 1]) {
        d = std::min(d, static_cast<uint8_t>(prev2[j - 2] + 1));
      }
      cur[j] = std::min<uint8_t>(d, 2);
      row_min = std::min(row_min, cur[j]);
    }
    if (row_min > 1) return false;
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  // prev is row n: the distance of q to each prefix of t.
  const size_t lo = n > 0 ? n - 1 : 0;
  for (size_t j = lo; j <= m; ++j) {
    if (prev[j] <= 1) return true;
  }
  return false;
}

std::vector<uint64_t> distinct_grams(const std::u32string& cps) {
  std::vector<uint64_t> out;
  for (size_t i = 1; i < cps.size(); ++i) {
    const uint64_t g = gram_key(cps[i - 1], cps[i]);
    if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  }
  return out;
}

}  // namespace

SearchIndex::SearchIndex(uint64_t generation, std::vector<SearchDocument> documents)
    : m_generation(generation) {
  const size_t n = documents.size();
  m_results.reserve(n);
  m_title_len.reserve(n);
  m_titles.reserve(n);

  // Tokens in first-seen order with their postings; sorted afterwards for prefix lookups.
  std::unordered_map<std::string, uint32_t, TokenHash, std::equal_to<>> ids;
  std::vector<std::string> names;
  std::vector<std::vector<uint32_t>> postings;
  ids.reserve(n * 2);
  for (uint32_t doc = 0; doc < n; ++doc) {
    SearchDocument& d = documents[doc];
    const std::string normalized = normalize_search_text(d.search_text);
    search_text::for_each_token(normalized, [&](std::string_view token) {
      auto it = ids.find(token);
      if (it == ids.end()) {
        it = ids.emplace(std::string(token), static_cast<uint32_t>(names.size())).first;
        names.emplace_back(token);
        postings.emplace_back();
      }
      auto& list = postings[it->second];
      if (list.empty() || list.back() != doc) list.push_back(doc);
    });
    size_t cps = 0;
    for (unsigned char c : d.result.title) cps += (c & 0xC0) != 0x80;
    m_title_len.push_back(static_cast<uint8_t>(std::min<size_t>(cps, 255)));
    m_titles.push_back(normalize_search_text(d.result.title));
    m_results.push_back(std::move(d.result));
  }

  std::vector<uint32_t> order(names.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  m_tokens.reserve(order.size());
  m_post_offsets.reserve(order.size() + 1);
  size_t total = 0;
  for (const auto& p : postings) total += p.size();
  m_postings.reserve(total);
  for (uint32_t old_id : order) {
    m_post_offsets.push_back(static_cast<uint32_t>(m_postings.size()));
    m_postings.insert(m_postings.end(), postings[old_id].begin(), postings[old_id].end());
    m_tokens.push_back(std::move(names[old_id]));
  }
  m_post_offsets.push_back(static_cast<uint32_t>(m_postings.size()));

  for (uint32_t t = 0; t < m_tokens.size(); ++t) {
    const std::string& token = m_tokens[t];
    size_t pos = 0;
    char32_t prev = next_code_point(token, pos);
    while (pos < token.size()) {
      const char32_t cp = next_code_point(token, pos);
      auto& list = m_gram_tokens[gram_key(prev, cp)];
      if (list.empty() || list.back() != t) list.push_back(t);
      prev = cp;
    }
  }
}

void SearchIndex::mark_token(uint32_t token, uint8_t cls, std::vector<uint8_t>& best) const {
  for (uint32_t i = m_post_offsets[token]; i < m_post_offsets[token + 1]; ++i) {
    uint8_t& b = best[m_postings[i]];
    if (cls < b) b = cls;
  }
}

void SearchIndex::match_exact(std::string_view q, std::vector<uint8_t>& best) const {
  auto it = std::lower_bound(m_tokens.begin(), m_tokens.end(), q,
                             [](const std::string& a, std::string_view b) { return a < b; });
  for (; it != m_tokens.end() && it->starts_with(q); ++it) {
    mark_token(static_cast<uint32_t>(it - m_tokens.begin()),
               it->size() == q.size() ? kWhole : kPrefix, best);
  }
}

void SearchIndex::match_grams(std::string_view q, std::vector<uint8_t>& best) const {
  const std::u32string qc = code_points(q);
  if (qc.size() < 3) return;
  const std::vector<uint64_t> grams = distinct_grams(qc);
  std::vector<const std::vector<uint32_t>*> lists;
  bool all_present = true;
  for (uint64_t g : grams) {
    auto it = m_gram_tokens.find(g);
    if (it == m_gram_tokens.end()) {
      all_present = false;
      continue;
    }
    lists.push_back(&it->second);
  }
  std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });

  // Inner substrings: candidates hold every gram of the query.
  if (all_present && !lists.empty()) {
    for (uint32_t t : *lists.front()) {
      bool in_all = true;
      for (size_t i = 1; i < lists.size() && in_all; ++i) {
        in_all = std::binary_search(lists[i]->begin(), lists[i]->end(), t);
      }
      const std::string& token = m_tokens[t];
      if (in_all && !token.starts_with(q) && token.find(q) != std::string::npos) {
        mark_token(t, kGram, best);
      }
    }
  }

  // One typo: an edit destroys at most three of the query's grams, so a word within one edit
  // shares at least one of any four of them; the four rarest give the fewest candidates.
  if (qc.size() < 5 || lists.empty()) return;
  const size_t missing = grams.size() - lists.size();
  if (missing > 3) return;
  const size_t pick = std::min(lists.size(), 4 - missing);
  std::vector<uint32_t> candidates;
  for (size_t i = 0; i < pick; ++i) {
    candidates.insert(candidates.end(), lists[i]->begin(), lists[i]->end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (uint32_t t : candidates) {
    const std::string& token = m_tokens[t];
    if (token.starts_with(q)) continue;  // already a whole-token or prefix match
    if (within_one_edit_of_prefix(qc, code_points(token))) mark_token(t, kGram, best);
  }
}

bool SearchIndex::title_matches(uint32_t doc, const std::vector<std::string>& query) const {
  for (const std::string& q : query) {
    bool found = false;
    search_text::for_each_token(
        m_titles[doc], [&](std::string_view token) { found = found || token.starts_with(q); });
    if (!found) return false;
  }
  return true;
}

std::vector<uint32_t> SearchIndex::rank(std::string_view normalized, size_t offset, size_t limit,
                                        bool& more) const {
  more = false;
  const size_t n = m_results.size();
  std::vector<uint32_t> page;
  const std::vector<std::string> query = index_tokens(normalized);
  if (query.empty()) {  // nothing typed: everything, as published
    for (size_t d = offset; d < n && page.size() < limit; ++d)
      page.push_back(static_cast<uint32_t>(d));
    more = offset + page.size() < n;
    return page;
  }

  std::vector<std::vector<uint8_t>> best(query.size(), std::vector<uint8_t>(n, kNone));
  for (size_t i = 0; i < query.size(); ++i) match_exact(query[i], best[i]);

  // Buckets by (worst class, title named or not, sum of classes, title length) keep the order
  // exact and stable with two linear passes and no sort. A result whose own title the query
  // names comes before one reached only through its context (a table before its columns).
  constexpr size_t kSums = 16, kLens = 256;
  std::vector<uint32_t> bucket_of(n, UINT32_MAX);
  std::vector<uint32_t> counts(3 * 2 * kSums * kLens, 0);
  std::vector<int8_t> title_named(n, -1);  // unknown until the document first matches
  auto classify = [&](uint8_t worst_limit) {
    size_t matched = 0;
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t d = 0; d < n; ++d) {
      uint8_t worst = 0;
      size_t sum = 0;
      for (const auto& b : best) {
        worst = std::max(worst, b[d]);
        sum += b[d] == kNone ? 0 : b[d];
      }
      if (worst > worst_limit) {
        bucket_of[d] = UINT32_MAX;
        continue;
      }
      if (title_named[d] < 0) title_named[d] = title_matches(static_cast<uint32_t>(d), query);
      const size_t context_only = title_named[d] ? 0 : 1;
      const size_t bucket =
          ((worst * 2 + context_only) * kSums + std::min(sum, kSums - 1)) * kLens + m_title_len[d];
      bucket_of[d] = static_cast<uint32_t>(bucket);
      ++counts[bucket];
      ++matched;
    }
    return matched;
  };

  const size_t wanted = offset + limit;
  size_t matched = classify(kPrefix);
  if (matched > wanted) {
    more = true;  // gram matches could only rank after this page
  } else {
    for (size_t i = 0; i < query.size(); ++i) match_grams(query[i], best[i]);
    matched = classify(kGram);
    more = matched > wanted;
  }
  if (offset >= matched) return page;

  std::vector<uint32_t> start(counts.size());
  uint32_t acc = 0;
  for (size_t b = 0; b < counts.size(); ++b) {
    start[b] = acc;
    acc += counts[b];
  }
  page.resize(std::min(limit, matched - offset));
  for (size_t d = 0; d < n; ++d) {
    if (bucket_of[d] == UINT32_MAX) continue;
    const uint32_t pos = start[bucket_of[d]]++;
    if (pos >= offset && pos < offset + page.size()) page[pos - offset] = static_cast<uint32_t>(d);
  }
  return page;
}

}  // namespace vorn_ui
