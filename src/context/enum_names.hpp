#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace orvelle::context {

// Names of an enumeration whose values run from 0 in declared order, held as one table per enumeration.
template <class E, std::size_t N>
struct EnumNames {
  std::array<std::string_view, N> names;

  constexpr std::string_view operator()(E value) const noexcept {
    const auto index = static_cast<std::size_t>(std::to_underlying(value));
    return index < N ? names[index] : std::string_view{};
  }
  // The value whose name is exactly `text`.
  constexpr std::optional<E> find(std::string_view text) const noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
  }
};

template <class E, class... Names>
constexpr EnumNames<E, sizeof...(Names)> enum_names(Names... names) {
  return {{std::string_view{names}...}};
}

}  // namespace orvelle::context
