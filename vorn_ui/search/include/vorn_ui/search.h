#pragma once
// The command-search catalog: a named, replaceable full-text index of documents, each of which
// carries what the palette shows and the command it runs. Plain C++ (no Qt), safe to query from
// any thread while another thread publishes.
//
// Matching works on normalised text (lower case, Latin accents removed, white space collapsed)
// split into tokens at anything that is not a letter or digit. A query token matches a document
// token as a whole token, as a prefix of one, or through character grams: as an inner substring
// (three characters or more) or, for five characters or more, with one character typed wrong,
// missing, extra or swapped. Every query token must match. Results rank whole-token and prefix
// matches before gram matches, then shorter titles first, then publication order.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_actions/action_address.h"
#include "vorn_actions/action_error.h"
#include "vorn_ui/result.h"

namespace vorn_ui {

struct SearchResult {
  std::string title;
  std::string section;
  std::optional<std::string> detail;
  // What choosing the result does; action commands are U+0001 "action" U+001F <address>.
  std::string command;

  // The address the command names; an error when it is not an action command.
  vorn_actions::ActionResult<vorn_actions::ActionAddress> action_address() const;

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct SearchDocument {
  std::string id;           // unique within one publication
  std::string search_text;  // what typing is matched against (normalised by the catalog)
  SearchResult result;
};

struct SearchStats {
  std::string name;
  uint64_t generation = 0;  // advances by one with every successful publication
  size_t documents = 0;
  size_t tokens = 0;  // distinct tokens
  size_t grams = 0;   // distinct character grams

  friend bool operator==(const SearchStats&, const SearchStats&) = default;
};

struct SearchPage {
  std::vector<SearchResult> results;
  // Pass back to query_page for the next page; absent on the last page.
  std::optional<std::string> next_cursor;
};

// Lower case, Latin accents and ligatures folded to plain letters ("Ærø" -> "aero"), every run of
// white space one space, no space at either end. Invalid UTF-8 bytes become U+FFFD.
std::string normalize_search_text(std::string_view text);
// Distinct tokens of a normalised text in order of first appearance.
std::vector<std::string> index_tokens(std::string_view normalized);
// Distinct two-character grams (in code points) inside the tokens of a normalised text, in order
// of first appearance. One-character tokens have none.
std::vector<std::string> index_grams(std::string_view normalized);

class SearchIndex;  // one immutable publication

class SearchCatalog {
 public:
  // `generation` is where counting starts (the catalog's generation before its first publication).
  explicit SearchCatalog(std::string name, uint64_t generation = 0);
  ~SearchCatalog();
  SearchCatalog(const SearchCatalog&) = delete;
  SearchCatalog& operator=(const SearchCatalog&) = delete;

  const std::string& name() const { return m_name; }

  // Validates every document (non-empty identifier, unique identifiers, a command that decodes to
  // an address on the document's own identifier) and replaces the whole index in one step. On
  // failure nothing changes.
  Result<void> publish(std::vector<SearchDocument> documents);

  // One page of results for `text`, starting at `cursor` (empty: the first page). A cursor from an
  // older publication or from another text is refused.
  Result<SearchPage> query_page(std::string_view text, std::string_view cursor, size_t limit) const;
  // True while `cursor` still pages the current publication.
  bool cursor_is_current(std::string_view cursor) const;
  SearchStats stats() const;
  uint64_t generation() const;

 private:
  std::shared_ptr<const SearchIndex> snapshot() const;

  std::string m_name;
  std::mutex m_publishing;           // one publication at a time, so generations advance by one
  mutable std::shared_mutex m_lock;  // guards m_index; held for writing only to swap it
  std::shared_ptr<const SearchIndex> m_index;
};

}  // namespace vorn_ui
