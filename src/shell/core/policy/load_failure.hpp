#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page that a window shows in place of a main-frame load that failed: what went wrong, in plain words,
// and a way to try again. It is the shell's own page, but never one of the own origin: it carries no script
// and its texts are all escaped.
namespace orvelle::shell::policy {

enum class LoadFailure : std::uint8_t {
  // The computer has no network at all.
  Offline,
  // The server's name does not resolve.
  NameNotFound,
  // No route leads to the server.
  Unreachable,
  Refused,
  TimedOut,
  // The connection broke or was reset before the page had arrived.
  ConnectionLost,
  // The server's certificate failed verification; the shell offers no way past that.
  Insecure,
  // A 5xx answer without a page.
  ServerError,
  Other,
};

// What made a certificate fail, one entry for each of the engine's findings.
enum class CertificateProblem : std::uint8_t { UnknownIssuer, WrongAddress, NotYetValid, Expired, Revoked, Insecure, Other };

struct FailurePage {
  std::string_view productName{};
  // A data: address of the product's icon; empty for none.
  std::string_view iconAddress{};
  // The address that failed to load.
  std::string_view address{};
  LoadFailure failure = LoadFailure::Other;
  // The HTTP status of a ServerError.
  std::optional<unsigned> status{};
  std::vector<CertificateProblem> certificate{};
  // The web engine's own words for the failure, shown small beneath the reason; empty for none.
  std::string_view detail{};
};

// The button's caption.
inline constexpr std::string_view kTryAgain = "Try again";

// The reason in plain words.
std::string_view failure_reason(LoadFailure failure);
std::string_view certificate_problem_text(CertificateProblem problem);

// The whole page. Every text from the failure is made valid UTF-8 and escaped; a content security policy
// keeps every script and every load but the icon out of it. Its one link, "Try again", leads to the address
// that failed.
std::string failure_page_html(const FailurePage& page);

// Text safe in HTML content and in quoted attribute values.
std::string escape_html(std::string_view text);

// Whether an HTTP answer counts as a failed load: a server error (5xx) whose headers announce an empty
// body. Any other answer is the server's own page, shown as it is.
bool is_failed_answer(unsigned status, std::optional<std::uint64_t> announcedLength);

}  // namespace orvelle::shell::policy
