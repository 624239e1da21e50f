#pragma once
// Failures are values: a message text the user can read.
#include <expected>
#include <string>

namespace db_client {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace db_client
