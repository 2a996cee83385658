/*
 * Checks the shell's policy functions with table cases. One group sorts an address into InShell,
 * OnDesktop or Refused, both for a new window compared with the own site and for an ordinary
 * navigation. Another builds the load-failure page, and the tests check that every text from the
 * failure is HTML-escaped. A third decides which HTTP answers count as failed. The last picks the
 * theme shown from the desktop colour scheme, a theme variable and a theme name. Each loop streams
 * the input into the failure message so the failing case is named.
 */
#include <gtest/gtest.h>

#include "shell/core/policy/load_failure.hpp"
#include "shell/core/policy/theme_choice.hpp"
#include "shell/core/policy/window_opening.hpp"

namespace orvelle::shell::policy {
namespace {

// The cases show that a new window stays in the shell only on the same scheme, host and effective
// port as the site. Host case and user info are ignored, and 443 equals no port. Subdomains,
// suffixed hosts, other ports and http all go to the desktop, as do mailto and tel. Other schemes,
// empty text and text without a valid scheme are refused.
TEST(WindowOpening, NewWindowsOfTheOwnSiteStayInTheShellOtherWebAddressesAndMailGoToTheDesktop) {
  constexpr std::string_view kSite = "https://dashboard.example/app/";
  const std::pair<std::string_view, Opening> cases[] = {
      {"https://dashboard.example/reports?id=1#top", Opening::InShell},
      {"https://DASHBOARD.example:443/", Opening::InShell},
      {"https://user@dashboard.example/", Opening::InShell},
      {"https://dashboard.example:8443/", Opening::OnDesktop},
      {"http://dashboard.example/", Opening::OnDesktop},
      {"https://login.dashboard.example/", Opening::OnDesktop},
      {"https://dashboard.example.evil.example/", Opening::OnDesktop},
      {"HTTPS://elsewhere.example/", Opening::OnDesktop},
      {"mailto:someone@example.com?subject=a b", Opening::OnDesktop},
      {"tel:+1 555 0100", Opening::OnDesktop},
      {"javascript:alert(1)", Opening::Refused},
      {"file:///etc/passwd", Opening::Refused},
      {"data:text/html,<script>alert(1)</script>", Opening::Refused},
      {"about:blank", Opening::Refused},
      {"blob:https://dashboard.example/0b1d", Opening::Refused},
      {"trevane://localhost/", Opening::Refused},
      {"ftp://dashboard.example/", Opening::Refused},
      {"", Opening::Refused},
      {"no scheme at all", Opening::Refused},
      {"1http://dashboard.example/", Opening::Refused},
  };
  for (const auto& [address, opening] : cases) EXPECT_EQ(new_window_opening(address, kSite), opening) << address;
  // A scheme refused in the table is accepted when the site itself uses it and the address matches
  // the site.
  EXPECT_EQ(new_window_opening("trevane://localhost/other.html", "trevane://localhost/"), Opening::InShell);
  EXPECT_EQ(new_window_opening("http://127.0.0.1:8080/a", "http://127.0.0.1:8080/"), Opening::InShell);
  EXPECT_EQ(new_window_opening("http://127.0.0.1:8081/a", "http://127.0.0.1:8080/"), Opening::OnDesktop);
  // For http the explicit port 80 counts as the same as no port.
  EXPECT_EQ(new_window_opening("http://dashboard.example:80/", "http://dashboard.example/"), Opening::InShell);
}

// Unlike new windows, a navigation keeps any http or https address, the custom scheme,
// about:blank, data and blob in the web view. mailto and tel go to the desktop whatever their
// letter case. file and unknown schemes are refused, also in capitals.
TEST(WindowOpening, NavigationsLoadWhatTheWebViewServesAndRefuseFilesAndUnknownSchemes) {
  const std::pair<std::string_view, Opening> cases[] = {
      {"https://anywhere.example/", Opening::InShell},
      {"http://127.0.0.1:1/", Opening::InShell},
      {"trevane://localhost/index.html", Opening::InShell},
      {"about:blank", Opening::InShell},
      {"data:text/html,<p>x</p>", Opening::InShell},
      {"blob:https://anywhere.example/0b1d", Opening::InShell},
      {"MAILTO:someone@example.com", Opening::OnDesktop},
      {"tel:+15550100", Opening::OnDesktop},
      {"file:///home/user/report.pdf", Opening::Refused},
      {"FILE:///etc/passwd", Opening::Refused},
      {"ftp://files.example/", Opening::Refused},
      {"ms-settings:privacy", Opening::Refused},
      {"", Opening::Refused},
  };
  for (const auto& [address, opening] : cases) EXPECT_EQ(navigation_opening(address), opening) << address;
}

TEST(FailurePageHtml, EscapesEveryTextFromTheFailureAndLinksTryAgainToTheAddress) {
  // The address mixes a tag, quotes and an already-escaped "&amp;" so each escape rule is
  // exercised once.
  const std::string address = "https://x.example/<script>alert('a')</script>?q=\"&amp;";
  const std::string html = failure_page_html({.productName = "Orvelle <Retail>",
                                              .iconAddress = "data:image/png;base64,AAAA\"onerror=\"x",
                                              .address = address,
                                              .failure = LoadFailure::Refused,
                                              .detail = "Could not connect: <b>refused</b> \xff"});
  // Raw markup from the address, the detail or the icon address must not survive into the page.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("\"onerror"), std::string::npos);
  // & becomes &amp; (so "&amp;" turns into "&amp;amp;"), ' becomes &#39; and " becomes &quot;.
  const std::string escaped = "https://x.example/&lt;script&gt;alert(&#39;a&#39;)&lt;/script&gt;?q=&quot;&amp;amp;";
  EXPECT_NE(html.find("<p class=\"address\">" + escaped + "</p>"), std::string::npos) << html;
  // The retry link reuses the same escaped address as its href.
  EXPECT_NE(html.find("<a class=\"retry\" role=\"button\" href=\"" + escaped + "\">Try again</a>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Orvelle &lt;Retail&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"detail\">Could not connect: &lt;b&gt;refused&lt;/b&gt; \xef\xbf\xbd</p>"),
            std::string::npos)
      << "ill-formed bytes become U+FFFD";
  EXPECT_NE(html.find(std::string{failure_reason(LoadFailure::Refused)}), std::string::npos);
  // The page's content security policy allows only data: images and inline styles, matching a page
  // with no script.
  EXPECT_NE(html.find("content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\""), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos) << "the page carries no script of its own";
}

TEST(FailurePageHtml, SaysWhatATlsFailureAndAServerErrorAre) {
  // productName "P" is kept short; only the Insecure texts and the certificate list are under
  // test.
  const std::string insecure =
      failure_page_html({.productName = "P",
                         .address = "https://x.example/",
                         .failure = LoadFailure::Insecure,
                         .certificate = {CertificateProblem::UnknownIssuer, CertificateProblem::Expired}});
  EXPECT_NE(insecure.find("The connection is not secure"), std::string::npos);
  EXPECT_NE(insecure.find("There is no way past this check"), std::string::npos);
  // Each certificate problem becomes one list item, in the order given.
  EXPECT_NE(insecure.find("<li>" + std::string{certificate_problem_text(CertificateProblem::UnknownIssuer)} + "</li><li>" +
                          std::string{certificate_problem_text(CertificateProblem::Expired)} + "</li>"),
            std::string::npos);
  // Equal counts of < and > serve as a rough check that no stray bracket from the inputs reached
  // the page.
  EXPECT_EQ(std::ranges::count(insecure, '<'), std::ranges::count(insecure, '>'));
  const std::string server =
      failure_page_html({.address = "https://x.example/", .failure = LoadFailure::ServerError, .status = 502});
  // The status is appended to the server-error reason in parentheses.
  EXPECT_NE(server.find(std::string{failure_reason(LoadFailure::ServerError)} + " (HTTP status 502)</p>"),
            std::string::npos);
  EXPECT_EQ(server.find("<img"), std::string::npos) << "no icon without its address";
}

TEST(FailurePageHtml, OnlyServerErrorsThatAnnounceNoBodyCountAsFailedAnswers) {
  // A failed answer needs a 5xx status and a body length known to be zero; 600 lies outside the
  // range.
  EXPECT_TRUE(is_failed_answer(500, 0));
  EXPECT_TRUE(is_failed_answer(503, 0));
  EXPECT_TRUE(is_failed_answer(599, 0));
  EXPECT_FALSE(is_failed_answer(503, 120)) << "a page of the server's own";
  EXPECT_FALSE(is_failed_answer(503, std::nullopt)) << "a body of unknown length may hold a page";
  EXPECT_FALSE(is_failed_answer(404, 0));
  EXPECT_FALSE(is_failed_answer(401, 0));
  EXPECT_FALSE(is_failed_answer(204, 0));
  EXPECT_FALSE(is_failed_answer(600, 0));
}

TEST(ThemeChoice, TheDesktopsColourSchemeSetsTheDarkPreferenceAndTheWebEnginesRuleDecidesWhatShows) {
  // Only scheme value 1 means dark and 2 light; 0 and unknown values give no preference.
  EXPECT_EQ(dark_preference_for(0), std::nullopt);
  EXPECT_EQ(dark_preference_for(1), true);
  EXPECT_EQ(dark_preference_for(2), false);
  EXPECT_EQ(dark_preference_for(7), std::nullopt);
  struct Case {
    std::optional<std::string_view> variable;
    std::string_view name;
    bool preferDark;
    Theme shown;
  };
  // With no variable, a name ending in "-dark" in either case shows dark, while "Darkish" does
  // not. A set variable decides from its own text (":dark", ":light", "-dark") and outranks the
  // name, though a dark preference still shows dark. An empty variable behaves as unset.
  const Case cases[] = {
      {std::nullopt, "Adwaita", false, Theme::Light},
      {std::nullopt, "Adwaita", true, Theme::Dark},
      {std::nullopt, "Adwaita-dark", false, Theme::Dark},
      {std::nullopt, "Yaru-Dark", false, Theme::Dark},
      {std::nullopt, "Darkish", false, Theme::Light},
      {"Adwaita:dark", "Adwaita", false, Theme::Dark},
      {"Adwaita-dark", "Adwaita", false, Theme::Dark},
      {"Adwaita", "Adwaita-dark", false, Theme::Light},
      {"Adwaita", "Adwaita", true, Theme::Dark},
      {"Adwaita:light", "Adwaita", false, Theme::Light},
      {"", "Adwaita-dark", false, Theme::Dark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_theme({c.variable, c.name, c.preferDark}), c.shown)
        << c.variable.value_or("(unset)") << " " << c.name << " " << c.preferDark;
  }
}

}  // namespace
}  // namespace orvelle::shell::policy
