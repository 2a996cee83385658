/*
 * Answers requests for the shell's own origin from the embedded assets. request_path turns an
 * address into a relative path, candidate_keys expands it into four asset keys, and
 * answer_own_origin serves the first key the asset store holds. The media type is sniffed from the
 * content before the extension is consulted. Configured response headers follow in table order. A
 * ".html" page also has its body forced to valid UTF-8 and gets a policy header, which page_policy
 * builds by merging the configured policy with the page's nonces and hashes.
 */
#include "shell/core/origin/own_origin.hpp"

#include <algorithm>
#include <optional>

#include "platform/utf8.hpp"

namespace orvelle::shell {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kHtmlMediaType = "text/html";

// First bytes of formats recognised by content; "?" stands for any byte.
struct Signature {
  std::string_view pattern;
  std::string_view media_type;
};
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1A\n"sv, "image/png"},
    {"\xFF\xD8\xFF"sv, "image/jpeg"},
    {"GIF87a"sv, "image/gif"},
    {"GIF89a"sv, "image/gif"},
    {"RIFF????WEBP"sv, "image/webp"},
    {"\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    {"%PDF-"sv, "application/pdf"},
    {"\0asm"sv, "application/wasm"},
    {"wOFF"sv, "font/woff"},
    {"wOF2"sv, "font/woff2"},
};

struct Extension {
  std::string_view extension;
  std::string_view media_type;
};
constexpr Extension kExtensions[] = {
    {"html", kHtmlMediaType},          {"htm", kHtmlMediaType},
    {"css", "text/css"},               {"js", "text/javascript"},
    {"mjs", "text/javascript"},        {"json", "application/json"},
    {"map", "application/json"},       {"txt", "text/plain"},
    {"csv", "text/csv"},               {"xml", "application/xml"},
    {"svg", "image/svg+xml"},          {"png", "image/png"},
    {"jpg", "image/jpeg"},             {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},              {"webp", "image/webp"},
    {"avif", "image/avif"},            {"ico", "image/vnd.microsoft.icon"},
    {"wasm", "application/wasm"},      {"pdf", "application/pdf"},
    {"woff", "font/woff"},             {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},               {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},             {"mp4", "video/mp4"},
    {"webm", "video/webm"},
};

constexpr std::string_view kHtmlOpenings[] = {"<!doctype html", "<html"};

// Only A-Z are folded, so bytes outside ASCII must match exactly. ranges::equal also requires both
// texts to have equal length.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool matches(std::string_view pattern, std::string_view content) {
  return content.size() >= pattern.size() &&
         std::ranges::equal(pattern, content.substr(0, pattern.size()), [](char p, char c) { return p == '?' || p == c; });
}

// A document that opens, after white space, with a doctype or an html tag, ended by a space or ">".
bool looks_like_html(std::string_view content) {
  content.remove_prefix(std::min(content.find_first_not_of(" \t\r\n\f"), content.size()));
  return std::ranges::any_of(kHtmlOpenings, [&](std::string_view opening) {
    // The byte after the opening must exist and be a space or ">". So "<html>" and "<!DOCTYPE html
    // " match, but "<htmlx" and content that is just "<html" do not.
    return content.size() > opening.size() && equal_ignoring_ascii_case(content.substr(0, opening.size()), opening) &&
           (content[opening.size()] == ' ' || content[opening.size()] == '>');
  });
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that two hex digits do not follow stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" decodes only when two more characters follow and both are hex digits. "a%2Fb" becomes
    // "a/b", while "%2" at the end or "%zz" are copied as written.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::vector<std::string> split_sources(std::string_view text) {
  std::vector<std::string> sources;
  constexpr std::string_view kSpace = " \t\r\n\f";
  // Splits on the same white-space set as the HTML check. Runs of spaces yield no empty words, and
  // blank text yields no sources.
  for (std::size_t start = text.find_first_not_of(kSpace); start != std::string_view::npos;) {
    const std::size_t end = std::min(text.find_first_of(kSpace, start), text.size());
    sources.emplace_back(text.substr(start, end - start));
    start = text.find_first_not_of(kSpace, end);
  }
  return sources;
}

