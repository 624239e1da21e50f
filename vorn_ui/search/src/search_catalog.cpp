/*
 * Implements SearchCatalog over immutable SearchIndex snapshots. Queries copy the current
 * shared_ptr under a shared lock and then work with no lock held. publish validates the documents,
 * builds the next index without holding the reader lock and swaps it in under the exclusive lock.
 * Paging keeps no state: each cursor records the generation, the next offset and a hash of the
 * normalised query, and query_page refuses any cursor whose generation or hash differs from the
 * snapshot it is querying.
 */
#include <charconv>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "search_index.h"
#include "vorn_ui/search.h"

namespace vorn_ui {
namespace {

// Folds each byte into a 64-bit value by xor, then multiply; only equality with a later hash is
// ever used.
uint64_t text_hash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Cursors are "<generation>:<offset>:<hash of the normalised query>", all decimal.
struct Cursor {
  uint64_t generation = 0;
  size_t offset = 0;
  uint64_t query = 0;
};

std::string format_cursor(const Cursor& c) {
  return std::to_string(c.generation) + ":" + std::to_string(c.offset) + ":" +
         std::to_string(c.query);
}

// Accepts exactly three decimal fields joined by single colons with nothing after, e.g. "4:20:123"
// gives generation 4, offset 20, query 123, while "4:20", "4:20:123:" or an out-of-range number
// gives nullopt.
std::optional<Cursor> parse_cursor(std::string_view text) {
  Cursor c;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  auto field = [&](auto& value, bool last) {
    auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p) return false;
    p = next;
    if (last) return p == end;
    if (p == end || *p != ':') return false;
    ++p;
    return true;
  };
  if (!field(c.generation, false) || !field(c.offset, false) || !field(c.query, true)) {
    return std::nullopt;
  }
  return c;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

vorn_actions::ActionResult<vorn_actions::ActionAddress> SearchResult::action_address() const {
  // The literal is split because, written as one, the \x01 escape would absorb the hex digit 'a'
  // of "action".
  if (!command.starts_with("\x01"
                           "action\x1f")) {
    return vorn_actions::action_error("not_an_action",
                                      "the search command does not name an action");
  }
  // 8 skips the prefix: one control byte, six letters, one separator.
  return vorn_actions::ActionAddress::decode(std::string_view(command).substr(8));
}

SearchCatalog::SearchCatalog(std::string name, uint64_t generation)
    : m_name(std::move(name)),
      m_index(std::make_shared<SearchIndex>(generation, std::vector<SearchDocument>{})) {}

SearchCatalog::~SearchCatalog() = default;

std::shared_ptr<const SearchIndex> SearchCatalog::snapshot() const {
  std::shared_lock lock(m_lock);
  return m_index;
}

uint64_t SearchCatalog::generation() const { return snapshot()->generation(); }

Result<void> SearchCatalog::publish(std::vector<SearchDocument> documents) {
  // Views into the documents' ids stay valid because the vector is not moved until validation has
  // finished.
  std::unordered_set<std::string_view> ids;
  ids.reserve(documents.size());
  // Checks run in document order and return the first failure, before any lock is taken or any
  // state changes.
  for (size_t i = 0; i < documents.size(); ++i) {
    const SearchDocument& d = documents[i];
    if (d.id.empty()) {
      return fail("search document " + std::to_string(i) + " has an empty identifier");
    }
    auto address = d.result.action_address();
    if (!address) {
      return fail("search document " + quoted(d.id) +
                  " has no action command: " + address.error().message);
    }
    // E.g. document "t1" carrying a command for "t2" is refused.
    if (address->resource_id != d.id) {
      return fail("search document " + quoted(d.id) + " has a command for " +
                  quoted(address->resource_id));
    }
    if (!ids.insert(d.id).second) {
      return fail("search document identifier " + quoted(d.id) + " is used twice");
    }
  }

  // The index is built outside the lock queries take.
  std::lock_guard serial(m_publishing);
  // Read under m_publishing, so no other publish can advance the generation between this read and
  // the swap.
  const uint64_t current = generation();
  // Stops at the top value instead of wrapping to 0, where old cursors could match again.
  if (current == std::numeric_limits<uint64_t>::max()) {
    return fail("the search catalog " + quoted(m_name) +
                " cannot advance its generation any further");
  }
  std::shared_ptr<const SearchIndex> next =
      std::make_shared<const SearchIndex>(current + 1, std::move(documents));
  {
    std::unique_lock lock(m_lock);
    m_index.swap(next);
  }
  // `next` now holds the old index: it is freed here, after queries can go on.
  return {};
}

Result<SearchPage> SearchCatalog::query_page(std::string_view text, std::string_view cursor,
                                             size_t limit) const {
  // One snapshot serves the whole call, so a publish during the query cannot mix generations.
  const auto index = snapshot();
  const std::string normalized = normalize_search_text(text);
  const uint64_t query = text_hash(normalized);
  size_t offset = 0;
  if (!cursor.empty()) {
    auto c = parse_cursor(cursor);
    if (!c) return fail("malformed search cursor");
    if (c->generation != index->generation()) {
      return fail("the search cursor belongs to an earlier publication");
    }
    if (c->query != query) return fail("the search cursor belongs to another query");
    offset = c->offset;
  }
  SearchPage page;
  // A limit of 0 returns an empty page with no cursor, even when results exist.
  if (limit == 0) return page;
  // Keeps offset + limit in range; e.g. with 3 documents a limit of 10 becomes 3.
  limit = std::min(limit, index->document_count());
  bool more = false;
  for (uint32_t doc : index->rank(normalized, offset, limit, more)) {
    page.results.push_back(index->result(doc));
  }
  // The next page starts right after this one, e.g. offset 0 and limit 20 give a cursor at offset
  // 20.
  if (more) page.next_cursor = format_cursor({index->generation(), offset + limit, query});
  return page;
}

bool SearchCatalog::cursor_is_current(std::string_view cursor) const {
  auto c = parse_cursor(cursor);
  // Compares the generation only; the offset and query hash are not checked.
  return c && c->generation == generation();
}

SearchStats SearchCatalog::stats() const {
  const auto index = snapshot();
  return SearchStats{m_name, index->generation(), index->document_count(), index->token_count(),
                     index->gram_count()};
}

}  // namespace vorn_ui
