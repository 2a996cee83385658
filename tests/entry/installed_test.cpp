// The program as `cmake --install` puts it under a prefix, started from there.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "child.hpp"
#include "test_time.hpp"
#include "x11_display.hpp"

namespace orvelle::entry::testing {
namespace {

using ::orvelle::testing::scaled;
using ::orvelle::testing::X11Display;

// A loopback proxy in the dashboard's place: the desktop's proxy setting sends the program's requests to it,
// and it records the first line of each and refuses it. The program's address is fixed when it is built, so
// this is how a test reaches the installed program's connections.
class StandInProxy {
 public:
  StandInProxy() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0: the system hands over a free port, bound to this socket from the start.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the stand-in cannot listen";
      return;
    }
    port_ = ntohs(address.sin_port);
    serving_ = std::thread{[this] { serve(); }};
  }
  ~StandInProxy() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  StandInProxy(const StandInProxy&) = delete;
  StandInProxy& operator=(const StandInProxy&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::set<std::string> requests() const {
    const std::lock_guard lock{mutex_};
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{.fd = socket_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd readable{.fd = connection, .events = POLLIN, .revents = 0};
        if (::poll(&readable, 1, 5000) <= 0) break;
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        const std::lock_guard lock{mutex_};
        requests_.insert(head.substr(0, head.find("\r\n")));
      }
      constexpr std::string_view kRefused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::write(connection, kRefused.data(), kRefused.size());
      ::close(connection);
    }
  }

  int socket_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::set<std::string> requests_;
  std::thread serving_;
};

// "host:port" of the dashboard's address that the program was built with.
std::string dashboard_authority() {
  std::string rest{std::string_view{ORVELLE_DASHBOARD_ADDRESS}.substr(std::string_view{"https://"}.size())};
  rest = rest.substr(0, rest.find('/'));
  return rest.find(':') == std::string::npos ? rest + ":443" : rest;
}

std::set<std::string> files_under(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(std::filesystem::relative(entry.path(), root).string());
  }
  return files;
}

// A folder of its own for the test's prefix, removed after the test.
class TemporaryPrefix {
 public:
  TemporaryPrefix() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-prefix-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryPrefix() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryPrefix(const TemporaryPrefix&) = delete;
  TemporaryPrefix& operator=(const TemporaryPrefix&) = delete;
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(Installed, TheProgramFileAndItsPiecesRunFromTheirPlacesUnderThePrefix) {
  const TemporaryPrefix temporary;
  const std::filesystem::path& prefix = temporary.path();
  // CMake runs without the sanitizer run's preloaded runtime, whose leak check it would fail.
  const Ended installed = run({.program = ORVELLE_CMAKE,
                               .arguments = {"--install", ORVELLE_BUILD_TREE, "--prefix", prefix.string()},
                               .environment = {"LD_PRELOAD="}});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(files_under(prefix), (std::set<std::string>{"bin/orvelle-desktop", "lib/orvelle-desktop/orvelle-shell-gtk.so",
                                                        "lib/orvelle-desktop/orvelle-engine-dialog.so",
                                                        "lib/orvelle-desktop/web-extensions/orvelle-web-extension.so"}));

  X11Display x{scaled(10s)};
  ASSERT_TRUE(x.connected()) << "the tests need an X display (./scripts/test.sh starts one)";
  const StandInProxy dashboard;
  Child child{{.program = prefix / "bin" / "orvelle-desktop",
               .display = true,
               .environment = {"https_proxy=" + dashboard.address(), "no_proxy="}}};
  const auto stretched = scaled(60s);
  const auto start = X11Display::Clock::now();
  const auto window = x.wait_for_window(child.pid(), "Orvelle Retail", start + stretched);
  ASSERT_TRUE(window) << "the installed program showed no window";
  // The window's load goes out once the window shows.
  const std::string asked = "CONNECT " + dashboard_authority() + " HTTP/1.1";
  while (!dashboard.requests().contains(asked) && X11Display::Clock::now() < start + stretched) {
    std::this_thread::sleep_for(50ms);
  }
  ::orvelle::testing::note_wait(X11Display::Clock::now() - start, stretched);
  EXPECT_TRUE(dashboard.requests().contains(asked)) << "the installed program did not ask for its dashboard";
  x.request_close(*window);
  const Ended ended = child.wait(30s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.err.find("error while running"), std::string::npos) << ended.err;
}

}  // namespace
}  // namespace orvelle::entry::testing
