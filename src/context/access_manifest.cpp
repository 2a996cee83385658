/*
 * Strips the group prefix and passes the rest to plugin_command; a name lacking that prefix gives
 * no key.
 */
#include "context/access_manifest.hpp"

namespace orvelle::context {

std::optional<std::string> command_key(std::string_view group_name, std::string_view command) {
  if (!group_name.starts_with(kGroupPrefix)) return std::nullopt;
  return plugin_command(group_name.substr(kGroupPrefix.size()), command);
}

}  // namespace orvelle::context
