/*
 * Holds the GTK backend's whole run. The constructor builds the shell state, request router,
 * bridge intake and web profiles, and run() leaves window creation to the first idle turn of the
 * GTK loop. Windows live in a vector of unique pointers and are found by label. Each window
 * reports back when its document changes or it is destroyed, and the last destruction quits the
 * loop. Setup and the network callback run inside the failure trap, so a fatal failure there stops
 * the loop and run() raises it again.
 */
#include "shell/gtk/run/application.hpp"

#include <algorithm>

#include "assets/asset_access.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "shell/core/groups/group_registry.hpp"
#include "shell/core/state/base_paths.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::gtk {
namespace {

// A window opened by a page is labelled "opened#" and a count: "#" is no character of a configured label,
// and the count skips any label in use besides.
constexpr std::string_view kOpenedLabel = "opened#";

std::optional<std::string> program_file_text() {
  const auto self = program_file();
  if (!self) return std::nullopt;
  return self->string();
}

}  // namespace

// Members are built in declaration order, so the router and profiles can read builder_ and plan_,
// which are already moved in; the start-up script key falls back to the builder key's text.
Application::Application(Builder&& builder, RunPlan&& plan, std::filesystem::path extensionDirectory)
    : builder_(std::move(builder)),
      plan_(std::move(plan)),
      state_(*this),
      router_(builder_.key(), plan_.frontendAddress, plan_.authority,
              builtin_groups(*this, state_,
                             GroupSetup{plan_.identity,
                                        paths::system_environment(plan_.identifier, program_file_text())}),
              builder_.settings().onAccessCheck),
      intake_(router_, trap_),
      running_(*this, state_),
      profiles_(plan_.identifier, std::move(extensionDirectory),
                startup_script(builder_.settings().startupScriptKey.value_or(builder_.key().text()), plan_.script),
                plan_.serveOwnOrigin,
                [this](WebKitDownload* download) { download_started(download); }),
      menus_(*this) {}

// Popping from the back ends page-opened and child windows before the windows they came from.
Application::~Application() {
  // The windows' parts refer to the application's; each window goes with everything it started.
  while (!windows_.empty()) windows_.pop_back();
}

// Setup runs from a one-shot idle source, which returning false removes, so window creation and
// any gtk_main_quit from the trap happen inside the running loop; once gtk_main returns, a kept
// fatal failure is raised again.
void Application::run() {
  ready_ = Source::idle(G_PRIORITY_DEFAULT, [this] {
    trap_.guarded([this] { setup(); });
    return false;
  });
  gtk_main();
  trap_.rethrow();
}

// Windows are created in plan order, so a parent must be planned before its child, and any failed
// plan or creation is fatal. Desktop following comes after all windows exist because it checks
// their themes.
void Application::setup() {
  for (const auto& planned : plan_.windows) {
    const auto created = planned ? create_window(*planned) : std::unexpected(planned.error());
    if (!created) {
      platform::raise_fatal("Failed to setup app: " + error_text(created.error()));
    }
  }
  follow_desktop();
  if (plan_.assets) plan_.assets->start_hook(running_);
  if (builder_.settings().onReady) builder_.settings().onReady(running_);
}

ShellWindow* Application::find(std::string_view label) const {
  const auto found = std::ranges::find(windows_, label, &ShellWindow::label);
  return found == windows_.end() ? nullptr : found->get();
}

std::expected<void, ShellError> Application::create_window(const WindowPlan& plan) {
  const context::WindowSettings& s = plan.settings;
  if (find(s.label)) return std::unexpected(error::DuplicateWindowLabel{s.label});
  if (s.parent && !find(*s.parent)) return std::unexpected(error::ParentWindowMissing{s.label, *s.parent});
  auto context = profiles_.context_for(s);
  if (!context) return std::unexpected(context.error());
  windows_.push_back(std::make_unique<ShellWindow>(*this, plan, *context, nullptr));
  windows_.back()->open();
  return {};
}