using Directives = std::vector<std::pair<std::string, std::vector<std::string>>>;

Directives directive_form(const context::ContentSecurityPolicy& policy) {
  Directives directives;
  if (const auto* text = std::get_if<std::string>(&policy)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      // Each ";"-separated part becomes a directive whose first word is its name. "default-src
      // 'self';; img-src data:" gives two directives, because the blank part is dropped.
      const std::size_t end = std::min(rest.find(';'), rest.size());
      auto words = split_sources(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!words.empty()) {
        std::string name = std::move(words.front());
        words.erase(words.begin());
        directives.emplace_back(std::move(name), std::move(words));
      }
    }
    return directives;
  }
  // Any policy that is not text is the ordered map form. Its entries keep their order, and each
  // holds either one source or a list.
  for (const auto& [name, sources] : std::get<platform::OrderedMap<context::DirectiveSources>>(policy)) {
    if (const auto* one = std::get_if<std::string>(&sources)) {
      directives.emplace_back(name, std::vector<std::string>{*one});
    } else {
      directives.emplace_back(name, std::get<std::vector<std::string>>(sources));
    }
  }
  return directives;
}

bool stays_as_written(const context::KeepCspUnmodified& keep, std::string_view directive) {
  // A boolean applies to every directive. A list keeps only the directives it names, compared
  // exactly.
  if (const auto* all = std::get_if<bool>(&keep)) {
    return *all;
  }
  const auto& kept = std::get<std::vector<std::string>>(keep);
  return std::ranges::find(kept, directive) != kept.end();
}

