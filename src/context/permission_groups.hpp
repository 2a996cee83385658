#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "context/access_manifest.hpp"

namespace orvelle::context {

inline constexpr std::size_t kGroupCount = 10;

// The ten permission groups, "core" and the nine groups of commands, each built and inserted in key
// order: every command gets its "allow-" and "deny-" rule, every group its default set.
GroupMap build_permission_groups();

// The commands of a permission group ("core:window"), in key order; none for "core" or a group that does
// not exist.
std::span<const std::string_view> group_commands(std::string_view group);

// "allow-" or "deny-" followed by the command with every "_" written as "-".
std::string rule_identifier(std::string_view prefix, std::string_view command);

inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";
inline constexpr std::string_view kDefaultSetIdentifier = "default";

}  // namespace orvelle::context
