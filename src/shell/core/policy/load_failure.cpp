/*
 * Builds the self-contained HTML page shown when a page fails to load. It supplies fixed English
 * sentences for each load failure and each certificate problem, an HTML escaper and an inline
 * style sheet. Each text taken from FailurePage passes through utf8_lossy and escape_html before
 * it enters the markup. is_failed_answer decides which server answers count as a failure.
 */
#include "shell/core/policy/load_failure.hpp"

#include "platform/utf8.hpp"

namespace orvelle::shell::policy {

std::string_view failure_reason(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::Offline:
      return "This computer is not connected to a network.";
    case LoadFailure::NameNotFound:
      return "The server's name could not be found. The network may be down, or the address may be wrong.";
    case LoadFailure::Unreachable:
      return "The server could not be reached. The network may be down.";
    case LoadFailure::Refused:
      return "The server refused the connection. It may be down or restarting.";
    case LoadFailure::TimedOut:
      return "The server did not answer in time.";
    case LoadFailure::ConnectionLost:
      return "The connection to the server was lost before the page had arrived.";
    case LoadFailure::Insecure:
      return "The connection is not secure: the server's certificate could not be verified, so the page was "
             "not opened. There is no way past this check; if it persists, tell the people who run the server.";
    case LoadFailure::ServerError:
      return "The server ran into a problem and sent no page.";
    case LoadFailure::Other:
      return "The page could not be loaded.";
  }
  // Each enumerator returns inside the switch. This return covers a value outside the enumeration.
  return "The page could not be loaded.";
}

std::string_view certificate_problem_text(CertificateProblem problem) {
  switch (problem) {
    case CertificateProblem::UnknownIssuer:
      return "The certificate was not issued by an authority that this computer trusts.";
    case CertificateProblem::WrongAddress:
      return "The certificate belongs to another address.";
    case CertificateProblem::NotYetValid:
      return "The certificate is not valid yet.";
    case CertificateProblem::Expired:
      return "The certificate has expired.";
    case CertificateProblem::Revoked:
      return "The certificate has been revoked.";
    case CertificateProblem::Insecure:
      return "The certificate uses an insecure algorithm.";
    case CertificateProblem::Other:
      return "The certificate could not be checked.";
  }
  return "The certificate could not be checked.";
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Escaping all five of &, <, >, " and ' lets the result sit in element text and in either kind
  // of quoted attribute.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Invalid UTF-8 is replaced before escaping, so the page, which declares utf-8, holds only valid
// text.
std::string escaped(std::string_view text) { return escape_html(platform::utf8_lossy(text)); }

constexpr std::string_view kStyle = R"css(
html { color-scheme: light dark; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
       font: 15px/1.5 system-ui, sans-serif; background: Canvas; color: CanvasText; }
main { max-width: 36em; padding: 2em; text-align: center; }
h1 { font-size: 1.4em; font-weight: 600; margin: 0.4em 0 1em; }
.address { font-family: monospace; word-break: break-all; opacity: 0.8; }
.detail, .retrying { font-size: 0.85em; opacity: 0.7; }
ul.detail { list-style: none; padding: 0; }
a.retry { display: inline-block; margin-top: 1.2em; padding: 0.5em 1.6em; border-radius: 6px;
          background: #2f6fdb; color: #fff; text-decoration: none; font-weight: 600; }
a.retry:focus { outline: 2px solid #2f6fdb; outline-offset: 2px; }
)css";

}  // namespace

std::string failure_page_html(const FailurePage& page) {
  // The product name and address are escaped once and reused; the address appears both as text and
  // in the retry link.
  const std::string product = escaped(page.productName);
  const std::string address = escaped(page.address);
  std::string html;
  html += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">";
  // The page's own policy forbids scripts and every load except data: images and inline styles. An
  // iconAddress that is not a data: address will therefore not display.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
          "style-src 'unsafe-inline'\">";
  html += "<title>" + product + "</title><style>";
  html += kStyle;
  html += "</style></head><body><main>";
  // An empty icon address leaves out the img element altogether.
  if (!page.iconAddress.empty()) {
    html += "<img class=\"icon\" alt=\"\" width=\"64\" height=\"64\" src=\"" + escaped(page.iconAddress) + "\">";
  }
  html += "<h1>" + product + "</h1>";
  html += "<p class=\"reason\">" + escape_html(failure_reason(page.failure));
  // For example, ServerError with status 502 reads "The server ran into a problem and sent no
  // page. (HTTP status 502)".
  if (page.status) html += " (HTTP status " + std::to_string(*page.status) + ")";
  html += "</p>";
  html += "<p class=\"address\">" + address + "</p>";
  if (!page.certificate.empty()) {
    html += "<ul class=\"detail\">";
    // Each certificate problem becomes one list item, in the order given.
    for (const auto problem : page.certificate) html += "<li>" + escape_html(certificate_problem_text(problem)) + "</li>";
    html += "</ul>";
  }
  if (!page.detail.empty()) html += "<p class=\"detail\">" + escaped(page.detail) + "</p>";
  // Following the retry link loads the failed address again.
  html += "<a class=\"retry\" role=\"button\" href=\"" + address + "\">" + std::string{kTryAgain} + "</a>";
  html += "<p class=\"retrying\">The window also tries again by itself while it is open.</p>";
  html += "</main></body></html>";
  return html;
}

bool is_failed_answer(unsigned status, std::optional<std::uint64_t> announcedLength) {
  // Only a 5xx answer that announced a length of exactly zero counts. A 503 with length 0 is a
  // failure, while a 500 with an unknown length or a non-zero length is not.
  return status >= 500 && status <= 599 && announcedLength == 0;
}

}  // namespace orvelle::shell::policy
