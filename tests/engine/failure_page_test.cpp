// A main-frame load that fails: the shell's failure page in the window, and the ways back to the dashboard.

#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"
#include "shell/core/origin/own_origin.hpp"
#include "shell/core/policy/load_failure.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// Tests recognise this dashboard only by its title "dashboard", which shows_title polls for, and
// count the requests the server gets for "/".
constexpr std::string_view kDashboard = "<!doctype html><title>dashboard</title>dashboard";

std::string address_at(std::uint16_t port, std::string_view rest = "") {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + std::string{rest};
}

// What the failure page shows, read from its document; null while another document is on show.
json failure_page(WebKitWebView* view) {
  // The a.retry link marks the failure page, so any document without it yields null. The icon's
  // src is cut to its first 22 characters, exactly "data:image/png;base64,", so only the kind of
  // data URL is compared and never the image bytes.
  return js(view, R"js(
    const retry = document.querySelector('a.retry');
    if (!retry) return null;
    const text = (selector) => document.querySelector(selector)?.innerText ?? null;
    return { heading: text('h1'), reason: text('.reason'), address: text('.address'), detail: text('p.detail'),
             retry: retry.innerText, href: retry.getAttribute('href'), scripts: document.scripts.length,
             icon: document.querySelector('img.icon')?.src.slice(0, 22) ?? null, url: document.URL };)js");
}

// Polls until the script returns an object with no "thrown" member, so a null answer (another
// document) and an answer holding "thrown" both keep it waiting. On a timeout the failure is only
// an EXPECT, and the last answer read is returned so the test can carry on and report more.
json wait_for_failure_page(WebKitWebView* view) {
  json page;
  EXPECT_TRUE(spin_until([&] {
    page = failure_page(view);
    return page.is_object() && !page.contains("thrown");
  })) << "no failure page: " << page;
  return page;
}

// Compares the whole document title on each poll, so a page whose title merely contains the text
// does not count.
bool shows_title(WebKitWebView* view, const std::string& title) {
  return spin_until([&] { return js(view, "return document.title;") == json(title); });
}

// Only retryPeriod is set and every other setting keeps its default. Tests pass an hour so nothing
// retries on its own within the test, and 20 ms when they want to see retries happen.
BuilderSettings retrying_every(std::chrono::milliseconds period) {
  BuilderSettings settings;
  settings.retryPeriod = period;
  return settings;
}

// The closed port refuses the first load. Later the same port is handed to a server, so the
// address the failure page shows becomes reachable without changing it.
TEST(FailurePage, ARefusedConnectionShowsItAndTryAgainLoadsTheDashboardOnceTheServerIsBack) {
  ClosedPort port;
  const std::string address = address_at(port.number());
  ASSERT_TRUE(run_context(
      test_context(address),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        // The failure page stands in place of the dashboard, so each field is read from what the
        // user would see there.
        const json page = wait_for_failure_page(view);
        EXPECT_EQ(page["heading"], "Orvelle Retail");
        EXPECT_EQ(page["reason"], policy::failure_reason(policy::LoadFailure::Refused));
        EXPECT_EQ(page["address"], address);
        // The network library's own words, in the language of the engine's network process: the reason
        // above is what the shell made of the error's code.
        EXPECT_NE(page.value("detail", "").find("127.0.0.1"), std::string::npos) << page;
        EXPECT_EQ(page["retry"], "Try again");
        EXPECT_EQ(page["href"], address);
        // The icon is a data URL, so showing the failure page fetches nothing over the network
        // that just failed.
        EXPECT_EQ(page["icon"], "data:image/png;base64,");
        EXPECT_EQ(page["scripts"], 0);
        EXPECT_EQ(page["url"], "about:blank") << "the page is no document of the address it tells of";
        EXPECT_STREQ(webkit_web_view_get_uri(view), address.c_str());

        // The server takes over the port that ClosedPort held, so nothing else can claim the port
        // between the refusal and the retry.
        LoopbackServer back{std::move(port)};
        back.page("/", std::string{kDashboard});
        // This count is taken before the click, so the single request the dashboard needs can come
        // only from "Try again".
        EXPECT_EQ(back.requests("/"), 0U) << "with the period at an hour, nothing retries by itself";
        js(view, "document.querySelector('a.retry').click();");
        EXPECT_TRUE(shows_title(view, "dashboard"));
        EXPECT_STREQ(webkit_web_view_get_uri(view), address.c_str());
        // A history length of 1 shows the retry replaced the failure page's entry and pushed no
        // new one.
        EXPECT_EQ(js(view, "return history.length;"), json(1)) << "the dashboard takes the failure page's place";
      },
      retrying_every(std::chrono::hours{1})));
}

