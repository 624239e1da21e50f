/*
 * Builds a fingerprint of everything the search catalog summarises and republishes only when it
 * changes. refresh_search reads the last fingerprint's size under the lock and builds the new text
 * outside it. Under the lock again it stops on a match, or creates the catalog on first use.
 * Publishing runs unlocked on a copy of the catalog pointer. A third locked step stores the
 * published set, the fingerprint and the error.
 */
#include "views/search_refresh.h"

#include <charconv>
#include <utility>

#include "core/model.h"

namespace db_client {

namespace {

// Appends "<byte length>:<piece>", so no piece can run into the next.
class Pieces {
 public:
  explicit Pieces(std::string& out) : m_out(out) {}
  template <class... Parts>
  void add(const Parts&... parts) {
    // The fold sums the byte lengths of all parts, so one add writes a single prefix for their
    // concatenation: add("relation:", "t", ":View") writes "15:relation:t:View".
    size_t length = (std::string_view(parts).size() + ...);
    // 24 bytes hold any decimal size_t (at most 20 digits), so to_chars cannot run out of room.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, length);
    m_out.append(digits, end);
    m_out += ':';
    (m_out.append(std::string_view(parts)), ...);
  }

 private:
  std::string& m_out;
};

std::string_view flag(bool on) { return on ? "true" : "false"; }

void add_catalog(Pieces& p, const Catalog& catalog) {
  for (const CatalogSchema& s : catalog) {
    p.add(s.name);
    for (const CatalogTable& t : s.tables) {
      // The kind is part of the piece, so a table turning into a view of the same name still
      // changes the fingerprint.
      p.add("relation:", t.name, t.is_view ? ":View" : ":Table");
      for (const ColumnInfo& c : t.columns) p.add("column:", c.name, ":", c.data_type);
    }
  }
}

}  // namespace

std::string surface_fingerprint(const SurfaceInputs& in, std::string_view doc_heads,
                                size_t expected_size) {
  const Session& s = in.session;
  std::string out;
  out.reserve(expected_size + 64);
  Pieces p(out);
  p.add("heads:", doc_heads);
  const ConnectionProfile* active = s.active_profile();
  p.add("active:", active ? active->id.to_string() : std::string("none"),
        ":connected:", flag(s.connected));
  for (const ConnectionProfile& c : s.connections)
    p.add("connection:", c.id.to_string(), ":", c.name, ":", target_text(c), ":",
          flag(c.connected));
  add_catalog(p, s.catalog);
  for (const SavedQuery& q : in.saved_queries) p.add("saved-query:", q.id.to_string(), ":", q.name);
  if (s.query_result)
    p.add("query-result:", std::to_string(s.query_generation), ":",
          result_summary(*s.query_result));
  for (const HistoryEntry& h : s.history)
    p.add("history:", h.connection_id.to_string(), ":", std::to_string(h.generation), ":",
          h.summary);
  p.add("connection-mutations:", flag(in.connection_changes_allowed));
  return out;
}

std::optional<std::string> refresh_search(SearchState& state, const SurfaceInputs& in,
                                          std::string_view doc_heads) {
  size_t last_size = 0;
  {
    std::lock_guard guard(state.lock);
    last_size = state.fingerprint.size();
  }
  // Built outside the lock because it walks the whole session; the last size only sizes the
  // buffer.
  std::string fingerprint = surface_fingerprint(in, doc_heads, last_size);
  std::shared_ptr<vorn_ui::SearchCatalog> catalog;
  {
    std::lock_guard guard(state.lock);
    // An unchanged fingerprint with a catalog already present means nothing to publish; any stored
    // error is left as it was.
    if (state.catalog && state.fingerprint == fingerprint) return std::nullopt;
    if (!state.catalog)
      state.catalog = std::make_shared<vorn_ui::SearchCatalog>(std::string(SEARCH_PROVIDER_NAME));
    // Holding its own shared pointer keeps the catalog alive while publish runs without the lock.
    catalog = state.catalog;
  }
  Published published = build_published(in);
  auto done = catalog->publish(std::move(published.documents));
  published.documents.clear();  // the catalog took them
  Published old;                // freed after the lock is released
  std::lock_guard guard(state.lock);
  // On failure neither the published set nor the fingerprint is replaced, so the next call's
  // fingerprint differs again and republishes.
  if (!done) {
    std::string text = std::string(REFRESH_FAILED) + done.error();
    state.error = text;
    return text;
  }
  // The previous set moves into old, which is destroyed after guard because it was declared first.
  old = std::exchange(state.published, std::move(published));
  state.fingerprint = std::move(fingerprint);
  state.error.reset();
  return std::nullopt;
}

}  // namespace db_client
