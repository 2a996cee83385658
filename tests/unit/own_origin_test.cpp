/*
 * Tests how the shell answers requests for the application's own origin. request_path turns an
 * address into a percent-decoded path, asset_key normalises that into a table key, candidate_keys
 * lists the four keys to try, media_type picks a content type from bytes or extension, and
 * page_policy builds a Content-Security-Policy. answer_own_origin chains these into a status,
 * media type, body and header list, and RecordingAssets logs the keys it looks up to expose the
 * fallback order. Cases run against the production table, a several-file test site and an empty
 * table that forces the 500 answer.
 */
#include "shell/core/origin/own_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "assets/production_assets.hpp"
#include "test_site.hpp"

namespace orvelle::shell {
namespace {

// Addresses outside this scheme and host, including a host that merely starts with localhost,
// resolve to the root index.
constexpr std::string_view kOrigin = "orvelle://localhost";

using Keys = std::vector<std::string>;

// The table's own access, recording the keys that the origin asks for.
class RecordingAssets final : public assets::AssetAccess {
 public:
  // Forwards every call to an EmbeddedAssets over the same table; only lookup records.
  explicit RecordingAssets(assets::AssetTable table) : inner_(table) {}
  void start_hook(shell::RunningApp& app) override { inner_.start_hook(app); }
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    // Records before forwarding, so misses are logged as well as the hit.
    asked.emplace_back(key);
    return inner_.lookup(key);
  }
  std::span<const assets::AssetEntry> all_entries() const override { return inner_.all_entries(); }
  std::vector<assets::PolicyHash> policy_hashes(std::string_view key) const override {
    return inner_.policy_hashes(key);
  }

  // mutable because the const lookup must append to it.
  mutable Keys asked;

