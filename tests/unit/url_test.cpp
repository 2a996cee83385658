/*
 * Pins down Url::parse. It lowercases the scheme and host, drops default ports, resolves dot
 * segments, decodes percent escapes (even %2F, so /%2F%2F becomes ///) and gives a host-bearing
 * URL a root path. The tests also check that the accessors return views into the single normalised
 * text, that absent parts differ from empty ones, and which error kind each refused input reports.
 * Every accepted text must round-trip: its normalised text parses back to an equal Url, and a text
 * whose normalised form would read as different parts is refused.
 */
#include "platform/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::platform {
namespace {

TEST(Url, NormalisedText) {
  struct Case {
    std::string_view input;
    std::string_view text;
  };
  const Case cases[] = {
      {"https://dashboard.orvelleretail.example/", "https://dashboard.orvelleretail.example/"},
      {"HTTPS://Ex.COM:443/a/./b/../c?q#f", "https://ex.com/a/c?q#f"},
      {"https://host", "https://host/"},
      {"http://host:80", "http://host/"},
      {"http://host:8080/x", "http://host:8080/x"},
      {"https://host:/x", "https://host/x"},
      {"https://host/%7e%41", "https://host/~A"},
      {"mailto:a@b", "mailto:a@b"},
      {"myapp://Local/Page", "myapp://local/Page"},
      {"http://127.0.0.1:41234/", "http://127.0.0.1:41234/"},
      {"trevane://localhost/index.html", "trevane://localhost/index.html"},
      {"x:/.//a", "x:/.//a"},
      {"x:a/../..//b", "x:..//b"},
      {"http://h/%2F%2F", "http://h///"},
      {"x://@/", "x://@/"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->text(), c.text) << c.input;
    // Parsing the output again must give an equal Url, so normalising a second time changes
    // nothing.
    EXPECT_EQ(Url::parse(url->text()), url) << c.input;
  }
}

// The normalised text is what callers hand on: where it would read as other parts than the ones parsed,
// or where the parser's parts are not the ones the text names, the text is refused.
TEST(Url, TextsWhosePartsDoNotReadBackAreRefused) {
  // These include percent escapes in a port or around a host, which are refused rather than
  // decoded into port digits or brackets. The last case is refused because /a/..//b would collapse
  // to //b, which re-parses as a host.
  const std::string_view cases[] = {
      "http://example.com:evil.com/",  // was "http://example.comevil.com/" with host "example.com"
      "http://h:80x/",                 // was "http://hx/" with host "h"
      "http://h:-1/",
      "http://h:%38%30/",
      "http://h:8a/",                  // was port 8 with path "a/"
      "http://a@b@c/",                 // was host "b" with path "@c/"
      "http://%5B::1%5D/",
      "r:/%2Fx@h/",                    // was "r://x@h/", whose re-parse has a host
      "x:%2F%2Fa",
      "x:/%2F",
      "x:/a/..//b",
  };
  for (std::string_view text : cases) {
    auto url = Url::parse(text);
    if (url) {
      ADD_FAILURE() << text << " gave " << url->text();
      continue;
    }
    // Every refusal here reports InvalidSyntax, including the port and percent cases that would
    // otherwise fall under a more specific kind.
    EXPECT_EQ(url.error().kind, UrlErrorKind::InvalidSyntax) << text;
  }
}

// 8443 is not the https default, so it is kept, and the host is lowercased. The password, query
// and fragment come back without their : ? # delimiters.
TEST(Url, PartsAreFoundInTheNormalisedText) {
  auto url = Url::parse("https://user:pw@Host.example:8443/p/q?x=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), std::optional<std::string_view>{"pw"});
  EXPECT_EQ(url->host(), std::optional<std::string_view>{"host.example"});
  EXPECT_EQ(url->port(), std::optional<std::uint16_t>{8443});
  EXPECT_EQ(url->path(), "/p/q");
  EXPECT_EQ(url->query(), std::optional<std::string_view>{"x=1"});
  EXPECT_EQ(url->fragment(), std::optional<std::string_view>{"frag"});
  // The parts are views into the kept text, not copies.
  EXPECT_EQ(url->host()->data(), url->text().data() + std::string_view{"https://user:pw@"}.size());
}

// Absent parts are nullopt while present but empty ones are an empty view. A mailto URL has no
// host and its whole opaque rest is the path, whereas ?# gives an empty query and an empty
// fragment. username is a plain string_view, so with no user it is empty rather than absent. An
// IPv6 host keeps its brackets, and the port after them is still read.
TEST(Url, AbsentPartsStayApartFromEmptyOnes) {
  auto mail = Url::parse("mailto:a@b");
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->host(), std::nullopt);
  EXPECT_EQ(mail->username(), "");
  EXPECT_EQ(mail->password(), std::nullopt);
  EXPECT_EQ(mail->path(), "a@b");
  EXPECT_EQ(mail->query(), std::nullopt);

  auto empty_query = Url::parse("https://h/?#");
  ASSERT_TRUE(empty_query.has_value());
  EXPECT_EQ(empty_query->query(), std::optional<std::string_view>{""});
  EXPECT_EQ(empty_query->fragment(), std::optional<std::string_view>{""});
  EXPECT_EQ(empty_query->path(), "/");
  EXPECT_EQ(empty_query->port(), std::nullopt);

  auto ipv6 = Url::parse("http://[::1]:8080/x");
  ASSERT_TRUE(ipv6.has_value());
  EXPECT_EQ(ipv6->host(), std::optional<std::string_view>{"[::1]"});
  EXPECT_EQ(ipv6->port(), std::optional<std::uint16_t>{8080});
  EXPECT_EQ(ipv6->path(), "/x");
}

// Text with no scheme, or whose would-be scheme starts with a digit, is read as relative and,
// having no base, fails with RelativeWithoutBase. A drive-letter path with backslashes fails with
// InvalidSyntax instead. https with no host, written either as :/// or without //, fails with
// EmptyHost.
TEST(Url, RefusedTextsNameTheirErrorKind) {
  struct Case {
    std::string_view input;
    UrlErrorKind kind;
    std::string_view debug;
  };
  const Case cases[] = {
      {"dashboard.orvelleretail.example/", UrlErrorKind::RelativeWithoutBase, "RelativeWithoutBase"},
      {"", UrlErrorKind::RelativeWithoutBase, "RelativeWithoutBase"},
      {"index.html", UrlErrorKind::RelativeWithoutBase, "RelativeWithoutBase"},
      {"1x:y", UrlErrorKind::RelativeWithoutBase, "RelativeWithoutBase"},
      {"https://a b/", UrlErrorKind::InvalidSyntax, "InvalidSyntax"},
      {"C:\\dist\\index.html", UrlErrorKind::InvalidSyntax, "InvalidSyntax"},
      {"https://h/%zz", UrlErrorKind::InvalidPercentEncoding, "InvalidPercentEncoding"},
      {"https://h/%4", UrlErrorKind::InvalidPercentEncoding, "InvalidPercentEncoding"},
      {"https://h:65536/", UrlErrorKind::InvalidPort, "InvalidPort"},
      {"https:///x", UrlErrorKind::EmptyHost, "EmptyHost"},
      {"https:host", UrlErrorKind::EmptyHost, "EmptyHost"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input;
    EXPECT_EQ(url.error().kind, c.kind) << c.input;
    // debug_string gives just the kind's name, without the input text.
    EXPECT_EQ(debug_string(url.error()), c.debug) << c.input;
  }
}

// 65535 is the largest value a uint16_t port can hold, one below the refused 65536.
TEST(Url, HighestPortIsKept) {
  auto url = Url::parse("https://h:65535/");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->port(), std::optional<std::uint16_t>{65535});
}

}  // namespace
}  // namespace orvelle::platform
