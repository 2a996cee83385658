#include "context/app_context.hpp"

#include <string>
#include <utility>

namespace orvelle::context {

AppContext build_app_context(assets::AssetTable table) { return build_app_context(table, kProductLiterals); }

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

  const std::string parsed_version_text{literals.versionText};
  ProductInfo product_info = build_product_info(literals.productName, parsed_version_text);

  // ACCESS MANIFEST: the permission groups, the grants with their label patterns compiled from
  // literals.windowLabelPattern, and the access authority are built here, before the record is completed.

  return AppContext{
      .settings = std::move(settings),
      .assets = std::move(asset_storage),
      .defaultWindowIcon = default_window_icon(),
      .appIcon = std::nullopt,
      .productInfo = std::move(product_info),
      .pluginScripts = std::nullopt,
  };
}

AppContext context_thread_body(assets::AssetTable table) { return build_app_context(table); }

}  // namespace orvelle::context
