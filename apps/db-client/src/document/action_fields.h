#pragma once
// How an action variant describes its fields once: each variant struct names itself (NAME) and
// lists its fields (fields()), and encoding, decoding and the decoder's field rules are all
// derived from that one list.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

namespace db_client {

// One field: its JSON key and the member that holds it.
template <class Variant, class Value>
struct ActionField {
  std::string_view name;
  Value Variant::*member;
};

template <class Variant, class Value>
constexpr ActionField<Variant, Value> field(std::string_view name, Value Variant::*member) {
  return {name, member};
}

// The member types a field may have; each has its own JSON rule.
template <class T>
concept ActionFieldValue = std::same_as<T, std::string> || std::same_as<T, uint32_t> ||
    std::same_as<T, uint64_t> || std::same_as<T, std::optional<std::string>>;

// A variant struct of an action vocabulary.
template <class V>
concept DescribedVariant = requires {
  { V::NAME } -> std::convertible_to<std::string_view>;
  V::fields();
};

// Calls `fn(field)` for every field of `V` in declaration order.
template <DescribedVariant V, class Fn>
constexpr void for_each_field(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, V::fields());
}

template <DescribedVariant V>
constexpr size_t field_count() {
  return std::tuple_size_v<decltype(V::fields())>;
}

// True when `T` is one of the alternatives of `Variant`.
template <class T, class Variant>
inline constexpr bool is_alternative_v = false;
template <class T, class... Ts>
inline constexpr bool is_alternative_v<T, std::variant<Ts...>> = (std::same_as<T, Ts> || ...);

// The NAME of the alternative a variant holds.
template <class... Ts>
std::string_view variant_name_of(const std::variant<Ts...>& value) {
  return std::visit([](const auto& v) { return std::string_view(std::decay_t<decltype(v)>::NAME); },
                    value);
}

}  // namespace db_client
