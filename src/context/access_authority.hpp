#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/access_manifest.hpp"
#include "context/command_names.hpp"
#include "context/grant_table.hpp"

namespace orvelle::context {

// Where the calling page comes from: the shell's own origin, or anywhere else, described by its address.
struct LocalPage {};
struct RemotePage {
  std::string_view address;
};
using PageOrigin = std::variant<LocalPage, RemotePage>;

struct CommandCall {
  std::string_view command;
  std::string_view windowLabel;
  std::string_view webviewLabel;
  PageOrigin origin;
};

// The grants under which a call counts; they live as long as the authority.
using CountingGrants = std::vector<const CommandGrant*>;

struct AccessRefusal {
  std::string message;
};

using AccessDecision = std::expected<CountingGrants, AccessRefusal>;

// Scope values resolved for a command or for the global scopes on first use; nothing until then.
struct ScopeCache {
  std::optional<ScopeEntry> resolved;
};

// The run-time command checker. It takes the groups and the grant table over as they are; a call is
// decided from the grants alone, the groups are only kept.
class AccessAuthority {
 public:
  AccessAuthority(GroupMap groups, GrantTable grants);

  const GroupMap& groups() const noexcept { return groups_; }
  const GrantMap& allowed() const noexcept { return allowed_; }
  const GrantMap& denied() const noexcept { return denied_; }
  const std::map<std::uint64_t, ScopeEntry>& commandScopes() const noexcept { return commandScopes_; }
  const platform::OrderedMap<ScopeEntry>& globalScopes() const noexcept { return globalScopes_; }
  bool checkAppCommands() const noexcept { return checkAppCommands_; }
  const std::map<std::uint64_t, ScopeCache>& commandScopeCaches() const noexcept { return commandScopeCaches_; }
  const ScopeCache& globalScopeCache() const noexcept { return globalScopeCache_; }

 private:
  GroupMap groups_;
  GrantMap allowed_;
  GrantMap denied_;
  std::map<std::uint64_t, ScopeEntry> commandScopes_;
  platform::OrderedMap<ScopeEntry> globalScopes_;
  bool checkAppCommands_;
  std::map<std::uint64_t, ScopeCache> commandScopeCaches_;
  ScopeCache globalScopeCache_;
};

// Decides one command request. The whole command text is looked up, by exact equality, in `denied`
// first: a denied entry with a grant that covers the call refuses it. Then in `allowed`, for the grants
// that count. A "plugin:" command needs a counting grant, the channel-data fetch excepted (no grant governs
// it: every page may call it); an application command (no "plugin:" prefix) needs one from a remote page,
// and from a local page only while `checkAppCommands` is set. Holds no lock: the caller serialises calls.
AccessDecision resolve_access(const AccessAuthority& authority, const CommandCall& call);

// "Command " + the whole command text + " not allowed by ACL"
std::string refusal_message(std::string_view command);

}  // namespace orvelle::context
