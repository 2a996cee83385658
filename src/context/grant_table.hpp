#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/glob.hpp"
#include "platform/ordered_map.hpp"

namespace orvelle::context {

// A window or web-view label pattern, owned by the grant that holds it.
using LabelPattern = platform::GlobPattern;

// The shell's own pages.
struct LocalOrigin {
  friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};
// Pages from elsewhere whose address the pattern matches; every copy of a grant shares the compiled form.
struct RemoteOrigin {
  std::shared_ptr<const platform::GlobPattern> addressPattern;
  std::string addressText;

  friend bool operator==(const RemoteOrigin& a, const RemoteOrigin& b) { return a.addressText == b.addressText; }
};
using CommandOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// One way a call of a command counts: pages of `origin` in a window or web view whose label a pattern
// matches.
struct CommandGrant {
  CommandOrigin origin;
  std::vector<LabelPattern> windowPatterns;
  std::vector<LabelPattern> webviewPatterns;
  std::optional<std::uint64_t> scopeId;

  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// Values that a command is allowed or denied to act on.
struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;

  friend bool operator==(const ScopeEntry&, const ScopeEntry&) = default;
};

using GrantMap = platform::OrderedMap<std::vector<CommandGrant>>;

struct GrantTable {
  GrantMap allowed;
  // Consulted before `allowed`.
  GrantMap denied;
  std::map<std::uint64_t, ScopeEntry> commandScopes;
  platform::OrderedMap<ScopeEntry> globalScopes;
  // While clear, the application's own commands (texts without "plugin:") are tested only from remote
  // pages.
  bool checkAppCommands = false;
};

inline constexpr std::size_t kGrantCount = 92;

// The commands that pages of the shell's own origin may call: the 92 keys, in key order, one local grant
// each, for the windows that the grant's own pattern, compiled from `window_patterns[i]` for the i-th key,
// matches. A pattern that does not compile raises the fatal failure at kContextFailurePosition.
GrantTable build_grant_table(std::span<const std::string_view, kGrantCount> window_patterns);

// The same window pattern text for every grant.
inline std::array<std::string_view, kGrantCount> same_pattern_for_each_grant(std::string_view pattern) {
  std::array<std::string_view, kGrantCount> patterns;
  patterns.fill(pattern);
  return patterns;
}

}  // namespace orvelle::context
