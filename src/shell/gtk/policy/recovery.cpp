#include "shell/gtk/policy/recovery.hpp"

#include <utility>
#include <vector>

#include "shell/gtk/run/application.hpp"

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

Recovery::Recovery(ShellWindow& window)
    : window_(window),
      failed_(connect(window.view(), "load-failed", &Recovery::on_load_failed, this)),
      tlsFailed_(connect(window.view(), "load-failed-with-tls-errors", &Recovery::on_tls_failed, this)) {}

void Recovery::refuse_answer(std::string address, unsigned status) {
  refused_ = RefusedAnswer{std::move(address), status};
}

bool Recovery::is_try_again(std::string_view address, WebKitNavigationType type) const {
  return failure_ && failure_->shown && address == failure_->address && type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

gboolean Recovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError* failure,
                                  gpointer self) {
  auto* r = static_cast<Recovery*>(self);
  bool shown = false;
  r->window_.app().trap().guarded([&] { shown = r->load_failed(address ? address : "", failure); });
  return shown;
}

bool Recovery::load_failed(const std::string& address, const GError* failure) {
  const auto refused = std::exchange(refused_, std::nullopt);
  // A load that the shell or the page stopped on purpose, or that became a download, is no failure.
  if (g_error_matches(failure, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    if (!refused || refused->address != address) return false;
    show(address, {.failure = LoadFailure::ServerError, .status = refused->status});
    return true;
  }
  if (g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(failure, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return false;
  }
  show(address, {.failure = classify(failure, network_available()), .detail = failure->message});
  return true;
}

gboolean Recovery::on_tls_failed(WebKitWebView*, const char* address, GTlsCertificate*, GTlsCertificateFlags problems,
                                 gpointer self) {
  auto* r = static_cast<Recovery*>(self);
  r->window_.app().trap().guarded([&] {
    r->show(address ? address : "", {.failure = LoadFailure::Insecure, .certificate = problems_of(problems)});
  });
  return TRUE;
}

void Recovery::show(const std::string& address, policy::FailurePage page) {
  Application& app = window_.app();
  page.productName = app.plan().identity.name;
  page.iconAddress = app.icon_address();
  page.address = address;
  // The page on show, if it is one, stays the failure page until the new one replaces it.
  const bool shown = failure_ && failure_->shown;
  Failure& f = failure_.emplace(Failure{.address = address, .shown = shown, .retries = {}});
  webkit_web_view_load_alternate_html(window_.view(), policy::failure_page_html(page).c_str(), address.c_str(),
                                      nullptr);
  // Counted from this failure, so that a retry that fails at once does not start the next one early.
  f.retries = Source::timeout(app.settings().retryPeriod, [this] {
    // A retry under way is left to finish; its failure starts the period anew.
    if (!webkit_web_view_is_loading(window_.view())) retry();
    return true;
  });
}

void Recovery::retry() {
  // Reloading the failure page loads the address that failed again, in its place in the history.
  webkit_web_view_reload(window_.view());
}

void Recovery::committed() {
  if (!failure_) return;
  WebKitWebResource* main = webkit_web_view_get_main_resource(window_.view());
  const char* document = main ? webkit_web_resource_get_uri(main) : nullptr;
  if (failure_->pending && document && document == kFailurePageDocument) {
    failure_->pending = false;
    failure_->shown = true;
    return;
  }
  // Another document replaced the failure page: the retries end with it.
  failure_.reset();
}

void Recovery::network_back() {
  if (failure_ && failure_->shown) retry();
}

std::optional<std::string_view> Recovery::sender_instead() const {
  if (failure_ && failure_->shown) return kFailurePageDocument;
  return std::nullopt;
}

}  // namespace orvelle::shell::gtk
