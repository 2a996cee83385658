#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace orvelle::platform {
namespace detail {

template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::array<char, (Parts.size() + ...)> chars = [] {
    std::array<char, (Parts.size() + ...)> out{};
    std::size_t at = 0;
    ((std::ranges::copy(Parts, out.begin() + static_cast<std::ptrdiff_t>(at)), at += Parts.size()), ...);
    return out;
  }();
};

}  // namespace detail

// The parts one after the other, as a text that lives as long as the program: a name made of other names
// without writing any of them twice.
template <const std::string_view&... Parts>
inline constexpr std::string_view joined_text{detail::Joined<Parts...>::chars.data(),
                                              detail::Joined<Parts...>::chars.size()};

}  // namespace orvelle::platform
