#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvelle::platform {

// Why a text is not an absolute address.
enum class UrlErrorKind {
  RelativeWithoutBase,     // no scheme, and there is no base address to resolve against
  InvalidSyntax,           // a character or part that the address grammar does not allow
  InvalidPercentEncoding,  // a '%' not followed by two hexadecimal digits
  InvalidPort,             // a port beyond 65535
  EmptyHost,               // an http or https address without a host
};

struct UrlError {
  UrlErrorKind kind;
  friend bool operator==(const UrlError&, const UrlError&) = default;
};

std::string_view name(UrlErrorKind kind) noexcept;
// The debug form is the name of the kind.
std::string debug_string(const UrlError& error);

// An absolute address in normalised form, with the positions of its parts in that text.
// Normalising lower-cases scheme and host, settles percent-encoding, removes dot segments, and for http
// and https drops the default port and gives an empty path the root "/".
class Url {
 public:
  // Parses without a base address. A text whose normalised form does not parse back to the same parts
  // is refused as InvalidSyntax.
  static std::expected<Url, UrlError> parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }
  std::string_view scheme() const noexcept { return part(0, scheme_end_); }
  // Empty when the address has no user; never absent, as an address always has a place for it.
  std::string_view username() const noexcept;
  std::optional<std::string_view> password() const noexcept;
  // Absent when the address has no authority ("mailto:x"); an authority may hold an empty host ("x://").
  std::optional<std::string_view> host() const noexcept;
  std::optional<std::uint16_t> port() const noexcept { return port_; }
  std::string_view path() const noexcept;
  // Without the leading '?' or '#'.
  std::optional<std::string_view> query() const noexcept;
  std::optional<std::string_view> fragment() const noexcept;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  // Offsets into text_ (scheme_end_ is that of the ':' after the scheme): the bounds of user, password and
  // host, the start of the path, and the '?' and '#' when present.
  struct Positions {
    std::uint32_t user_start = 0;
    std::uint32_t user_end = 0;
    std::optional<std::uint32_t> password_start;  // just after the ':'
    std::uint32_t password_end = 0;
    std::optional<std::uint32_t> host_start;
    std::uint32_t host_end = 0;
    std::uint32_t path_start = 0;
    std::optional<std::uint32_t> query_start;
    std::optional<std::uint32_t> fragment_start;
    friend bool operator==(const Positions&, const Positions&) = default;
  };

  static std::expected<Url, UrlError> parse_and_normalise(std::string_view text);

  Url(std::string text, std::uint32_t scheme_end, Positions positions, std::optional<std::uint16_t> port)
      : text_(std::move(text)), scheme_end_(scheme_end), positions_(positions), port_(port) {}
  std::string_view part(std::uint32_t from, std::uint32_t to) const noexcept {
    return std::string_view{text_}.substr(from, to - from);
  }
  std::uint32_t path_end() const noexcept;

  std::string text_;
  std::uint32_t scheme_end_;
  Positions positions_;
  std::optional<std::uint16_t> port_;
};

}  // namespace orvelle::platform
