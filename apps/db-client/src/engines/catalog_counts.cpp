#include "engines/catalog_counts.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace db_client {

CatalogStop::CatalogStop() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CatalogStop::~CatalogStop() {
  if (m_fd >= 0) close(m_fd);
}

void CatalogStop::request() noexcept {
  m_requested.store(true, std::memory_order_release);
  if (m_fd < 0) return;
  const uint64_t one = 1;
  // Only readability matters; a full counter is as readable as any other.
  [[maybe_unused]] auto written = write(m_fd, &one, sizeof one);
}

std::chrono::milliseconds CountClock::limit_of(std::chrono::milliseconds wanted) const {
  return std::max(kLeast, std::min(remaining(), wanted));
}

}  // namespace db_client
