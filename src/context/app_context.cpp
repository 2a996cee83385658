#include "context/app_context.hpp"

#include <array>
#include <string>
#include <utility>

#include "context/permission_groups.hpp"

namespace orvelle::context {
namespace {

// Every grant compiles its own copy of the window pattern.
std::array<std::string_view, kGrantCount> grant_window_patterns(const ContextLiterals& literals) {
  std::array<std::string_view, kGrantCount> patterns = same_pattern_for_each_grant(literals.windowLabelPattern);
  if (literals.lastGrantWindowLabelPattern) patterns.back() = *literals.lastGrantWindowLabelPattern;
  return patterns;
}

}  // namespace

AppContext build_app_context(assets::AssetTable table) { return build_app_context(std::move(table), kProductLiterals); }

AppContext build_app_context(assets::AssetTable table, const ContextLiterals& literals) {
  // Every step's result lives in a local until the record is put together, so a failure in a later step
  // releases what the earlier ones built, newest first.
  std::string product_name{literals.productName};
  std::string version_text{literals.versionText};
  std::string identifier{literals.identifier};

  std::vector<WindowSettings> windows = build_window_list(literals.dashboardAddress);
  AppSettings app = build_app_settings(std::move(windows));
  BuildSettings build = build_build_settings();
  BundleSettings bundle = build_bundle_settings();
  PluginSettings plugins;

  ShellSettings settings{
      .schemaAddress = std::nullopt,
      .productName = std::move(product_name),
      .programFileName = std::nullopt,
      .version = std::move(version_text),
      .identifier = std::move(identifier),
      .app = std::move(app),
      .build = std::move(build),
      .bundle = std::move(bundle),
      .plugins = std::move(plugins),
  };

  auto asset_storage = std::make_unique<ContextAssets>(table);

  std::optional<std::string> parsed_version_text{std::in_place, literals.versionText};
  ProductInfo product_info = build_product_info(literals.productName, *parsed_version_text);

  GroupMap groups = build_permission_groups();
  GrantTable grant_table = build_grant_table(grant_window_patterns(literals));
  AccessAuthority access_authority{std::move(groups), std::move(grant_table)};

  // The version text served only the parse; it goes once the authority stands, before the record is
  // put together from the rest.
  parsed_version_text.reset();
  return AppContext{
      .settings = std::move(settings),
      .assets = std::move(asset_storage),
      .defaultWindowIcon = default_window_icon(),
      .appIcon = std::nullopt,
      .productInfo = std::move(product_info),
      .accessAuthority = std::move(access_authority),
      .pluginScripts = std::nullopt,
  };
}

AppContext context_thread_body(assets::AssetTable table) { return build_app_context(std::move(table)); }

}  // namespace orvelle::context
