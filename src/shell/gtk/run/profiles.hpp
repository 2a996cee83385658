#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "context/window_settings.hpp"
#include "shell/core/run/shell_error.hpp"
#include "shell/gtk/bridge/own_scheme.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/glib/signal_connection.hpp"

namespace orvelle::shell::gtk {

// The web engine's side of the windows: one web context per profile, with the own origin, the web process
// extension and the start-up script it runs, the persistent cookie store and the network policy. Windows that share a profile and a proxy
// share one context, and so one set of cookies.
class Profiles {
 public:
  // Receives every download of every context.
  using DownloadStarted = std::function<void(WebKitDownload*)>;

  Profiles(std::string identifier, std::filesystem::path extensionDirectory, std::string startupScript,
           ServeOwnOrigin serve, DownloadStarted downloadStarted);
  Profiles(const Profiles&) = delete;
  Profiles& operator=(const Profiles&) = delete;

  // The context of the window's profile, made when it is the first window of it.
  std::expected<WebKitWebContext*, ShellError> context_for(const context::WindowSettings& window);

 private:
  struct Profile {
    GObjectPtr<WebKitWebContext> context;
    SignalConnection downloads;
  };
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

  std::string identifier_;
  std::filesystem::path extensionDirectory_;
  std::string startupScript_;
  ServeOwnOrigin serve_;
  DownloadStarted downloadStarted_;
  std::map<std::string, Profile> profiles_;
};

}  // namespace orvelle::shell::gtk
