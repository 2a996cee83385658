#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

// The version of this shell layer, as "plugin:app|trevane_version" reports it.
constexpr std::string_view kShellVersion = "0.1.0";

}  // namespace

void add_app_handlers(CommandGroup& group, const GroupServices& services) {
  const AppIdentity& identity = services.setup.identity;
  const auto constant = [&group](std::string_view command, nlohmann::json value,
                                 std::source_location where = std::source_location::current()) {
    group.handle(
        command, [value = std::move(value)](const CheckedCall&) -> CommandResult { return value; }, where);
  };
  constant("version", identity.version);
  constant("name", identity.name);
  constant("identifier", identity.identifier);
  constant("trevane_version", std::string{kShellVersion});
  // The program runs from its build or install tree, not from one of the packaging formats.
  constant("bundle_type", nullptr);
  constant("supports_multiple_windows", true);
}

}  // namespace orvelle::shell