// With a 20 ms period the shell retries on its own. Exactly one request for "/" shows the retries
// stop once an answer arrives, because retries made after the dashboard loaded would raise the
// count.
TEST(FailurePage, RetriesByItselfOnItsPeriodUntilTheServerAnswers) {
  ClosedPort port;
  ASSERT_TRUE(run_context(
      test_context(address_at(port.number())),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_for_failure_page(view);
        LoopbackServer back{std::move(port)};
        back.page("/", std::string{kDashboard});
        EXPECT_TRUE(shows_title(view, "dashboard"));
        EXPECT_EQ(back.requests("/"), 1U) << "the retries end once the dashboard is on show";
      },
      retrying_every(20ms)));
}

// The hour-long period means that only the network-changed signal can cause a retry in this test.
TEST(FailurePage, RetriesWhenTheNetworkMonitorReportsTheNetworkBack) {
  ClosedPort port;
  ASSERT_TRUE(run_context(
      test_context(address_at(port.number())),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_for_failure_page(view);
        LoopbackServer back{std::move(port)};
        back.page("/", std::string{kDashboard});
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        g_signal_emit_by_name(monitor, "network-changed", FALSE);
        // Reading the page waits on the view and so runs the main loop, which gives any retry the
        // FALSE signal started time to reach the server before the count.
        failure_page(view);
        EXPECT_EQ(back.requests("/"), 0U) << "a network that is gone is no reason to try";
        g_signal_emit_by_name(monitor, "network-changed", TRUE);
        EXPECT_TRUE(shows_title(view, "dashboard"));
      },
      retrying_every(std::chrono::hours{1})));
}

// Even when the failed address counts as local, the bridge must judge the failure page by its own
// document.
TEST(FailurePage, RefusesTheBridgeEvenForAnAddressThatCountsAsLocal) {
  ClosedPort port;
  const std::string address = address_at(port.number());
  RecordingAccess access;
  auto p = plan({window("main", address)}, {}, access);
  // The front end at that address makes its pages local, and so granted in window "main".
  p.frontendAddress = address;
  ASSERT_TRUE(run_shell(
      std::move(p),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_for_failure_page(view);
        // The check is made against the failure page's document, about:blank, which is not local,
        // so the call is rejected and the access record shows exactly that.
        EXPECT_EQ(invoke(view, "plugin:app|name"),
                  json({{"state", "rejected"}, {"error", "Command plugin:app|name not allowed by ACL"}}));
        // This is an ASSERT so that back() is never called on an empty list.
        ASSERT_FALSE(access.seen.empty());
        EXPECT_FALSE(access.seen.back().local);
        EXPECT_EQ(access.seen.back().address, "about:blank");

        LoopbackServer back{std::move(port)};
        back.page("/", std::string{kDashboard});
        js(view, "document.querySelector('a.retry').click();");
        ASSERT_TRUE(shows_title(view, "dashboard"));
        // Once the dashboard is loaded from the front-end address, the same command resolves,
        // which shows the earlier refusal came from the failure page and not from the address.
        EXPECT_EQ(invoke(view, "plugin:app|name"), json({{"state", "resolved"}, {"value", "Orvelle Retail"}}))
            << "the page of the address itself is local";
      },
      retrying_every(std::chrono::hours{1})));
}

// The query holds entity text. If the address were written into the page's HTML unescaped, the
// entities would decode and innerText would read "<b>bold</b>" rather than the address. Exact
// equality, together with no b element, shows the address went in as text.
TEST(FailurePage, ShowsTheAddressAsTextWhateverMarkupItHolds) {
  ClosedPort port;
  const std::string address = address_at(port.number(), "x?q=&lt;b&gt;bold&lt;/b&gt;&amp;r=&quot;");
  ASSERT_TRUE(run_context(
      test_context(address),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        const json page = wait_for_failure_page(view);
        EXPECT_EQ(page["address"], address);
        EXPECT_EQ(page["href"], address);
        EXPECT_EQ(js(view, "return document.querySelectorAll('b').length;"), json(0));
      },
      retrying_every(std::chrono::hours{1})));
}

