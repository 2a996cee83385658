/*
 * Decides whether a command call may run. Any denying grant that covers the call refuses it at
 * once; otherwise the allowing grants that cover it are returned. An empty set refuses the call
 * only when the command needs a grant. A grant covers a call when its origin kind fits the page
 * and one of its web-view or window patterns matches the call's label.
 */
#include "context/access_authority.hpp"

#include <algorithm>
#include <utility>

namespace orvelle::context {
namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const LabelPattern& pattern) { return pattern.matches(label); });
}

bool origin_covers(const CommandOrigin& origin, const PageOrigin& page) {
  // A local origin covers only local pages; a remote origin covers a remote page only through a
  // pattern that matches its address, and a null pattern covers nothing.
  if (std::holds_alternative<LocalOrigin>(origin)) return std::holds_alternative<LocalPage>(page);
  const auto& remote = std::get<RemoteOrigin>(origin);
  const auto* remote_page = std::get_if<RemotePage>(&page);
  return remote_page != nullptr && remote.addressPattern != nullptr &&
         remote.addressPattern->matches(remote_page->address);
}

bool grant_counts(const CommandGrant& grant, const CommandCall& call) {
  // Either a web-view pattern or a window pattern matching is enough.
  return origin_covers(grant.origin, call.origin) &&
         (any_matches(grant.webviewPatterns, call.webviewLabel) || any_matches(grant.windowPatterns, call.windowLabel));
}

CountingGrants counting_grants(const GrantMap& map, const CommandCall& call) {
  CountingGrants counting;
  // A command with no grant list gives an empty set.
  if (const auto* grants = map.find(call.command)) {
    for (const CommandGrant& grant : *grants)
      if (grant_counts(grant, call)) counting.push_back(&grant);
  }
  return counting;
}

bool needs_grant(const AccessAuthority& authority, const CommandCall& call) {
  // Plugin-prefixed commands need a grant, save the channel fetch, which passes with none. Other
  // commands need one only when called from a remote page or when application commands are
  // checked.
  if (call.command.starts_with(kPluginCommandPrefix)) return call.command != kChannelFetchCommand;
  return std::holds_alternative<RemotePage>(call.origin) || authority.checkAppCommands();
}

}  // namespace

AccessAuthority::AccessAuthority(GroupMap groups, GrantTable grants)
    : groups_(std::move(groups)),
      allowed_(std::move(grants.allowed)),
      denied_(std::move(grants.denied)),
      commandScopes_(std::move(grants.commandScopes)),
      globalScopes_(std::move(grants.globalScopes)),
      checkAppCommands_(grants.checkAppCommands) {
  // Every command scope gets an empty cache under the same id as soon as the authority is built.
  for (const auto& [id, scope] : commandScopes_) commandScopeCaches_.emplace(id, ScopeCache{});
}

std::string refusal_message(std::string_view command) {
  std::string message = "Command ";
  message += command;
  message += " not allowed by ACL";
  return message;
}

AccessDecision resolve_access(const AccessAuthority& authority, const CommandCall& call) {
  // Denial is checked first, so a denying grant wins even when an allowing grant also covers the
  // call.
  if (!counting_grants(authority.denied(), call).empty())
    return std::unexpected(AccessRefusal{refusal_message(call.command)});
  CountingGrants grants = counting_grants(authority.allowed(), call);
  // When the command needs no grant, an empty set is still returned as permission.
  if (grants.empty() && needs_grant(authority, call))
    return std::unexpected(AccessRefusal{refusal_message(call.command)});
  // The set holds pointers into the authority's allowed grants, so it is valid only while the
  // authority lives.
  return grants;
}

}  // namespace orvelle::context
