#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/window_settings.hpp"
#include "platform/ordered_map.hpp"

namespace orvelle::context {

// The sources of one policy directive: one text or a list of texts.
using DirectiveSources = std::variant<std::string, std::vector<std::string>>;
// A content-security policy: one policy text, or directives by name.
using ContentSecurityPolicy = std::variant<std::string, platform::OrderedMap<DirectiveSources>>;
// Leave the policy untouched altogether (true), or only the directives named.
using KeepCspUnmodified = std::variant<bool, std::vector<std::string>>;

struct FileScopeLists {
  std::vector<std::filesystem::path> allow{};
  std::vector<std::filesystem::path> deny{};
  std::optional<bool> requireLiteralLeadingDot{};
  friend bool operator==(const FileScopeLists&, const FileScopeLists&) = default;
};
// The paths the local-file protocol may serve: a plain list, or allow and deny lists.
using FileProtocolScope = std::variant<std::vector<std::filesystem::path>, FileScopeLists>;

struct FileProtocolSettings {
  FileProtocolScope scope{};
  bool enabled = false;
  friend bool operator==(const FileProtocolSettings&, const FileProtocolSettings&) = default;
};

// Page messages reach the command bridge directly.
struct BrownfieldPattern {
  friend bool operator==(const BrownfieldPattern&, const BrownfieldPattern&) = default;
};
// Page messages pass first through the frame of the isolation page in `directory`.
struct IsolationPattern {
  std::filesystem::path directory{};
  friend bool operator==(const IsolationPattern&, const IsolationPattern&) = default;
};
using BridgePattern = std::variant<BrownfieldPattern, IsolationPattern>;
std::string_view name(const BridgePattern& pattern) noexcept;

// A capability given inline rather than by its identifier.
struct InlineCapability {
  std::string identifier{};
  nlohmann::json definition{};
  friend bool operator==(const InlineCapability&, const InlineCapability&) = default;
};
using CapabilityEntry = std::variant<std::string, InlineCapability>;

// One response header's value: one text, a list of texts, or a map of texts.
using HeaderValue = std::variant<std::string, std::vector<std::string>, platform::OrderedMap<std::string>>;
// The value as sent: a text unchanged, a list joined with ", ", a map as "key value" pairs joined with "; ".
std::string header_text(const HeaderValue& value);

struct ResponseHeaderSettings {
  std::optional<HeaderValue> accessControlAllowCredentials{};
  std::optional<HeaderValue> accessControlAllowHeaders{};
  std::optional<HeaderValue> accessControlAllowMethods{};
  std::optional<HeaderValue> accessControlExposeHeaders{};
  std::optional<HeaderValue> accessControlMaxAge{};
  std::optional<HeaderValue> crossOriginEmbedderPolicy{};
  std::optional<HeaderValue> crossOriginOpenerPolicy{};
  std::optional<HeaderValue> crossOriginResourcePolicy{};
  std::optional<HeaderValue> permissionPolicy{};
  std::optional<HeaderValue> serviceWorkerAllowed{};
  std::optional<HeaderValue> timingAllowOrigin{};
  std::optional<HeaderValue> xContentTypeOptions{};
  std::optional<HeaderValue> trevaneCustomHeader{};
  friend bool operator==(const ResponseHeaderSettings&, const ResponseHeaderSettings&) = default;
};

// The headers in the order the shell adds them, each with its member.
struct ResponseHeaderField {
  std::string_view header{};
  std::optional<HeaderValue> ResponseHeaderSettings::*member{};
};
extern const std::array<ResponseHeaderField, 13> kResponseHeaderFields;

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> contentSecurityPolicy{};
  std::optional<ContentSecurityPolicy> devContentSecurityPolicy{};
  KeepCspUnmodified keepCspUnmodified = false;
  FileProtocolSettings fileProtocol{};
  BridgePattern pattern{};
  std::vector<CapabilityEntry> capabilityEntries{};
  std::optional<ResponseHeaderSettings> responseHeaders{};
  bool freezePrototype = false;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct TrayIconSettings {
  std::filesystem::path iconPath{};
  std::optional<std::string> id{};
  std::optional<std::string> tooltip{};
  std::optional<std::string> title{};
  bool iconAsTemplate = false;
  bool menuOnLeftClick = true;
  friend bool operator==(const TrayIconSettings&, const TrayIconSettings&) = default;
};

struct AppSettings {
  std::vector<WindowSettings> windows{};
  SecuritySettings security{};
  std::optional<TrayIconSettings> trayIcon{};
  bool privateApis = false;
  bool globalScriptObject = false;
  bool toolkitApplicationId = false;
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The application section around the window list; nothing here is parsed and nothing fails.
AppSettings build_app_settings(std::vector<WindowSettings> windows);

}  // namespace orvelle::context
