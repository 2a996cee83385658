#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/core/state/shell_state.hpp"

// For tests and tools that drive the GTK backend: the native objects behind a running shell.
namespace orvelle::shell::gtk {

// The window or web view of a label; nullptr when there is none or the app is not the GTK backend's.
GtkWindow* native_window(RunningApp& app, std::string_view label);
WebKitWebView* native_webview(RunningApp& app, std::string_view label);

}  // namespace orvelle::shell::gtk
