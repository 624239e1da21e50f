#pragma once
// The document store's own small result type. It mirrors the part of std::expected the
// callers use (bool test, value(), operator*, operator->, error()) but does not need
// <expected>, so the store also builds with clang 14 + libstdc++ 12 for the fuzz targets.
#include <string>
#include <utility>
#include <variant>

namespace vorn_ui::doc {

// A refusal of the store: a short English message.
struct Failure {
  std::string message;
};

inline Failure failure(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] DocResult {
 public:
  DocResult(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
  DocResult(Failure f) : m_v(std::in_place_index<1>, std::move(f)) {}

  bool has_value() const { return m_v.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(m_v); }
  const T& value() const& { return std::get<0>(m_v); }
  T&& value() && { return std::get<0>(std::move(m_v)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Only meaningful when !has_value().
  const std::string& error() const { return std::get<1>(m_v).message; }

 private:
  std::variant<T, Failure> m_v;
};

template <>
class [[nodiscard]] DocResult<void> {
 public:
  DocResult() = default;
  DocResult(Failure f) : m_failed(true), m_message(std::move(f.message)) {}

  bool has_value() const { return !m_failed; }
  explicit operator bool() const { return has_value(); }
  const std::string& error() const { return m_message; }

 private:
  bool m_failed = false;
  std::string m_message;
};

}  // namespace vorn_ui::doc
