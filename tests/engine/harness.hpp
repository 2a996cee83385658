#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/run/run.hpp"
#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::testing {

using namespace std::chrono_literals;

// Spins the main loop until `done` holds or `bound`, stretched by the test time factor, has passed; true when
// `done` holds. Every wait of the engine tests goes through here, so that each has room on a slow machine.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s);

// A loopback port held by a socket that is bound but does not listen: a connection to it is refused, and no
// other program can take the port while the socket holds it. A server started on it takes the socket over.
class ClosedPort {
 public:
  ClosedPort();
  std::uint16_t number() const noexcept { return number_; }

 private:
  friend class LoopbackServer;
  gtk::GObjectPtr<GSocket> socket_;
  std::uint16_t number_ = 0;
};

// An HTTP server on the loopback interface that stands in for the remote dashboard.
class LoopbackServer {
 public:
  // Https serves the test certificate of tests/engine/fixtures, which the web view does not trust.
  enum class Scheme { Http, Https };

  // Listens on a port of the system's choosing.
  explicit LoopbackServer(Scheme scheme = Scheme::Http);
  // Listens on the port that `port` held until now, an http server.
  explicit LoopbackServer(ClosedPort&& port);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // What the server sends for one path.
  struct Answer {
    unsigned status = 200;
    std::string mediaType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // The connection is dropped after this many bytes of the body, with the full length announced.
    std::optional<std::size_t> dropAfter{};
    // The body is sent as the first chunk of an answer that ends only when end_endless() ends it.
    bool endless = false;
  };
  // Serves `html` at `path`.
  void page(std::string path, std::string html);
  void answer(std::string path, Answer answer);
  // Sends `tail` as the last chunk of each endless answer to `path` under way.
  void end_endless(const std::string& path, const std::string& tail);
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
  void take_root();
  SoupServer* server_;
  std::string root_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::size_t> requests_;
  std::map<std::string, std::map<std::string, std::string>> latestHeaders_;
  std::map<std::string, std::vector<gtk::GObjectPtr<SoupServerMessage>>> endless_;
};

// The certificate, with its key, that an Https loopback server presents; it names 127.0.0.1 and no
// authority vouches for it.
gtk::GObjectPtr<GTlsCertificate> test_certificate();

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
// An async function body started in the page, whose outcome the test waits for when it chooses: a script
// that runs long (megabytes of arguments, a hundred thousand calls) is started, and its outcome waited for
// with a bound of its own.
class PageScript {
 public:
  // The body's result, or {"thrown": text} for a thrown error; waits up to `bound` for it.
  nlohmann::json outcome(std::chrono::milliseconds bound = 20s) const;

 private:
  friend PageScript start_js(WebKitWebView*, const std::string&, const nlohmann::json&);
  struct State {
    bool done = false;
    nlohmann::json value;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
// The bound of a script's outcome that sends megabytes or a hundred thousand calls: seconds on an idle
// machine, tens of seconds on a busy one, several times that under the sanitizers.
inline constexpr std::chrono::milliseconds kHeavyScript = 120s;
// Starts an async function body in the page and returns at once.
PageScript start_js(WebKitWebView* view, const std::string& body, const nlohmann::json& args = nlohmann::json::object());
// Runs an async function body in the page and returns its result, as start_js(...).outcome() does.
nlohmann::json js(WebKitWebView* view, const std::string& body, const nlohmann::json& args = nlohmann::json::object());

// Calls the bridge and reports {"state":"resolved","value":...} or {"state":"rejected","error":...} as soon
// as the promise settles, or {"state":"pending"} when it has not after `roundTrips` further round trips to
// the page.
nlohmann::json invoke(WebKitWebView* view, const std::string& command,
                      const nlohmann::json& args = nlohmann::json::object(), int roundTrips = -1);

// Every top-level window mapped while the watch lives: the dialogs that a test answers as the user would.
class WindowWatch {
 public:
  // A window as it was when it was mapped; the watch keeps it referenced.
  struct Shown {
    GtkWindow* window;
    GType type;
    // The type of the window it was transient for, or G_TYPE_NONE.
    GType parent;
  };
  using Match = std::function<bool(const Shown&)>;
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // How many mapped windows `match` accepts, closed ones included.
  std::size_t count(const Match& match) const;
  // Waits until a window that `match` accepts is showing; nullptr when none is after `bound`.
  GtkWindow* wait_for(const Match& match, std::chrono::milliseconds bound = 20s) const;
  // Whether one is showing now.
  GtkWindow* showing(const Match& match) const;
  // From now on, `answer` runs for each window that `match` accepts once it is mapped, from the main loop
  // (a dialog that runs a loop of its own is answered inside that loop).
  void answer_when_shown(Match match, std::function<void(GtkWindow*)> answer);

 private:
  static gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer self);
  guint signal_;
  gulong hook_;
  std::vector<Shown> windows_;
  std::vector<std::pair<Match, std::function<void(GtkWindow*)>>> answers_;
};

// Accepts the windows of `type` and of the types derived from it.
inline WindowWatch::Match of_type(GType type) {
  return [type](const WindowWatch::Shown& s) { return g_type_is_a(s.type, type) != FALSE; };
}

// A key pressed and released while `window` has the focus, as the display server hands them to the program.
void press_key(GtkWindow* window, guint keyval, guint modifiers = 0);

// Asks the window to close the way a window manager does when the user clicks its close button: a
// WM_DELETE_WINDOW message through the X server.
void ask_to_close(GtkWindow* window);

// Closes every window of the app.
void close_all(RunningApp& app, const std::vector<std::string>& labels);

}  // namespace orvelle::shell::testing
