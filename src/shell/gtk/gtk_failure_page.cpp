// A main-frame load that failed: the shell's failure page in its place, tried again when the desktop's
// network monitor reports the network back and on a period while the window is open, until a document of
// the address replaces it.

#include <algorithm>
#include <utility>

#include "shell/gtk/gtk_app.hpp"

namespace orvelle::shell::gtk {
namespace {

using policy::LoadFailure;

// The failure page is alternate content without a base: its document is "about:blank", a page of no origin,
// whichever address it tells of.
constexpr std::string_view kFailurePageDocument = "about:blank";

LoadFailure classify(const GError* failure, bool online) {
  const LoadFailure offline = LoadFailure::Offline;
  if (failure->domain == G_RESOLVER_ERROR) return online ? LoadFailure::NameNotFound : offline;
  if (failure->domain == G_TLS_ERROR) return LoadFailure::Insecure;
  if (failure->domain == G_IO_ERROR) {
    switch (failure->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::Refused;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return online ? LoadFailure::NameNotFound : offline;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return online ? LoadFailure::Unreachable : offline;
      case G_IO_ERROR_TIMED_OUT:
        return online ? LoadFailure::TimedOut : offline;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return LoadFailure::ConnectionLost;
      default:
        break;
    }
  }
  if (g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT)) return LoadFailure::ConnectionLost;
  return online ? LoadFailure::Other : offline;
}

std::vector<policy::CertificateProblem> problems_of(GTlsCertificateFlags flags) {
  using policy::CertificateProblem;
  static constexpr std::pair<GTlsCertificateFlags, CertificateProblem> kFlags[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::UnknownIssuer},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::WrongAddress},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::NotYetValid},
      {G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::Expired},
      {G_TLS_CERTIFICATE_REVOKED, CertificateProblem::Revoked},
      {G_TLS_CERTIFICATE_INSECURE, CertificateProblem::Insecure},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::Other},
  };
  std::vector<CertificateProblem> problems;
  for (const auto& [flag, problem] : kFlags) {
    if ((flags & flag) != 0) problems.push_back(problem);
  }
  if (problems.empty()) problems.push_back(CertificateProblem::Other);
  return problems;
}

bool network_available() { return g_network_monitor_get_network_available(g_network_monitor_get_default()); }

}  // namespace

gboolean GtkApp::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError* failure, gpointer data) {
  auto* w = static_cast<Window*>(data);
  bool shown = false;
  w->app->guarded([&] { shown = w->app->load_failed(*w, address ? address : "", failure); });
  return shown;
}

bool GtkApp::load_failed(Window& w, const std::string& address, const GError* failure) {
  const auto refused = w.recovery ? std::exchange(w.recovery->refused, std::nullopt) : std::nullopt;
  // A load that the shell or the page stopped on purpose, or that became a download, is no failure.
  if (g_error_matches(failure, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    if (!refused || refused->address != address) return false;
    show_failure(w, address, {.failure = LoadFailure::ServerError, .status = refused->status});
    return true;
  }
  if (g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(failure, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return false;
  }
  show_failure(w, address, {.failure = classify(failure, network_available()), .detail = failure->message});
  return true;
}

gboolean GtkApp::on_tls_failed(WebKitWebView*, const char* address, GTlsCertificate*, GTlsCertificateFlags problems,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->app->guarded([&] {
    w->app->show_failure(*w, address ? address : "",
                         {.failure = LoadFailure::Insecure, .certificate = problems_of(problems)});
  });
  return TRUE;
}

void GtkApp::show_failure(Window& w, const std::string& address, policy::FailurePage page) {
  if (!w.recovery) w.recovery = std::make_unique<LoadRecovery>();
  LoadRecovery& r = *w.recovery;
  const std::string icon = icon_address();
  page.productName = plan_.identity.name;
  page.iconAddress = icon;
  page.address = address;
  r.address = address;
  r.pending = true;
  webkit_web_view_load_alternate_html(w.view, policy::failure_page_html(page).c_str(), address.c_str(), nullptr);
  // Counted from this failure, so that a retry that fails at once does not start the next one early.
  if (r.retryTimer != 0) g_source_remove(r.retryTimer);
  const auto period = std::max<std::chrono::milliseconds::rep>(builder_.settings().retryPeriod.count(), 1);
  r.retryTimer = g_timeout_add(static_cast<guint>(std::min<std::chrono::milliseconds::rep>(period, G_MAXUINT)),
                               +[](gpointer data) {
                                 auto* window = static_cast<Window*>(data);
                                 // A retry under way is left to finish; its failure starts the period anew.
                                 if (!webkit_web_view_is_loading(window->view)) {
                                   window->app->guarded([window] { window->app->retry(*window); });
                                 }
                                 return gboolean{G_SOURCE_CONTINUE};
                               },
                               &w);
}

void GtkApp::retry(Window& w) {
  // Reloading the failure page loads the address that failed again, in its place in the history.
  webkit_web_view_reload(w.view);
}

void GtkApp::on_recovery_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<Window*>(data);
  w->app->guarded([w] { w->app->document_committed(*w); });
}

void GtkApp::document_committed(Window& w) {
  if (!w.recovery) return;
  LoadRecovery& r = *w.recovery;
  WebKitWebResource* main = webkit_web_view_get_main_resource(w.view);
  const char* document = main ? webkit_web_resource_get_uri(main) : nullptr;
  if (r.pending && document && document == kFailurePageDocument) {
    r.pending = false;
    r.shown = true;
    return;
  }
  // Another document replaced the failure page: the retries end with it.
  w.recovery.reset();
}

std::string_view GtkApp::sender_address(const Window& w, std::string_view reported) {
  return w.recovery && w.recovery->shown ? kFailurePageDocument : reported;
}

void GtkApp::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (!available) return;
  auto* app = static_cast<GtkApp*>(self);
  app->guarded([app] {
    for (const auto& w : app->windows_) {
      if (w->recovery && w->recovery->shown) app->retry(*w);
    }
  });
}

std::string GtkApp::icon_address() const {
  if (!plan_.windowIcon) return {};
  const auto& icon = *plan_.windowIcon;
  if (icon.rgba.size() < std::size_t{4} * icon.width * icon.height) return {};
  const GBytesPtr bytes{g_bytes_new_static(icon.rgba.data(), icon.rgba.size())};
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gchar* png = nullptr;
  gsize size = 0;
  GError* failure = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", &failure, nullptr)) {
    // The page goes without the icon rather than without its message.
    g_error_free(failure);
    return {};
  }
  const GCharPtr owned{png};
  const GCharPtr encoded{g_base64_encode(reinterpret_cast<const guchar*>(png), size)};
  return std::string{"data:image/png;base64,"} + encoded.get();
}

}  // namespace orvelle::shell::gtk
