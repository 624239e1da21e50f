#pragma once
// Failures are values, in one shape for every framework layer: the value or a message a person
// can read. The document store is the lowest layer, so the shape lives here and every part
// above it (actions, search, widgets, the Qt back end) uses the same one.
//
//   Result<Store> open(...);             // the value, or the message
//   return fail("no document folder");   // from a function returning any Result
//   auto dir = VORN_TRY(default_dir());  // the value, or return the failure to our caller
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace vorn_ui {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

namespace result_detail {
// What VORN_TRY yields: the value moved out of a result that holds one, nothing for a void one.
template <class R>
auto take_value(R& result) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
    return std::move(*result);
}
}  // namespace result_detail

}  // namespace vorn_ui

// Evaluates `expr` (any std::expected) once. On failure returns its error from the enclosing
// function, whose result may hold another value type; otherwise yields the value.
#define VORN_TRY(expr)                                                                  \
  ({                                                                                    \
    auto&& vorn_try_result_ = (expr);                                                   \
    if (!vorn_try_result_) return std::unexpected(std::move(vorn_try_result_).error()); \
    ::vorn_ui::result_detail::take_value(vorn_try_result_);                             \
  })