 private:
  assets::EmbeddedAssets inner_;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string page(std::string_view key, assets::AssetTable table) {
  const auto bytes = assets::EmbeddedAssets{table}.lookup(key);
  // An absent key yields the empty string.
  return bytes ? text_of(*bytes) : "";
}

TEST(OwnOrigin, EveryRequestOfTheApplicationReachesThePlaceholderPage) {
  const std::string tried_for_guide[] = {"/docs/guide", "/docs/guide.html", "/docs/guide/index.html", "/index.html"};
  // Lookups stop at the first hit, so a one-key list means /index.html hit at once, and a four-key
  // list means the path, its .html form and its directory index all missed before the root index
  // answered. Percent escapes decode before keys are built, an escaped backslash becomes a
  // separator, an invalid byte becomes U+FFFD and .. stays literal; /index hits on its .html form;
  // case matters, so /INDEX.HTML misses; a bare query or fragment, another scheme or another host
  // goes straight to the root.
  const struct {
    std::string_view address;
    Keys asked;
  } cases[] = {
      {"orvelle://localhost/", {"/index.html"}},
      {"orvelle://localhost", {"/index.html"}},
      {"orvelle://localhost/index.html", {"/index.html"}},
      {"orvelle://localhost/index.html/", {"/index.html"}},
      {"orvelle://localhost/%69ndex.html", {"/index.html"}},
      {"orvelle://localhost//index.html", {"/index.html"}},
      {"orvelle://localhost//", {"/index.html"}},
      {"orvelle://localhost/%2F", {"/index.html"}},
      {"orvelle://localhost/index", {"/index", "/index.html"}},
      {"orvelle://localhost/docs/guide?x=1#top", Keys(std::begin(tried_for_guide), std::end(tried_for_guide))},
      {"orvelle://localhost/INDEX.HTML", {"/INDEX.HTML", "/INDEX.HTML.html", "/INDEX.HTML/index.html", "/index.html"}},
      {"orvelle://localhost/a%5Cb", {"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}},
      {"orvelle://localhost/../x", {"/../x", "/../x.html", "/../x/index.html", "/index.html"}},
      {"orvelle://localhost/%FF", {"/\uFFFD", "/\uFFFD.html", "/\uFFFD/index.html", "/index.html"}},
      {"orvelle://localhost/?next=/docs", {"/index.html"}},
      {"orvelle://localhost#/docs", {"/index.html"}},
      {"https://dashboard.example/docs", {"/index.html"}},
      {"orvelle://localhostile/docs", {"/index.html"}},
  };
  const std::string placeholder = page("/index.html", assets::production_asset_table());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // A fresh table per case keeps asked limited to this request's lookups.
    const RecordingAssets table{assets::production_asset_table()};
    const OwnOriginResponse response = answer_own_origin(table, c.address, kOrigin, {});
    EXPECT_EQ(table.asked, c.asked);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.media_type, "text/html");
    EXPECT_EQ(text_of(response.body), placeholder);
    EXPECT_TRUE(response.headers.empty());
  }
}

TEST(OwnOrigin, ASiteOfSeveralFilesAnswersEachPathWithItsAsset) {
  // /docs and /docs/ reach /docs/index.html, and /docs/guide reaches its .html form; a backslash
  // becomes a separator, ./ segments and a trailing slash are dropped, a query or fragment is
  // ignored, and /missing/page falls back to the root index with status 200.
  const struct {
    std::string_view path;
    std::string_view key;
    std::string_view media_type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/docs/index", "/docs/index.html", "text/html"},
      {"/docs/guide", "/docs/guide.html", "text/html"},
      {"/docs\\guide.html", "/docs/guide.html", "text/html"},
      {"/docs/./guide.html?v=2", "/docs/guide.html", "text/html"},
      {"/app.js", "/app.js", "text/javascript"},
      {"/style.css#top", "/style.css", "text/css"},
      {"/logo.dat", "/logo.dat", "image/png"},
      {"/a%5Cb", "/a/b", "application/octet-stream"},
      {"/a/b/", "/a/b", "application/octet-stream"},
      {"/%C3%BCber.txt", "/\u00FCber.txt", "text/plain"},
      {"/missing/page", "/index.html", "text/html"},
  };
  const assets::EmbeddedAssets site{testing::test_site_asset_table()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto response = answer_own_origin(site, std::string{kOrigin} + std::string{c.path}, kOrigin, {});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.media_type, c.media_type);
    // The body must be exactly the bytes stored under the expected key.
    EXPECT_EQ(text_of(response.body), page(c.key, testing::test_site_asset_table()));
  }
}

TEST(OwnOrigin, APageIsServedAsTextWithInvalidUtf8Replaced) {
  const assets::EmbeddedAssets site{testing::test_site_asset_table()};
  // broken.html comes back as text with two U+FFFD characters in place of its invalid bytes.
  const auto response = answer_own_origin(site, "orvelle://localhost/broken.html", kOrigin, {});
  EXPECT_EQ(text_of(response.body),
            "<!doctype html>\n<p>Broken bytes: \uFFFD and \uFFFD in a page that is otherwise fine text.</p>\n");
  // Other assets keep their bytes.
  const auto logo = answer_own_origin(site, "orvelle://localhost/logo.dat", kOrigin, {});
  EXPECT_EQ(logo.body, assets::EmbeddedAssets{testing::test_site_asset_table()}.lookup("/logo.dat"));
}

TEST(OwnOrigin, WhenNoKeyHitsTheAnswerIs500NamingThePath) {
  // An empty table misses every candidate, the root index included.
  const assets::EmbeddedAssets empty{assets::AssetTable{}};
  // The body names request_path's result, decoded and without its leading slash: %3C and %3E show
  // as literal angle brackets, and %FF and %FE each show as U+FFFD.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"orvelle://localhost/docs/guide?x=1", "asset not found: docs/guide"},
      {"orvelle://localhost/", "asset not found: index.html"},
      {"orvelle://localhost//", "asset not found: index.html"},
      {"orvelle://localhost/%2F", "asset not found: index.html"},
      {"orvelle://localhost/%3Cscript%3E", "asset not found: <script>"},
      {"orvelle://localhost/%FF%FE", "asset not found: \uFFFD\uFFFD"},
  };
  for (const auto& [address, body] : cases) {
    const auto response = answer_own_origin(empty, address, kOrigin, {});
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.media_type, "text/plain");
    EXPECT_EQ(text_of(response.body), body);
    // Each 500 here carries nosniff even though no headers were configured.
    EXPECT_EQ(response.headers, (HeaderList{{"X-Content-Type-Options", "nosniff"}}));
  }
}

