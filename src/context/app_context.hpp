#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_access.hpp"
#include "assets/asset_table.hpp"
#include "assets/embedded_assets.hpp"
#include "context/access_authority.hpp"
#include "context/configured_literals.hpp"
#include "context/identity.hpp"

namespace orvelle::context {

// The asset-access class that holds the table in an AppContext.
using ContextAssets = assets::EmbeddedAssets;

// The whole description of the application that the shell is given.
struct AppContext {
  ShellSettings settings{};
  std::unique_ptr<assets::AssetAccess> assets{};
  std::optional<WindowIcon> defaultWindowIcon{};
  std::optional<std::vector<std::uint8_t>> appIcon{};
  ProductInfo productInfo{};
  AccessAuthority accessAuthority;
  std::optional<std::span<const std::string_view>> pluginScripts{};
};

// The literals context creation parses or copies. The program always uses kProductLiterals; tests hand
// in others to drive the failure roads.
struct ContextLiterals {
  std::string_view productName{};
  std::string_view versionText{};
  std::string_view identifier{};
  std::string_view dashboardAddress{};
  std::string_view windowLabelPattern{};
  // Set only by tests: the window pattern of the last grant in key order, in place of windowLabelPattern,
  // so that a pattern can fail once the 91 grants before it are built.
  std::optional<std::string_view> lastGrantWindowLabelPattern{};
};

// The dashboard's address and the identifier are the build's settings (README: "Building for an
// organisation").
inline constexpr ContextLiterals kProductLiterals{
    .productName = "Orvelle Retail",
    .versionText = "0.1.0",
    .identifier = kConfiguredIdentifier,
    .dashboardAddress = kConfiguredDashboardAddress,
    .windowLabelPattern = "main",
};

// Builds the context from the program's literals and takes the table over. A literal that does not parse
// raises the fatal failure (platform::FatalFailure) after its report; everything built so far is released
// as it unwinds.
AppContext build_app_context(assets::AssetTable table);
// The same from other literals; only tests call it.
AppContext build_app_context(assets::AssetTable table, const ContextLiterals& literals);

// The whole work of the context-creation thread. It catches nothing: a fatal failure leaves it for the
// thread's runner.
AppContext context_thread_body(assets::AssetTable table);

}  // namespace orvelle::context
