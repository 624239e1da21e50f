#pragma once
// Failures are values: a message text the user can read.
//
//   Result<size_t> write(...);          // the value, or the message
//   return fail("CSV export failed");   // from a function returning any Result
//   auto rows = DBC_TRY(read(...));     // the value, or return the failure to our caller
//
// DBC_TRY also takes any result-like value whose error() is the message text, such as the
// document store's results.
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace db_client {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

namespace result_detail {
// The value DBC_TRY yields: moved out of a result that holds one, nothing for a void result.
template <class R>
auto take_value(R& result) {
  if constexpr (requires { result.value(); }) {
    if constexpr (!std::is_void_v<decltype(result.value())>) return std::move(result.value());
  }
}
}  // namespace result_detail

}  // namespace db_client

// Evaluates `expr` once; on failure returns its message from the enclosing function (whose
// Result may hold another value type), otherwise yields the value.
#define DBC_TRY(expr)                                                            \
  ({                                                                             \
    auto&& dbc_try_result_ = (expr);                                             \
    if (!dbc_try_result_)                                                        \
      return ::db_client::fail(std::string(std::move(dbc_try_result_).error())); \
    ::db_client::result_detail::take_value(dbc_try_result_);                     \
  })