TEST(RequestPath, TheAddressBecomesThePathOfTheLookup) {
  // Only the slash after the origin is dropped, so //x keeps /x and %2Findex.html gives
  // /index.html. One trailing slash is trimmed before decoding, so a/b// gives a/b/ while the
  // escaped slash in a%2F survives as a/. An empty path, a lone slash, a dot or a backslash,
  // escaped or not, becomes index.html.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"orvelle://localhost", "index.html"},
      {"orvelle://localhost/", "index.html"},
      {"orvelle://localhost//", "index.html"},
      {"orvelle://localhost/%2F", "index.html"},
      {"orvelle://localhost/%2F/", "index.html"},
      {"orvelle://localhost/./", "index.html"},
      {"orvelle://localhost/%5C", "index.html"},
      {"orvelle://localhost//?x", "index.html"},
      {"orvelle://localhost//x", "/x"},
      {"orvelle://localhost/a/b/", "a/b"},
      {"orvelle://localhost/a/b//", "a/b/"},
      {"orvelle://localhost/a%2Fb", "a/b"},
      {"orvelle://localhost/a%2F", "a/"},
      {"orvelle://localhost/%2Findex.html", "/index.html"},
      {"orvelle://localhost/100%25", "100%"},
      {"orvelle://localhost/%zz%4", "%zz%4"},
      {"orvelle://localhost/caf%C3%A9", "caf\u00E9"},
      {"orvelle://localhost/%C3", "\uFFFD"},
      {"orvelle://localhost/x?y#z", "x"},
      {"orvelle://localhost/x#y?z", "x"},
      {"other://localhost/x", "index.html"},
      {"", "index.html"},
  };
  // Malformed escapes such as %zz and a cut-off %4 stay as text, %25 gives %, a truncated UTF-8
  // sequence gives U+FFFD, the path ends at whichever of ? or # comes first, and any address
  // outside the origin, the empty one included, gives index.html.
  for (const auto& [address, path] : cases) {
    EXPECT_EQ(request_path(address, kOrigin), path) << address;
  }
}

TEST(AssetKey, PathsFollowTheWindowsRulesWithBothSeparators) {
  // Backslash separates like slash, empty and . segments vanish, .. stays as a literal segment, a
  // trailing separator is trimmed, and each result starts with exactly one slash; so a/./../b
  // becomes /a/../b and a leading double backslash collapses like any empty segment.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "/index.html"}, {"a//b/./c", "/a/b/c"},     {"../x", "/../x"},
      {"", "/"},                     {"/", "/"},                 {"a\\b", "/a/b"},
      {"./a/", "/a"},                {"a/..", "/a/.."},          {"...", "/..."},
      {"\\\\server\\share", "/server/share"},                    {"a/./../b", "/a/../b"},
  };
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(asset_key(path), key) << path;
  }
}

