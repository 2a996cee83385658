// Runs the shell with one local page in window "main" and answers each line "report" on standard input
// with what that page is told of the theme: "theme=<plugin:window|theme> media=<prefers-color-scheme>".
// With --theme=dark or --theme=light the window chooses its theme. Ends when standard input closes.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "context/app_context.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace {

using namespace orvelle;

// Runs as the body of an async function, which is why await may be used; it asks the shell's
// bridge for the window's theme and reads the page's prefers-color-scheme media query.
constexpr const char* kReport = R"js(
  const theme = await window.__SHELL_BRIDGE__.invoke('plugin:window|theme', {});
  return 'theme=' + theme + ' media=' + (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');)js";

// Prints one line for each report: the script's string, or "failed=" followed by the error's
// message. stdout is flushed so a parent reading through a pipe gets the line straight away.
void report(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view, kReport, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* failure = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (!value) {
          std::printf("failed=%s\n", failure->message);
          g_error_free(failure);
        } else {
          char* text = jsc_value_to_string(value);
          std::printf("%s\n", text);
          g_free(text);
          g_object_unref(value);
        }
        std::fflush(stdout);
      },
      nullptr);
}

// State shared by onReady, the load-changed handler and the input watch; app is set in onReady
// before any load can finish.
struct Probe {
  shell::RunningApp* app = nullptr;
  bool loaded = false;
};

// Any status other than a normal line, such as end of input or an error, closes window "main",
// which ends the run; the watch then removes itself. Lines that do not start with "report" are
// read and ignored.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  char* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_window_close(shell::gtk::native_window(*probe->app, "main"));
    return G_SOURCE_REMOVE;
  }
  if (std::string_view{line}.starts_with("report")) report(shell::gtk::native_webview(*probe->app, "main"));
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so plan.authority keeps pointing at a live object for the whole run.
  static const context::AppContext product = context::build_app_context(assets::AssetTable{});
  shell::RunPlan plan;
  plan.identity = {"Orvelle Retail", "0.1.0", std::string{context::kProductLiterals.identifier}};
  plan.identifier = context::kProductLiterals.identifier;
  shell::WindowPlan window;
  window.settings.label = "main";
  window.address = "trevane://localhost/";
  // Unknown arguments are ignored; if both theme flags are given, the one that comes last wins.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    if (argument == "--theme=dark") window.settings.theme = context::WindowTheme::Dark;
    if (argument == "--theme=light") window.settings.theme = context::WindowTheme::Light;
  }
  plan.windows.emplace_back(std::move(window));
  plan.authority = &product.accessAuthority;
  // Every path of the shell's own origin gets this same small page.
  plan.serveOwnOrigin = [](std::string_view) {
    shell::OwnOriginResponse page;
    page.media_type = "text/html";
    const std::string_view body = "<!doctype html><title>probe</title>";
    page.body.assign(body.begin(), body.end());
    return page;
  };

  Probe probe;
  auto builder = shell::Builder::with_defaults();
  builder.settings().onReady = [&probe](shell::RunningApp& app) {
    probe.app = &app;
    WebKitWebView* view = shell::gtk::native_webview(app, "main");
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
      auto* p = static_cast<Probe*>(data);
      // Only the first finished load counts, so a later load cannot add a second input watch.
      if (event != WEBKIT_LOAD_FINISHED || p->loaded) return;
      p->loaded = true;
      // Lines are read only once the page can answer them.
      GIOChannel* input = g_io_channel_unix_new(0);
      // G_IO_HUP is watched as well, so a closed standard input wakes on_input, whose read then
      // fails and closes the window. The watch holds its own reference to the channel, so this one
      // can be dropped.
      g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &on_input, p);
      g_io_channel_unref(input);
      // "ready" is the line the parent waits for before it sends anything.
      std::printf("ready\n");
      std::fflush(stdout);
    }), &probe);
  };
  // Exits with 0 only when the run succeeded.
  const auto ran = shell::run_plan(std::move(builder), std::move(plan));
  return ran ? 0 : 1;
}
