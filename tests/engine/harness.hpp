#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/run/run.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace orvelle::shell::testing {

using namespace std::chrono_literals;

// Spins the main loop until `done` holds or `bound` has passed; true when `done` holds.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s);

// An HTTP server on the loopback interface that stands in for the remote dashboard.
class LoopbackServer {
 public:
  // Https serves the test certificate of tests/engine/fixtures, which the web view does not trust.
  enum class Scheme { Http, Https };

  // Listens on `port`, or on a free one.
  explicit LoopbackServer(Scheme scheme = Scheme::Http, std::uint16_t port = 0);
  explicit LoopbackServer(std::uint16_t port) : LoopbackServer(Scheme::Http, port) {}
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // What the server sends for one path.
  struct Answer {
    unsigned status = 200;
    std::string mediaType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
  };
  // Serves `html` at `path`.
  void page(std::string path, std::string html);
  void answer(std::string path, Answer answer);
  // How often `path` was asked for.
  std::size_t requests(const std::string& path) const;
  // A header of the latest request for `path`; empty when it had none.
  std::string request_header(const std::string& path, const std::string& name) const;
  // "http://127.0.0.1:<port>/" or "https://127.0.0.1:<port>/"
  const std::string& root() const noexcept { return root_; }
  // How many requests have reached the server.
  std::size_t requests() const;

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  SoupServer* server_;
  std::string root_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::size_t> requests_;
  std::map<std::string, std::map<std::string, std::string>> latestHeaders_;
};

// The certificate, with its key, that an Https loopback server presents; it names 127.0.0.1 and no
// authority vouches for it.
gtk::GObjectPtr<GTlsCertificate> test_certificate();

// A loopback port on which nothing listens: a connection to it is refused.
std::uint16_t unused_port();

// Every call that reaches the access check, recorded.
class RecordingAccess {
 public:
  // A call as the access check saw it, kept beyond the call.
  struct Seen {
    std::string command;
    std::string windowLabel;
    std::string webviewLabel;
    bool local;
    std::string address;
  };
  std::vector<Seen> seen;
  std::function<void(const context::CommandCall&)> observer();
};

// A plan checked against the program's own authority, whose calls `access` records once the shell runs it.
struct TestPlan : RunPlan {
  RecordingAccess* access = nullptr;
};

// A window of the test plan with this program's sizes.
WindowPlan window(std::string label, std::string address);

// A plan whose own origin serves `pages` (path without the leading "/" to HTML), with the given windows.
TestPlan plan(std::vector<WindowPlan> windows, std::map<std::string, std::string> pages, RecordingAccess& access);

// The program's context, with its embedded assets, and the dashboard at `dashboardAddress`, built through
// the context builder's seam.
context::AppContext test_context(std::string_view dashboardAddress);

// Runs the shell on a context, the whole road of the program; `body` runs as with run_shell.
std::expected<void, ShellError> run_context(context::AppContext&& context, const std::function<void(RunningApp&)>& body,
                                            BuilderSettings settings = {});

// Runs the shell in this process; `body` runs once the windows exist, and the loop stops after it has
// closed every window.
std::expected<void, ShellError> run_shell(TestPlan&& plan, const std::function<void(RunningApp&)>& body,
                                          BuilderSettings settings = {});

// Loads `address` and waits until the load has finished.
void load(WebKitWebView* view, const std::string& address);
// Waits until the current load has finished.
void wait_loaded(WebKitWebView* view);
// Runs an async function body in the page and returns its result; a thrown error gives
// {"thrown": text}.
nlohmann::json js(WebKitWebView* view, const std::string& body, const nlohmann::json& args = nlohmann::json::object());

// Calls the bridge and reports {"state":"resolved","value":...} or {"state":"rejected","error":...} as soon
// as the promise settles, or {"state":"pending"} when it has not after `roundTrips` further round trips to
// the page.
nlohmann::json invoke(WebKitWebView* view, const std::string& command,
                      const nlohmann::json& args = nlohmann::json::object(), int roundTrips = -1);

// Closes every window of the app.
void close_all(RunningApp& app, const std::vector<std::string>& labels);

}  // namespace orvelle::shell::testing