// Adds to a directive; a directive the policy lacks starts from "default-src", which it stood for until
// then, so that adding a hash narrows nothing the policy allowed.
void add_sources(Directives& directives, std::string_view name, std::vector<std::string> added) {
  // With nothing to add, no directive is created, so a policy without script-src gains none when
  // the page has neither a nonce nor a hash.
  if (added.empty()) {
    return;
  }
  const auto named = [](std::string_view n) { return [n](const auto& d) { return d.first == n; }; };
  auto it = std::ranges::find_if(directives, named(name));
  if (it == directives.end()) {
    const auto fallback = std::ranges::find_if(directives, named("default-src"));
    // For example, "default-src 'self'" plus one script hash becomes "script-src 'self'" followed
    // by the hash, rather than a script-src holding the hash alone.
    directives.emplace_back(std::string{name},
                            fallback == directives.end() ? std::vector<std::string>{} : fallback->second);
    // Taken again after emplace_back, because adding an element can reallocate the vector and
    // invalidate earlier iterators.
    it = directives.end() - 1;
  }
  it->second.insert(it->second.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += i == 0 ? "" : separator;
    text += parts[i];
  }
  return text;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::string request_path(std::string_view address, std::string_view origin) {
  address = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
  std::string_view path;
  if (address.starts_with(origin) && (address.size() == origin.size() || address[origin.size()] == '/')) {
    path = address.substr(origin.size());
  }
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  std::string decoded = platform::utf8_lossy(percent_decode(path));
  if (decoded.starts_with('/')) {
    decoded.erase(0, 1);
  }
  // Any path that reduces to the root key, such as "" or "./", is served as the index page.
  if (asset_key(decoded) == "/") {
    return "index.html";
  }
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key = "/";
  while (!path.empty()) {
    // Both slash kinds split components, and only empty and "." components are dropped:
    // "a\\.\\b//c" becomes "/a/b/c".
    const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
    const std::string_view component = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (!component.empty() && component != ".") {
      key.append(component);
      key += '/';
    }
  }
  if (key.size() > 1) {
    key.pop_back();
  }
  return key;
}

std::array<std::string, 4> candidate_keys(std::string_view path) {
  const std::string p{path};
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and finally "/index.html",
  // so an unknown path falls back to the index page.
  return {asset_key(p), asset_key(p + ".html"), asset_key(p + "/index.html"), asset_key("index.html")};
}

std::string_view media_type(std::string_view key, std::span<const std::uint8_t> content) {
  // Sniffing wins over the extension, so an HTML document stored as "x.txt" is served as
  // text/html.
  const std::string_view text{reinterpret_cast<const char*>(content.data()), content.size()};
  if (looks_like_html(text)) {
    return kHtmlMediaType;
  }
  for (const auto& [pattern, type] : kSignatures) {
    if (matches(pattern, text)) {
      return type;
    }
  }
  // When the key has no "/", rfind returns npos and adding one wraps to zero, so the whole key is
  // taken as the name.
  const std::string_view name = key.substr(key.rfind('/') + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    for (const auto& [extension, type] : kExtensions) {
      if (equal_ignoring_ascii_case(name.substr(dot + 1), extension)) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

std::string page_policy(const context::ContentSecurityPolicy& policy, const context::KeepCspUnmodified& keep,
                        std::span<const assets::PolicyHash> hashes, const PageNonces& nonces) {
  Directives directives = directive_form(policy);
  // The nonce, when present, is listed first as "'nonce-…'", followed by the hashes of the
  // matching kind in their given order.
  const auto additions = [&](assets::PolicyHashKind kind, const std::optional<std::string>& nonce) {
    std::vector<std::string> added;
    if (nonce) {
      added.push_back("'nonce-" + *nonce + "'");
    }
    for (const auto& hash : hashes) {
      if (hash.kind == kind) {
        added.emplace_back(hash.hash);
      }
    }
    return added;
  };
  if (!stays_as_written(keep, "script-src")) {
    add_sources(directives, "script-src", additions(assets::PolicyHashKind::Script, nonces.script));
  }
  if (!stays_as_written(keep, "style-src")) {
    add_sources(directives, "style-src", additions(assets::PolicyHashKind::Style, nonces.style));
  }
  std::vector<std::string> rendered;
  for (const auto& [name, sources] : directives) {
    // A directive without sources is printed as its name alone. Directives keep their stored
    // order, with added ones last, and are joined with "; ".
    rendered.push_back(sources.empty() ? name : name + " " + joined(sources, " "));
  }
  return joined(rendered, "; ");
}

std::string_view sent_header_name(const context::ResponseHeaderField& field) {
  // The fields are matched by member pointer, so only the permission policy field is renamed;
  // every other field is sent under its setting key.
  if (field.member == &context::ResponseHeaderSettings::permissionPolicy) return "Permissions-Policy";
  return field.header;
}

OwnOriginResponse answer_own_origin(const assets::AssetAccess& assets, std::string_view address,
                                    std::string_view origin, const context::SecuritySettings& security,
                                    const PageNonces& nonces) {
  const std::string path = request_path(address, origin);
  // Keys are tried in candidate order, and the first hit returns. A miss moves on to the next key.
  for (const std::string& key : candidate_keys(path)) {
    auto bytes = assets.lookup(key);
    if (!bytes) {
      continue;
    }
    OwnOriginResponse response{200, std::string{media_type(key, *bytes)}, std::move(*bytes), {}};
    if (security.responseHeaders) {
      for (const auto& field : context::kResponseHeaderFields) {
        // Each configured header field is sent only when it holds a value, in the order of
        // kResponseHeaderFields.
        if (const auto& value = *security.responseHeaders.*field.member) {
          response.headers.emplace_back(sent_header_name(field), context::header_text(*value));
        }
      }
    }
    // The page rules depend on the key ending in ".html", not on the sniffed media type. A ".htm"
    // asset gets neither the UTF-8 conversion nor the policy header.
    if (key.ends_with(".html")) {
      const std::string_view raw{reinterpret_cast<const char*>(response.body.data()), response.body.size()};
      // Invalid UTF-8 in a page is replaced, so the body can differ in length from the stored
      // asset.
      response.body = bytes_of(platform::utf8_lossy(raw));
      if (security.contentSecurityPolicy) {
        response.headers.emplace_back("Content-Security-Policy",
                                      page_policy(*security.contentSecurityPolicy, security.keepCspUnmodified,
                                                  assets.policy_hashes(key), nonces));
      }
    }
    return response;
  }
  return {500, "text/plain", bytes_of("asset not found: " + path), {{"X-Content-Type-Options", "nosniff"}}};
}

}  // namespace orvelle::shell