// The copy of the opener's plan loses its parent and position, becomes visible and gets a fresh
// label; no context is passed, since new_view builds a related view from the opener's. With
// windowsOpened_ at 2 the first try is opened#3, and the counter never goes back, so a closed
// window's label is not reused.
ShellWindow* Application::open_window(ShellWindow& opener, const std::string& address) {
  WindowPlan plan = opener.plan();
  const auto configured = [this](const std::string& label) {
    return std::ranges::any_of(plan_.windows, [&](const auto& p) { return p && p->settings.label == label; });
  };
  do {
    plan.settings.label = std::string{kOpenedLabel} + std::to_string(++windowsOpened_);
  } while (find(plan.settings.label) || configured(plan.settings.label));
  plan.settings.parent.reset();
  plan.settings.visible = true;
  plan.address = address;
  plan.position.reset();
  auto& opened = *windows_.emplace_back(std::make_unique<ShellWindow>(*this, std::move(plan), nullptr, opener.view()));
  opened.open_for_page();
  return &opened;
}

void Application::document_replaced(ShellWindow& window) {
  intake_.page_gone(window.label());
  state_.document_replaced(window.label());
}

// erase_if destroys the ShellWindow while its own destroy handler is running, so nothing may use
// `window` after that line.
void Application::window_destroyed(ShellWindow& window) {
  intake_.page_gone(window.label());
  state_.webview_closed(window.label());
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  // As any GTK program: the loop ends with the last window, and the run returns.
  if (windows_.empty()) gtk_main_quit();
}

// Profiles routes every context's downloads here; the owner is the window whose view is the
// download's web view.
void Application::download_started(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const auto owner = std::ranges::find(windows_, view, &ShellWindow::view);
  // A download that no window's page started has nobody to ask where it goes.
  if (owner == windows_.end()) return webkit_download_cancel(download);
  (*owner)->downloads().take(download);
}

// A builder handler replaces the desktop launch; otherwise the launch is asynchronous and its
// result is read only to free any error.
void Application::open_on_desktop(const std::string& address) {
  if (builder_.settings().openOnDesktop) {
    builder_.settings().openOnDesktop(address);
    return;
  }
  auto launch = adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
  g_app_info_launch_default_for_uri_async(
      address.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        // Without a handler for the address nothing opens, as in any other program on this desktop.
        GErrorPtr ignored;
        (void)g_app_info_launch_default_for_uri_finish(result, out(ignored));
      },
      nullptr);
}

// Follows the desktop's network state and, when no window chooses a theme, its colour scheme.
void Application::follow_desktop() {
  networkWatch_ = connect(g_network_monitor_get_default(), "network-changed", &Application::on_network_changed, this);
  // One window with its own theme rules out the desktop theme, because both write the dark
  // preference of the default GtkSettings, which every window shares.
  const bool chosen = std::ranges::any_of(windows_, [](const auto& w) { return w->plan().settings.theme.has_value(); });
  if (!chosen) desktopTheme_ = std::make_unique<DesktopTheme>();
}

void Application::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (!available) return;
  auto* app = static_cast<Application*>(self);
  app->trap_.guarded([app] {
    for (const auto& w : app->windows_) w->recovery().network_back();
  });
}

// Computed once and cached, the empty result included: no icon, RGBA bytes shorter than width ×
// height × 4 (a 16×16 icon needs 1024), or a failed PNG encoding all leave it empty. The pixbuf
// reads the plan's bytes in place, at four bytes per pixel per row.
const std::string& Application::icon_address() {
  if (iconAddress_) return *iconAddress_;
  iconAddress_.emplace();
  if (!plan_.windowIcon) return *iconAddress_;
  const auto& icon = *plan_.windowIcon;
  if (icon.rgba.size() < std::size_t{4} * icon.width * icon.height) return *iconAddress_;
  const GBytesPtr bytes{g_bytes_new_static(icon.rgba.data(), icon.rgba.size())};
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gchar* png = nullptr;
  gsize size = 0;
  GErrorPtr failure;
  // The page goes without the icon rather than without its message.
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", out(failure), nullptr)) return *iconAddress_;
  const GCharPtr owned{png};
  const GCharPtr encoded{g_base64_encode(reinterpret_cast<const guchar*>(png), size)};
  *iconAddress_ = std::string{"data:image/png;base64,"} + encoded.get();
  return *iconAddress_;
}

GtkWindow* native_window(RunningApp& app, std::string_view label) {
  auto* gtk = dynamic_cast<Application*>(&app.host());
  ShellWindow* w = gtk ? gtk->find(label) : nullptr;
  return w ? w->window() : nullptr;
}

WebKitWebView* native_webview(RunningApp& app, std::string_view label) {
  auto* gtk = dynamic_cast<Application*>(&app.host());
  ShellWindow* w = gtk ? gtk->find(label) : nullptr;
  return w ? w->view() : nullptr;
}

}  // namespace orvelle::shell::gtk
