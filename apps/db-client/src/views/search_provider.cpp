/*
 * Implements the "Database" provider over the shared SearchState: every call takes the state's
 * lock before touching the catalog. Before the first refresh there is no catalog, so stats gives
 * nothing, no cursor counts as current, queries are answered by a fresh unpublished catalog of the
 * same name, and resolve looks only at the last published resources.
 */
#include "views/search_provider.h"

#include <algorithm>

namespace db_client {

std::string DatabaseSearchProvider::name() const { return std::string(SEARCH_PROVIDER_NAME); }

std::optional<vorn_ui::SearchStats> DatabaseSearchProvider::stats() const {
  std::lock_guard guard(m_state->lock);
  if (!m_state->catalog) return std::nullopt;
  return m_state->catalog->stats();
}

bool DatabaseSearchProvider::cursor_is_current(std::string_view cursor) const {
  std::lock_guard guard(m_state->lock);
  return m_state->catalog && m_state->catalog->cursor_is_current(cursor);
}

std::vector<vorn_ui::SearchResult> DatabaseSearchProvider::query(std::string_view text,
                                                                 size_t limit) {
  // Goes through query_page with no cursor, so the kMaxResults cap applies here too; a failed page
  // becomes an empty list.
  auto page = query_page(text, {}, limit);
  if (!page) return {};
  return std::move(page->results);
}

vorn_ui::Result<vorn_ui::SearchPage> DatabaseSearchProvider::query_page(std::string_view text,
                                                                        std::string_view cursor,
                                                                        size_t limit) {
  std::lock_guard guard(m_state->lock);
  // The cap applies whatever the palette asks for, before either catalog sees the limit.
  limit = std::min(limit, kMaxResults);
  if (!m_state->catalog)
    return vorn_ui::SearchCatalog(std::string(SEARCH_PROVIDER_NAME))
        .query_page(text, cursor, limit);
  return m_state->catalog->query_page(text, cursor, limit);
}

std::optional<vorn_actions::Resource> DatabaseSearchProvider::resolve(
    const vorn_actions::ActionAddress& address) {
  std::lock_guard guard(m_state->lock);
  auto r = m_state->find(address.resource_id);
  // A result resolves only when its resource still exists and still offers the named action;
  // either miss gives nothing.
  if (!r || !r->find_action(address.action_name)) return std::nullopt;
  return r;
}

}  // namespace db_client
