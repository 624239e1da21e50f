#pragma once
// What the command palette asks of an application's search: a provider answers queries (usually
// from a SearchCatalog it fills) and resolves a chosen result's action address to the resource
// that offers the action. A root widget that has providers also implements SearchProviderSource.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_actions/action_address.h"
#include "vorn_actions/action_spec.h"
#include "vorn_ui/search.h"

namespace vorn_ui {

class SearchProvider {
 public:
  // Results per page are bounded whatever a caller asks.
  static constexpr size_t kMaxResults = 256;

  virtual ~SearchProvider() = default;
  virtual std::string name() const = 0;
  virtual std::optional<SearchStats> stats() const = 0;
  virtual bool cursor_is_current(std::string_view cursor) const = 0;
  // The first page for `text`.
  virtual std::vector<SearchResult> query(std::string_view text, size_t limit) = 0;
  std::vector<SearchResult> query(std::string_view text) { return query(text, kMaxResults); }
  virtual Result<SearchPage> query_page(std::string_view text, std::string_view cursor,
                                        size_t limit) = 0;
  // The resource that owns the addressed action, or nothing when it no longer exists.
  virtual std::optional<vorn_actions::Resource> resolve(
      const vorn_actions::ActionAddress& address) = 0;
};

class SearchProviderSource {
 public:
  virtual ~SearchProviderSource() = default;
  // Fresh provider objects, asked each time a search surface opens.
  virtual std::vector<std::unique_ptr<SearchProvider>> search_providers() = 0;
};

}  // namespace vorn_ui
