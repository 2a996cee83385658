/*
 * Supplies the application section's fixed defaults and turns settings values into text: the
 * bridge pattern's name and a response header's value as sent. kResponseHeaderFields pairs each
 * header name with a pointer to its ResponseHeaderSettings member, in the order the shell adds
 * them. A caller can walk the array, read each optional member through its pointer and pass the
 * values that are set to header_text.
 */
#include "context/app_settings.hpp"

namespace orvelle::context {
namespace {

// Merges the lambdas' call operators into one visitor, so std::visit in header_text picks the
// overload that matches the held alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Puts the separator only between neighbours: {"a","b"} with ", " appends "a, b", one text appends
// just itself, and an empty list appends nothing.
void append_joined(std::string& out, const std::vector<std::string>& texts, std::string_view separator) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += separator;
    out += texts[i];
  }
}

}  // namespace

const std::array<ResponseHeaderField, 13> kResponseHeaderFields{{
    {"Access-Control-Allow-Credentials", &ResponseHeaderSettings::accessControlAllowCredentials},
    {"Access-Control-Allow-Headers", &ResponseHeaderSettings::accessControlAllowHeaders},
    {"Access-Control-Allow-Methods", &ResponseHeaderSettings::accessControlAllowMethods},
    {"Access-Control-Expose-Headers", &ResponseHeaderSettings::accessControlExposeHeaders},
    {"Access-Control-Max-Age", &ResponseHeaderSettings::accessControlMaxAge},
    {"Cross-Origin-Embedder-Policy", &ResponseHeaderSettings::crossOriginEmbedderPolicy},
    {"Cross-Origin-Opener-Policy", &ResponseHeaderSettings::crossOriginOpenerPolicy},
    {"Cross-Origin-Resource-Policy", &ResponseHeaderSettings::crossOriginResourcePolicy},
    {"Permission-Policy", &ResponseHeaderSettings::permissionPolicy},
    {"Service-Worker-Allowed", &ResponseHeaderSettings::serviceWorkerAllowed},
    {"Timing-Allow-Origin", &ResponseHeaderSettings::timingAllowOrigin},
    {"X-Content-Type-Options", &ResponseHeaderSettings::xContentTypeOptions},
    {"Trevane-Custom-Header", &ResponseHeaderSettings::trevaneCustomHeader},
}};

std::string_view name(const BridgePattern& pattern) noexcept {
  // Any pattern that is not brownfield is reported as isolation, the only other alternative of
  // BridgePattern.
  return std::holds_alternative<BrownfieldPattern>(pattern) ? "brownfield" : "isolation";
}

std::string header_text(const HeaderValue& value) {
  return std::visit(Overloaded{
                        [](const std::string& text) { return text; },
                        [](const std::vector<std::string>& texts) {
                          std::string out;
                          append_joined(out, texts, ", ");
                          return out;
                        },
                        [](const platform::OrderedMap<std::string>& pairs) {
                          std::vector<std::string> joined;
                          joined.reserve(pairs.size());
                          // Each entry becomes "key value" in the map's iteration order before the
                          // join, so {"a":"1","b":"2"} gives "a 1; b 2".
                          for (const auto& [key, text] : pairs) joined.push_back(key + ' ' + text);
                          std::string out;
                          append_joined(out, joined, "; ");
                          return out;
                        },
                    },
                    value);
}

// Only fixed values: the window list is moved in, the file protocol is off with an empty plain
// path list, the bridge uses the brownfield pattern, and no tray icon or response headers are set.
AppSettings build_app_settings(std::vector<WindowSettings> windows) {
  return AppSettings{
      .windows = std::move(windows),
      .security =
          SecuritySettings{
              .contentSecurityPolicy = std::nullopt,
              .devContentSecurityPolicy = std::nullopt,
              .keepCspUnmodified = false,
              .fileProtocol = FileProtocolSettings{.scope = std::vector<std::filesystem::path>{}, .enabled = false},
              .pattern = BrownfieldPattern{},
              .capabilityEntries = {},
              .responseHeaders = std::nullopt,
              .freezePrototype = false,
          },
      .trayIcon = std::nullopt,
      .privateApis = false,
      .globalScriptObject = false,
      .toolkitApplicationId = false,
  };
}

}  // namespace orvelle::context
