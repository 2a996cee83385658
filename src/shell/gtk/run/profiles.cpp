/*
 * Builds and caches one WebKit web context per pair of data folder (or incognito) and proxy
 * address. Each context gets its own website data manager, cookie store, TLS policy, own-origin
 * scheme, web extension folder and start-up script. Contexts stay in a map for the life of
 * Profiles, and every context's download-started signal goes to the one callback given at
 * construction. Folders are created on demand, and a folder that cannot be made fails the window
 * that asked for it.
 */
#include "shell/gtk/run/profiles.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "shell/core/state/base_paths.hpp"

namespace orvelle::shell::gtk {
namespace {

// Creates the folder and any missing parents with owner-only permissions; a folder that already
// exists succeeds. A failure carries the path and the errno text.
std::expected<std::filesystem::path, ShellError> ensure_folder(std::filesystem::path folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return std::unexpected(error::ProfileFolder{folder.string(), std::strerror(errno)});
  }
  return folder;
}

// The application's folder in the user's data or cache folder, found as the path group finds it, from the
// environment of the moment; where that does not say (no HOME), under GLib's answer, which also asks the
// user database.
std::filesystem::path app_folder(paths::BaseDirectory directory, const gchar* glibBase, const std::string& identifier) {
  if (auto located = paths::locate(directory, paths::system_environment(identifier, std::nullopt))) return *located;
  return std::filesystem::path{glibBase} / identifier;
}

}  // namespace

Profiles::Profiles(std::string identifier, std::filesystem::path extensionDirectory, std::string startupScript,
                   ServeOwnOrigin serve, DownloadStarted downloadStarted)
    : identifier_(std::move(identifier)),
      extensionDirectory_(std::move(extensionDirectory)),
      startupScript_(std::move(startupScript)),
      serve_(std::move(serve)),
      downloadStarted_(std::move(downloadStarted)) {}

std::expected<WebKitWebContext*, ShellError> Profiles::context_for(const context::WindowSettings& window) {
  const std::string proxy = window.proxyUrl ? window.proxyUrl->text() : std::string{};
  // Key example: a window with data directory d and no proxy gets d and a newline; an incognito
  // window with a proxy gets incognito, a newline and the proxy text. So every incognito window
  // without a proxy shares one ephemeral context.
  const std::string profileKey =
      (window.incognito ? std::string{"incognito"} : window.dataDirectory.value_or("").string()) + '\n' + proxy;
  if (const auto found = profiles_.find(profileKey); found != profiles_.end()) return found->second.context.get();

  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (window.incognito) {
    manager = adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    // An explicit data directory holds both data and cache, the cache in its cache subfolder;
    // otherwise the user's data and cache folders each get a folder named after the identifier.
    const std::filesystem::path dataBase =
        window.dataDirectory ? *window.dataDirectory
                             : app_folder(paths::BaseDirectory::AppData, g_get_user_data_dir(), identifier_);
    const std::filesystem::path cacheBase =
        window.dataDirectory ? dataBase / "cache"
                             : app_folder(paths::BaseDirectory::AppCache, g_get_user_cache_dir(), identifier_);
    const auto data = ensure_folder(dataBase);
    if (!data) return std::unexpected(data.error());
    const auto cache = ensure_folder(cacheBase);
    if (!cache) return std::unexpected(cache.error());
    manager = adopt(webkit_website_data_manager_new("base-data-directory", data->c_str(), "base-cache-directory",
                                                    cache->c_str(), nullptr));
    // Cookies outlive the process, so a user who signed in to the dashboard stays signed in.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 (*data / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // Every context, incognito or not, fails a page whose TLS certificate does not validate instead
  // of loading it.
  webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
  // A proxy replaces the network proxy for this context only; the settings object is freed at the
  // end of the block.
  if (window.proxyUrl) {
    using ProxySettingsPtr = Owned<WebKitNetworkProxySettings, webkit_network_proxy_settings_free>;
    const ProxySettingsPtr settings{webkit_network_proxy_settings_new(proxy.c_str(), nullptr)};
    webkit_website_data_manager_set_network_proxy_settings(manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           settings.get());
  }

  auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_web_extensions_directory(context.get(), extensionDirectory_.c_str());
  // The extension runs the start-up script itself, in each top-level document of the context's pages.
  webkit_web_context_set_web_extensions_initialization_user_data(context.get(),
                                                                 g_variant_new_string(startupScript_.c_str()));
  register_own_scheme(context.get(), serve_);
  // The raw pointer is taken before the owning pointer moves into the map; the map entry keeps the
  // context and its signal connection alive as long as Profiles, and callers only borrow the
  // returned pointer.
  WebKitWebContext* raw = context.get();
  auto downloads = connect(raw, "download-started", &Profiles::on_download_started, this);
  profiles_.emplace(profileKey, Profile{std::move(context), std::move(downloads)});
  return raw;
}

void Profiles::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<Profiles*>(self)->downloadStarted_(download);
}

}  // namespace orvelle::shell::gtk