TEST(CandidateKeys, ThePathThenHtmlThenIndexThenTheRootIndex) {
  EXPECT_EQ(candidate_keys("docs/guide"),
            (std::array<std::string, 4>{"/docs/guide", "/docs/guide.html", "/docs/guide/index.html", "/index.html"}));
  // The .html and index forms are added even when the path already ends in .html, and the root
  // index stays last.
  EXPECT_EQ(candidate_keys("index.html"), (std::array<std::string, 4>{"/index.html", "/index.html.html",
                                                                       "/index.html/index.html", "/index.html"}));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MediaType, TheContentDecidesWhereItIsRecognisedElseTheExtension) {
  using namespace std::string_view_literals;
  // Content signatures win over the extension: a doctype or <html tag, even after leading
  // whitespace, makes text/html under .txt, while <htmlish> does not. RIFF counts as WebP only
  // with WEBP at byte 8, so the WAVE body falls to octet-stream since .wav maps to nothing.
  // Extensions match regardless of case, only a dot in the final segment counts, and an empty key
  // and body give octet-stream.
  const struct {
    std::string_view key;
    std::string_view content;
    std::string_view media_type;
  } cases[] = {
      {"/index.html", "<!doctype html>\n<html>", "text/html"},
      {"/page", "\n  <!DOCTYPE HTML>", "text/html"},
      {"/page.txt", "<html lang=\"en\">", "text/html"},
      {"/page.txt", "<htmlish>", "text/plain"},
      {"/guide.html", "<h1>Guide</h1>", "text/html"},
      {"/picture.bin", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
      {"/photo", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"/anim.png", "GIF89a....", "image/gif"},
      {"/x", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"/x.wav", "RIFF\x10\0\0\0WAVEfmt "sv, "application/octet-stream"},
      {"/module", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"/f", "wOF2....", "font/woff2"},
      {"/app.js", "export {}", "text/javascript"},
      {"/APP.JS", "export {}", "text/javascript"},
      {"/style.css", "p{}", "text/css"},
      {"/data.json", "{}", "application/json"},
      {"/icon.svg", "<svg/>", "image/svg+xml"},
      {"/dir.d/file", "text", "application/octet-stream"},
      {"/archive.tar", "text", "application/octet-stream"},
      {"/", "", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_type(c.key, bytes_of(c.content)), c.media_type) << c.key << " " << c.content;
  }
}

// Two script hashes around one style hash, so the order within each directive is visible.
const assets::PolicyHash kHashes[] = {{assets::PolicyHashKind::Script, "'sha256-s1'"},
                                      {assets::PolicyHashKind::Style, "'sha256-t1'"},
                                      {assets::PolicyHashKind::Script, "'sha256-s2'"}};

TEST(PagePolicy, NoncesAndHashesJoinScriptSrcAndStyleSrcUnlessKept) {
  // The same kind of policy given as a directive map: default-src with one source, script-src with
  // two.
  platform::OrderedMap<context::DirectiveSources> map;
  map.insert("default-src", "'none'");
  map.insert("script-src", std::vector<std::string>{"'self'", "https:"});
  const PageNonces nonces{"n1", "n2"};
  // Nonces come before hashes, and hashes keep kHashes order. A script-src or style-src the policy
  // lacks is appended, seeded from default-src or from nothing, and an empty nonce adds nothing.
  // Loose separators and empty directives are normalised to "; " joins. keep true returns the
  // policy unchanged, and a list of names leaves those directives out of the edit, with absent
  // ones not added.
  const struct {
    const char* name;
    context::ContentSecurityPolicy policy;
    context::KeepCspUnmodified keep;
    PageNonces nonces;
    std::string_view expected;
  } cases[] = {
      {"text", std::string{"default-src 'self'; script-src 'self'"}, false, nonces,
       "default-src 'self'; script-src 'self' 'nonce-n1' 'sha256-s1' 'sha256-s2'; "
       "style-src 'self' 'nonce-n2' 'sha256-t1'"},
      {"loose spacing and empty directives", std::string{"  ;default-src   'self' ;; img-src *;"}, false, {},
       "default-src 'self'; img-src *; script-src 'self' 'sha256-s1' 'sha256-s2'; style-src 'self' 'sha256-t1'"},
      {"no default to start from", std::string{"img-src *"}, false, {}, "img-src *; script-src 'sha256-s1' 'sha256-s2'; "
                                                          "style-src 'sha256-t1'"},
      {"directive map", map, false, nonces,
       "default-src 'none'; script-src 'self' https: 'nonce-n1' 'sha256-s1' 'sha256-s2'; "
       "style-src 'none' 'nonce-n2' 'sha256-t1'"},
      {"kept, both", std::string{"script-src 'self'; style-src 'self'"}, true, nonces, "script-src 'self'; style-src 'self'"},
      {"kept, style only", std::string{"script-src 'self'"}, std::vector<std::string>{"style-src"}, nonces,
       "script-src 'self' 'nonce-n1' 'sha256-s1' 'sha256-s2'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_policy(c.policy, c.keep, kHashes, c.nonces), c.expected) << c.name;
  }
  // With no hashes or nonces nothing is added, not even an empty script-src.
  EXPECT_EQ(page_policy(std::string{"default-src 'self'"}, false, {}, {}), "default-src 'self'");
}

TEST(OwnOrigin, ConfiguredHeadersAreSentInTheirOrderAndThePolicyOnPagesOnly) {
  context::SecuritySettings security;
  security.contentSecurityPolicy = std::string{"default-src 'self'"};
  auto& headers = security.responseHeaders.emplace();
  platform::OrderedMap<std::string> permissions;
  permissions.insert("camera", "()");
  permissions.insert("geolocation", "(self)");
  headers.trevaneCustomHeader = std::string{"custom"};
  headers.permissionPolicy = permissions;
  headers.accessControlAllowMethods = std::vector<std::string>{"GET", "POST"};
  headers.accessControlAllowCredentials = std::string{"true"};
  // Configured headers go out in the fixed field order the next test lists, not in the order set
  // above; lists join with ", ", and the permission map's entries go as name then value, joined by
  // "; ".
  const HeaderList sent{{"Access-Control-Allow-Credentials", "true"},
                        {"Access-Control-Allow-Methods", "GET, POST"},
                        {"Permissions-Policy", "camera (); geolocation (self)"},
                        {"Trevane-Custom-Header", "custom"}};
  const assets::EmbeddedAssets site{testing::test_site_asset_table()};

  HeaderList page_headers = sent;
  // The policy header comes last and only on pages; with an empty style nonce and nothing else to
  // add, only script-src gains an entry.
  page_headers.emplace_back("Content-Security-Policy", "default-src 'self'; script-src 'self' 'nonce-n1'");
  EXPECT_EQ(answer_own_origin(site, "orvelle://localhost/docs", kOrigin, security, {"n1", {}}).headers, page_headers);
  EXPECT_EQ(answer_own_origin(site, "orvelle://localhost/app.js", kOrigin, security, {"n1", {}}).headers, sent);
}

// Each under its setting's key, but the permission policy under the header that the engines read.
TEST(OwnOrigin, AllThirteenHeadersGoOutInTheirOrder) {
  context::SecuritySettings security;
  auto& headers = security.responseHeaders.emplace();
  // Each entry of kResponseHeaderFields is a pointer to a settings member, so this sets all of
  // them to "v".
  for (const auto& field : context::kResponseHeaderFields) {
    headers.*field.member = std::string{"v"};
  }
  const assets::EmbeddedAssets site{assets::production_asset_table()};
  std::vector<std::string> names;
  for (const auto& [name, value] : answer_own_origin(site, "orvelle://localhost/", kOrigin, security).headers) {
    names.push_back(name);
    EXPECT_EQ(value, "v");
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Access-Control-Allow-Credentials", "Access-Control-Allow-Headers",
                       "Access-Control-Allow-Methods", "Access-Control-Expose-Headers", "Access-Control-Max-Age",
                       "Cross-Origin-Embedder-Policy", "Cross-Origin-Opener-Policy", "Cross-Origin-Resource-Policy",
                       "Permissions-Policy", "Service-Worker-Allowed", "Timing-Allow-Origin",
                       "X-Content-Type-Options", "Trevane-Custom-Header"}));
}

}  // namespace
}  // namespace orvelle::shell
