#pragma once
// The "Database" search provider: answers the palette from the catalog the search refresh fills
// and resolves a chosen result's address to the resource that offers the action.
#include <memory>

#include "views/search_refresh.h"
#include "vorn_ui/search_provider.h"

namespace db_client {

class DatabaseSearchProvider final : public vorn_ui::SearchProvider {
 public:
  explicit DatabaseSearchProvider(std::shared_ptr<SearchState> state) : m_state(std::move(state)) {}

  std::string name() const override;
  std::optional<vorn_ui::SearchStats> stats() const override;
  bool cursor_is_current(std::string_view cursor) const override;
  using vorn_ui::SearchProvider::query;
  std::vector<vorn_ui::SearchResult> query(std::string_view text, size_t limit) override;
  vorn_ui::Result<vorn_ui::SearchPage> query_page(std::string_view text, std::string_view cursor,
                                                  size_t limit) override;
  std::optional<vorn_actions::Resource> resolve(
      const vorn_actions::ActionAddress& address) override;

 private:
  std::shared_ptr<SearchState> m_state;
};

}  // namespace db_client
