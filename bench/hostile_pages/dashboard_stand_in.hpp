#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvelle::bench {

using Clock = std::chrono::steady_clock;

// What a hostile page tells the stand-in, by the path it posts to.
enum class Mark {
  Ready,    // "/ready": the page has loaded
  Started,  // "/started": the page has sent what it sends
  Done,     // "/done": the page has seen every answer; the body is its summary
};

// An HTTP server on the loopback interface, on a thread of its own, that stands in for the remote dashboard:
// it serves one page at "/", notes when the page posts a mark, and holds the page's "/go" until the
// benchmark lets it go, so the pattern starts only once the benchmark measures.
class DashboardStandIn {
 public:
  DashboardStandIn();
  ~DashboardStandIn();
  DashboardStandIn(const DashboardStandIn&) = delete;
  DashboardStandIn& operator=(const DashboardStandIn&) = delete;

  // "http://127.0.0.1:<port>/"
  const std::string& address() const noexcept { return address_; }

  // Serves `html` from now on, forgetting the marks of the page before and answering its held "/go".
  void serve(std::string html);
  // Answers the held "/go", and every later one at once.
  void release();
  // When the page posted `mark`; nothing when it has not by `deadline`.
  std::optional<Clock::time_point> wait_for(Mark mark, Clock::time_point deadline);
  // The body of the page's "/done".
  std::string summary();

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  void handle(SoupServerMessage* message, const std::string& path);
  // Runs `work` on the server's thread and waits for it.
  void on_server_thread(std::function<void()> work);
  void answer_held(guint status);

  GMainContext* context_;
  GMainLoop* loop_;
  SoupServer* server_ = nullptr;
  std::string address_;
  std::thread thread_;

  // Touched on the server's thread only.
  std::vector<SoupServerMessage*> held_;
  bool released_ = false;
  std::string html_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Mark, Clock::time_point> marks_;
  std::string summary_;
};

}  // namespace orvelle::bench