// An error status with an empty body becomes a failure page that gives the status. A body with an
// error status, or a 404 with no body, is shown as sent, under the address itself and not
// about:blank.
TEST(FailurePage, ServerErrorsWithoutAPageCountAsFailuresAndOtherAnswersShowAsTheyAre) {
  LoopbackServer server;
  server.answer("/empty-503", {.status = 503});
  server.answer("/paged-503", {.status = 503, .body = "<!doctype html><title>maintenance</title>"});
  server.answer("/empty-404", {.status = 404});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(
      plan({window("main", server.root() + "empty-503")}, {}, access),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        const json page = wait_for_failure_page(view);
        // The reason is the shell's text for a server error followed by the status, for example "
        // (HTTP status 503)".
        EXPECT_EQ(page["reason"], std::string{policy::failure_reason(policy::LoadFailure::ServerError)} +
                                      " (HTTP status 503)");
        EXPECT_EQ(page["address"], server.root() + "empty-503");
        load(view, server.root() + "paged-503");
        EXPECT_EQ(js(view, "return [document.title, !!document.querySelector('a.retry')];"), json({"maintenance", false}));
        load(view, server.root() + "empty-404");
        EXPECT_EQ(js(view, "return [document.URL, !!document.querySelector('a.retry')];"),
                  json({server.root() + "empty-404", false}));
      },
      retrying_every(std::chrono::hours{1})));
}

// The HTTPS server's certificate is not trusted by the view, so the load must stop before any
// request is sent.
TEST(FailurePage, ACertificateTheWebViewDoesNotTrustIsATlsFailureWithNoWayPastIt) {
  LoopbackServer dashboard{LoopbackServer::Scheme::Https};
  dashboard.page("/", std::string{kDashboard});
  ASSERT_TRUE(dashboard.root().starts_with("https://127.0.0.1:")) << dashboard.root();
  ASSERT_TRUE(run_context(
      test_context(dashboard.root()),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        const json page = wait_for_failure_page(view);
        EXPECT_EQ(page["reason"], policy::failure_reason(policy::LoadFailure::Insecure));
        EXPECT_EQ(page["address"], dashboard.root());
        const json problems = js(view, "return [...document.querySelectorAll('ul.detail li')].map(li => li.innerText);");
        ASSERT_TRUE(problems.is_array()) << problems;
        EXPECT_NE(std::ranges::find(problems, json(policy::certificate_problem_text(policy::CertificateProblem::UnknownIssuer))),
                  problems.end())
            << problems;
        // The one control is "Try again", which leads to the same address and so to the same check.
        EXPECT_EQ(js(view, "return [...document.querySelectorAll('a, button, form, input')].map(e => e.outerHTML);"),
                  json({"<a class=\"retry\" role=\"button\" href=\"" + dashboard.root() + "\">Try again</a>"}));
        // A mark on the old document lets the poll below tell a freshly loaded failure page, which
        // lacks the mark and yields "anew", from the old one, which yields "yes", and from no
        // failure page at all, which yields null.
        js(view, "document.body.dataset.before = 'yes';");
        js(view, "document.querySelector('a.retry').click();");
        EXPECT_TRUE(spin_until([&] {
          return js(view, "return document.querySelector('a.retry') ? document.body.dataset.before ?? 'anew' : null;") ==
                 json("anew");
        })) << "trying again did not show the failure page anew";
        // Zero requests, even after the retry, shows that the TLS check failed again before any
        // HTTP request was sent.
        EXPECT_EQ(dashboard.requests(), 0U) << "no request may pass an untrusted connection";
        EXPECT_STREQ(webkit_web_view_get_uri(view), dashboard.root().c_str());
      },
      retrying_every(std::chrono::hours{1})));
}

// The shell's own page loads first, so the view and its web context exist before the host trust is
// added.
TEST(FailurePage, IsNotShownForACertificateTrustedForItsHost) {
  LoopbackServer dashboard{LoopbackServer::Scheme::Https};
  dashboard.page("/", std::string{kDashboard});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(
      plan({window("main", std::string{kOwnRoot})}, {{"index.html", "<!doctype html><title>own</title>"}}, access),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_loaded(view);
        // The trust lives in this run's web context, which ends with the run.
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), test_certificate().get(),
                                                          "127.0.0.1");
        load(view, dashboard.root());
        EXPECT_EQ(js(view, "return [document.title, !!document.querySelector('a.retry')];"), json({"dashboard", false}));
        // Exactly one request shows the page loaded directly, with no failure page or retry in
        // between.
        EXPECT_EQ(dashboard.requests("/"), 1U);
      },
      retrying_every(std::chrono::hours{1})));
}

}  // namespace
}  // namespace orvelle::shell::testing
