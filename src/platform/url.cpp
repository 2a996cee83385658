/*
 * Validates and normalises absolute URLs with Boost.URL, then keeps the normalised text with the
 * byte offset of each part. The accessors return slices of that text without parsing it again.
 * parse_and_normalise does the pre-checks, parsing, normalisation, port and host handling and
 * offset computation. parse runs it twice so that the stored text reads back to the same result,
 * and each accessor finds a part's end at the start of the next part present.
 */
#include "platform/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <charconv>
#include <limits>

namespace orvelle::platform {
namespace {

bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A scheme is a letter followed by letters, digits, '+', '-' or '.', ended by ':'.
bool has_scheme(std::string_view text) noexcept {
  // False when no ':' follows, or when a byte not allowed in a scheme comes before it: "1http:"
  // and "ht tp:" fail, while "a:" passes.
  if (text.empty() || !is_alpha(text.front())) return false;
  for (char c : text.substr(1)) {
    if (c == ':') return true;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool percent_signs_well_formed(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A '%' needs two hex digits after it, so "%4" and "%zz" fail; the index then skips them, so
    // "%25" is not read as a new '%'.
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  // Only http and https have a default port; other schemes keep any port and need no host.
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::string_view name(UrlErrorKind kind) noexcept {
  switch (kind) {
    case UrlErrorKind::RelativeWithoutBase: return "RelativeWithoutBase";
    case UrlErrorKind::InvalidSyntax: return "InvalidSyntax";
    case UrlErrorKind::InvalidPercentEncoding: return "InvalidPercentEncoding";
    case UrlErrorKind::InvalidPort: return "InvalidPort";
    case UrlErrorKind::EmptyHost: return "EmptyHost";
  }
  return "UnknownUrlError";
}

std::string debug_string(const UrlError& error) { return std::string{name(error.kind)}; }

std::expected<Url, UrlError> Url::parse(std::string_view text) {
  auto url = parse_and_normalise(text);
  if (!url) return url;
  // Normalising can write a text that reads as another address than its parts: "r:/%2Fx@h/" decodes to
  // "r://x@h/", which has an authority. The text is what callers hand on, so it must read back to itself.
  auto again = parse_and_normalise(url->text());
  // Any failure of the second pass, or a result that differs, is reported as InvalidSyntax,
  // whatever kind the second pass gave.
  if (!again || *again != *url) return std::unexpected(UrlError{UrlErrorKind::InvalidSyntax});
  return url;
}

std::expected<Url, UrlError> Url::parse_and_normalise(std::string_view text) {
  const auto fail = [](UrlErrorKind kind) { return std::unexpected(UrlError{kind}); };
  // Checked before Boost parses, so a relative reference gets its own kind rather than a syntax
  // error.
  if (!has_scheme(text)) return fail(UrlErrorKind::RelativeWithoutBase);
  if (!percent_signs_well_formed(text)) return fail(UrlErrorKind::InvalidPercentEncoding);
  // Offsets are held as 32-bit values, so longer texts are refused before any offset is computed.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return fail(UrlErrorKind::InvalidSyntax);
  auto parsed = boost::urls::parse_uri(boost::urls::string_view{text.data(), text.size()});
  if (!parsed) return fail(UrlErrorKind::InvalidSyntax);
  // After an authority the path is empty or starts with '/'. Boost 1.81 reads on into the path where a
  // port's digits or the host end ("http://h:8a/", "http://a@b@c/"), which would give a port or host that
  // no browser reads in that text.
  if (parsed->has_authority() && !parsed->encoded_path().empty() && !parsed->encoded_path().starts_with('/'))
    return fail(UrlErrorKind::InvalidSyntax);

  boost::urls::url url{*parsed};
  url.normalize();
  const std::string_view scheme{url.scheme().data(), url.scheme().size()};
  const std::optional<std::uint16_t> special_port = default_port(scheme);

  std::optional<std::uint16_t> port;
  if (url.has_port()) {
    const auto digits = url.port();
    unsigned value = 0;
    if (digits.empty()) {
      url.remove_port();
    } else if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{} ||
               value > std::numeric_limits<std::uint16_t>::max()) {
      return fail(UrlErrorKind::InvalidPort);
    } else if (special_port == value) {
      url.remove_port();
    } else {
      port = static_cast<std::uint16_t>(value);
    }
  }
  if (special_port) {
    // A special scheme needs a host: "http:foo" has no authority and fails with EmptyHost.
    if (!url.has_authority() || url.encoded_host().empty()) return fail(UrlErrorKind::EmptyHost);
    // An empty path becomes the root "/"; Boost 1.81 writes "/./" for set_encoded_path("/") on an empty path.
    if (url.encoded_path().empty()) url.set_path_absolute(true);
  }

  // Walk the normalised text part by part; each part's size comes from the parser.
  Positions at;
  std::uint32_t pos = static_cast<std::uint32_t>(scheme.size());
  const std::uint32_t scheme_end = pos++;
  const auto advance = [&pos](std::size_t n) { pos += static_cast<std::uint32_t>(n); };
  if (url.has_authority()) {
    // Skips "//". The user part starts there even without userinfo, so the username is then empty.
    advance(2);
    at.user_start = pos;
    if (url.has_userinfo()) {
      advance(url.encoded_user().size());
      at.user_end = pos;
      if (url.has_password()) {
        // Skips the ':' between user and password.
        advance(1);
        at.password_start = pos;
        advance(url.encoded_password().size());
        at.password_end = pos;
      }
      // Skips the '@' that ends the userinfo.
      advance(1);
    } else {
      at.user_end = pos;
    }
    at.host_start = pos;
    advance(url.encoded_host().size());
    at.host_end = pos;
    // The port's ':' and digits are skipped without an offset, since its value is held separately.
    if (url.has_port()) advance(1 + url.port().size());
  } else {
    at.user_start = at.user_end = pos;
  }
  at.path_start = pos;
  advance(url.encoded_path().size());
  if (url.has_query()) {
    at.query_start = pos;
    // query_start points at the '?' and fragment_start at the '#'; query() and fragment() skip
    // that one byte.
    advance(1 + url.encoded_query().size());
  }
  if (url.has_fragment()) at.fragment_start = pos;

  return Url{std::string{url.buffer().data(), url.buffer().size()}, scheme_end, at, port};
}

// Without an authority both offsets equal the path start, so the username is empty rather than
// absent.
std::string_view Url::username() const noexcept { return part(positions_.user_start, positions_.user_end); }

std::optional<std::string_view> Url::password() const noexcept {
  if (!positions_.password_start) return std::nullopt;
  return part(*positions_.password_start, positions_.password_end);
}

std::optional<std::string_view> Url::host() const noexcept {
  if (!positions_.host_start) return std::nullopt;
  return part(*positions_.host_start, positions_.host_end);
}

std::uint32_t Url::path_end() const noexcept {
  // The path ends at the '?' or '#' of the next part present, or else at the end of the text.
  if (positions_.query_start) return *positions_.query_start;
  if (positions_.fragment_start) return *positions_.fragment_start;
  return static_cast<std::uint32_t>(text_.size());
}

std::string_view Url::path() const noexcept { return part(positions_.path_start, path_end()); }

std::optional<std::string_view> Url::query() const noexcept {
  if (!positions_.query_start) return std::nullopt;
  const std::uint32_t end = positions_.fragment_start.value_or(static_cast<std::uint32_t>(text_.size()));
  return part(*positions_.query_start + 1, end);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (!positions_.fragment_start) return std::nullopt;
  return part(*positions_.fragment_start + 1, static_cast<std::uint32_t>(text_.size()));
}

}  // namespace orvelle::platform
