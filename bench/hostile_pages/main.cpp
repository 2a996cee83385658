// The hostile-page benchmark: runs the real shell against a loopback stand-in of the dashboard whose page
// does one hostile thing after another, one shell process per pattern, and measures from outside what a
// user and the window manager see: how late the UI loop answers the window manager's ping at its worst,
// the UI process's resident size before, at the peak and after, and how long the process takes to end
// once the window is asked to close. Then it times start-up. Prints Markdown tables.
//
//   hostile_pages [--runs=N] [--only=TEXT]
//
// --runs: start-up runs (5); --only: only the patterns whose name contains TEXT ("start-up" for start-up).
// Without a DISPLAY it starts an Xvfb of its own.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard_stand_in.hpp"
#include "patterns.hpp"
#include "shell_process.hpp"
#include "ping_watch.hpp"

namespace orvelle::bench {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

constexpr std::string_view kWindowTitle = "Orvelle Retail";
constexpr std::string_view kShellProgram = "orvelle-bench-shell";

// Bounds, so that a pattern that hangs the shell is cut off and reported, never waited for.
constexpr auto kStartBound = 30s;     // until the window is mapped and the page has loaded
constexpr auto kPatternBound = 120s;  // until the page has seen every answer
constexpr auto kCloseBound = 20s;     // from the close request until the process has ended
constexpr auto kDialogBound = 10s;    // until the shell opens the page's dialog
constexpr auto kReopenBound = 3s;     // until the shell opens it again after a cancel
constexpr auto kSettleBound = 10s;    // until the resident size is steady
constexpr auto kCloseMeanwhileDelay = 100ms;
constexpr int kDialogCancels = 5;

struct Row {
  std::string pattern;
  std::optional<microseconds> worstAnswer{};
  std::optional<std::uint64_t> beforeKib{};
  std::optional<std::uint64_t> peakKib{};
  std::optional<std::uint64_t> afterKib{};
  std::optional<microseconds> closeToExit{};  // nothing: still running at the bound, then killed
  bool endedEarly = false;                    // the process ended before the close request
  std::vector<std::string> notes{};
};

// `value` with `decimals` (0 or 1) digits after the point.
std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, decimals == 0 ? "%.0f" : "%.1f", value);
  return text;
}

std::string duration_text(microseconds d) {
  const double ms = static_cast<double>(d.count()) / 1000.0;
  if (ms < 100) return fixed(ms, 1) + " ms";
  if (ms < 10'000) return fixed(ms, 0) + " ms";
  return fixed(ms / 1000.0, 1) + " s";
}

std::string size_text(std::uint64_t kib) {
  const double mib = static_cast<double>(kib) / 1024.0;
  if (mib < 1024) return fixed(mib, 0) + " MiB";
  return fixed(mib / 1024.0, 1) + " GiB";
}

std::string length_text(std::uint64_t chars) {
  if (chars < 10'000) return std::to_string(chars) + " chars";
  return fixed(static_cast<double>(chars) / (1024.0 * 1024.0), 0) + " Mi chars";
}

std::string seconds_text(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

template <class T, class F>
std::string or_dash(const std::optional<T>& value, F&& format) {
  return value ? format(*value) : std::string{"—"};
}

microseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<microseconds>(Clock::now() - start);
}

std::string exit_text(const Exit& exit) {
  if (exit.status) return "exit status " + std::to_string(*exit.status);
  return "ended by signal " + std::to_string(exit.signal.value_or(0));
}

// What the page's summary says, in a few words.
std::string summary_text(const std::string& summary) {
  const auto json = nlohmann::json::parse(summary, nullptr, false);
  if (!json.is_object()) return "no summary";
  if (json.contains("error")) return "page error: " + json["error"].get<std::string>();
  if (json.contains("downloads")) return std::to_string(json["downloads"].get<int>()) + " downloads started";
  std::vector<std::string> parts;
  if (const auto refused = json.value("refused", 0); refused > 0) {
    const auto texts = json.value("texts", 0);
    parts.push_back(std::to_string(refused) + " refused (" + std::to_string(texts) + (texts == 1 ? " text" : " texts") +
                    ", ≤ " + length_text(json.value("longest", std::uint64_t{0})) + ")");
  }
  if (const auto resolved = json.value("resolved", 0); resolved > 0) {
    parts.push_back(std::to_string(resolved) + " resolved");
  }
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The resident size once it has stayed within 1 MiB for a second, or when the bound has passed.
std::optional<std::uint64_t> steady_resident(pid_t pid) {
  const auto deadline = Clock::now() + kSettleBound;
  std::vector<std::uint64_t> window;
  constexpr std::size_t kSamples = 10;  // one second of samples every 100 ms
  while (true) {
    const auto resident = resident_size(pid);
    if (!resident) return std::nullopt;
    window.push_back(resident->currentKib);
    if (window.size() > kSamples) window.erase(window.begin());
    const auto [low, high] = std::ranges::minmax(window);
    if ((window.size() == kSamples && high - low < 1024) || Clock::now() >= deadline) return resident->currentKib;
    std::this_thread::sleep_for(100ms);
  }
}

// Cancels the shell's windows other than the main one, each once, as a user who wants no dialog does.
class DialogCanceller {
 public:
  DialogCanceller(testing::X11Display& x11, pid_t pid, Window main) : x11_(x11), pid_(pid), main_(main) {}

  // Cancels the dialogs up now that it has not cancelled before; returns how many.
  int cancel_new() {
    int count = 0;
    for (const auto& top : x11_.top_levels(pid_)) {
      if (top.window == main_ || !seen_.insert(top.window).second) continue;
      x11_.request_close(top.window);
      ++count;
    }
    cancelled_ += count;
    return count;
  }
  // Waits until a dialog that it has not seen is up; nothing by `deadline`.
  std::optional<Window> wait_for_new(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      for (const auto& top : x11_.top_levels(pid_)) {
        if (top.window != main_ && !seen_.contains(top.window)) return top.window;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  void cancel(Window dialog) {
    seen_.insert(dialog);
    x11_.request_close(dialog);
    ++cancelled_;
  }
  int cancelled() const noexcept { return cancelled_; }

 private:
  testing::X11Display& x11_;
  pid_t pid_;
  Window main_;
  std::set<Window> seen_;
  int cancelled_ = 0;
};

class Bench {
 public:
  Bench() : program_(std::filesystem::canonical("/proc/self/exe").parent_path() / kShellProgram) {
    if (!std::filesystem::exists(program_)) throw std::runtime_error{program_.string() + " is missing; build it"};
    if (!x11_.connected()) throw std::runtime_error{"no X server answers on the display"};
  }

  Row run(const Pattern& pattern) {
    Row row{std::string{pattern.name}};
    server_.serve(page(pattern));
    ShellProcess shell{program_, {"--dashboard=" + server_.address()}};
    const pid_t pid = shell.pid();
    const auto startDeadline = Clock::now() + kStartBound;
    const auto window = x11_.wait_for_window(pid, kWindowTitle, startDeadline);
    if (!window || !server_.wait_for(Mark::Ready, startDeadline)) {
      row.notes.push_back(window ? "the page did not load" : "no window");
      row.notes.push_back(exit_text(shell.kill()));
      return row;
    }
    row.beforeKib = steady_resident(pid);
    reset_peak(pid);

    PingWatch watch{*window, pid};
    DialogCanceller dialogs{x11_, pid, *window};
    server_.release();
    const auto deadline = Clock::now() + kPatternBound;
    bool measureAfter = true;
    switch (pattern.drive) {
      case Drive::UntilDone: {
        bool done = false;
        while (!done && Clock::now() < deadline) {
          done = server_.wait_for(Mark::Done, std::min(deadline, Clock::now() + 50ms)).has_value();
          if (pattern.cancelDialogs) dialogs.cancel_new();
        }
        if (done) {
          row.notes.push_back(summary_text(server_.summary()));
        } else {
          row.notes.push_back("cut off after " + seconds_text(kPatternBound));
          measureAfter = false;
        }
        break;
      }
      case Drive::CloseMeanwhile:
        if (!server_.wait_for(Mark::Started, deadline)) row.notes.push_back("the page never started");
        std::this_thread::sleep_for(kCloseMeanwhileDelay);
        row.notes.push_back("close asked " + std::to_string(kCloseMeanwhileDelay.count()) +
                            " ms after the calls went out");
        measureAfter = false;
        break;
      case Drive::CancelDialogs: {
        int opened = 0;
        auto dialog = dialogs.wait_for_new(Clock::now() + kDialogBound);
        while (dialog && opened < kDialogCancels) {
          ++opened;
          dialogs.cancel(*dialog);
          dialog = dialogs.wait_for_new(Clock::now() + kReopenBound);
        }
        if (dialog) ++opened;
        row.notes.push_back("dialog opened " + std::to_string(opened) + "×, cancelled " +
                            std::to_string(dialogs.cancelled()) + "×; " +
                            (dialog ? "close asked while it was up" : "not up at the close"));
        measureAfter = false;
        break;
      }
    }
    if (measureAfter) row.afterKib = steady_resident(pid);
    if (pattern.cancelDialogs) dialogs.cancel_new();
    // A pattern that runs on while the window closes is measured until the window has gone; the others
    // up to the close request.
    if (pattern.drive != Drive::CloseMeanwhile) row.worstAnswer = watch.stop_asking();
    const auto lastSeen = resident_size(pid);

    if (const auto early = shell.wait_until(Clock::now())) {
      row.endedEarly = true;
      row.notes.push_back("ended before the close request: " + exit_text(*early));
      row.peakKib = watch.peak_sampled_kib();
      return row;
    }
    const auto closeAsked = Clock::now();
    x11_.request_close(*window);
    const auto exit = shell.wait_until(closeAsked + kCloseBound);
    if (exit) {
      row.closeToExit = since(closeAsked);
      if (exit->status != 0) row.notes.push_back(exit_text(*exit));
    } else {
      row.notes.push_back("still running " + seconds_text(kCloseBound) + " after the close request: killed");
      shell.kill();
    }
    if (pattern.drive == Drive::CloseMeanwhile) row.worstAnswer = watch.stop_asking();
    row.peakKib = std::max(watch.peak_sampled_kib(), lastSeen ? lastSeen->peakKib : 0);
    if (pattern.cancelDialogs) {
      row.notes.push_back(std::to_string(dialogs.cancelled()) + " dialogs cancelled, files saved: " +
                          std::to_string(shell.files_saved()));
    }
    return row;
  }

  struct StartupRun {
    microseconds mapped;
    microseconds loaded;
    std::uint64_t residentKib;
    std::optional<microseconds> closeToExit;
  };

  std::optional<StartupRun> start_once() {
    server_.serve(startup_page());
    ShellProcess shell{program_, {"--dashboard=" + server_.address()}};
    const auto deadline = shell.started() + kStartBound;
    const auto window = x11_.wait_for_window(shell.pid(), kWindowTitle, deadline);
    if (!window) return std::nullopt;
    const auto mapped = since(shell.started());
    const auto loaded = server_.wait_for(Mark::Ready, deadline);
    if (!loaded) return std::nullopt;
    const auto resident = steady_resident(shell.pid());
    const auto closeAsked = Clock::now();
    x11_.request_close(*window);
    const auto exit = shell.wait_until(closeAsked + kCloseBound);
    return StartupRun{mapped, std::chrono::duration_cast<microseconds>(*loaded - shell.started()),
                      resident.value_or(0), exit ? std::optional{since(closeAsked)} : std::nullopt};
  }

 private:
  std::filesystem::path program_;
  DashboardStandIn server_;
  testing::X11Display x11_;
};

std::string cell(const std::string& text) {
  std::string escaped;
  for (const char c : text) escaped += c == '|' ? std::string{"\\|"} : std::string(1, c);
  return escaped;
}

void print_rows(const std::vector<Row>& rows) {
  std::cout << "| pattern | worst ping answer | UI RSS before | peak | after | close → exit | notes |\n"
               "|---|--:|--:|--:|--:|--:|---|\n";
  for (const auto& row : rows) {
    std::string notes;
    for (const auto& note : row.notes) notes += (notes.empty() ? "" : "; ") + note;
    std::cout << "| " << cell(row.pattern) << " | " << or_dash(row.worstAnswer, duration_text) << " | "
              << or_dash(row.beforeKib, size_text) << " | " << or_dash(row.peakKib, size_text) << " | "
              << or_dash(row.afterKib, size_text) << " | "
              << (row.endedEarly    ? std::string{"—"}
                  : row.closeToExit ? duration_text(*row.closeToExit)
                                    : "> " + seconds_text(kCloseBound))
              << " | " << cell(notes) << " |\n";
  }
}

template <class T, class F>
std::string spread(std::vector<T> values, F&& format) {
  if (values.empty()) return "—";
  std::ranges::sort(values);
  return format(values[values.size() / 2]) + " (" + format(values.front()) + "–" + format(values.back()) + ")";
}

void print_startup(const std::vector<Bench::StartupRun>& runs, int asked) {
  std::vector<microseconds> mapped, loaded, closed;
  std::vector<std::uint64_t> resident;
  for (const auto& run : runs) {
    mapped.push_back(run.mapped);
    loaded.push_back(run.loaded);
    resident.push_back(run.residentKib);
    if (run.closeToExit) closed.push_back(*run.closeToExit);
  }
  std::cout << "| start-up, median (fastest–slowest) | exec → window mapped | exec → page loaded | UI RSS loaded "
               "| close → exit |\n|---|--:|--:|--:|--:|\n"
            << "| " << runs.size() << " of " << asked << " runs | " << spread(mapped, duration_text) << " | "
            << spread(loaded, duration_text) << " | " << spread(resident, size_text) << " | "
            << spread(closed, duration_text) << " |\n";
}

std::string machine() {
  std::string cpu = "unknown processor";
  std::ifstream info{"/proc/cpuinfo"};
  for (std::string line; std::getline(info, line);) {
    if (line.starts_with("model name")) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::uint64_t memory = 0;
  std::ifstream meminfo{"/proc/meminfo"};
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with("MemTotal:")) memory = std::stoull(line.substr(9)) / (1024 * 1024);
  }
  utsname system{};
  ::uname(&system);
  return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) + " logical cores, " +
         std::to_string(memory) + " GiB, Linux " + system.release;
}

int run(int argc, char** argv) {
  int runs = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    if (argument.starts_with("--runs=")) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else if (argument.starts_with("--only=")) {
      only = argument.substr(7);
    } else {
      std::cerr << "usage: " << argv[0] << " [--runs=N] [--only=TEXT]\n";
      return 2;
    }
  }
  std::unique_ptr<PrivateXServer> xvfb;
  if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
    xvfb = std::make_unique<PrivateXServer>();
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
  }
  Bench bench;
  std::cout << "Measured on " << machine() << ", display " << std::getenv("DISPLAY")
            << (xvfb ? " (a private Xvfb)" : "") << ".\n\n";

  std::vector<Row> rows;
  for (const auto& pattern : patterns()) {
    if (!only.empty() && pattern.name.find(only) == std::string_view::npos) continue;
    std::cerr << "pattern: " << pattern.name << std::endl;
    rows.push_back(bench.run(pattern));
  }
  if (!rows.empty()) {
    print_rows(rows);
    std::cout << '\n';
  }
  if (only.empty() || std::string_view{"start-up"}.find(only) != std::string_view::npos) {
    std::vector<Bench::StartupRun> startups;
    for (int i = 0; i < runs; ++i) {
      std::cerr << "start-up run " << i + 1 << std::endl;
      if (auto run = bench.start_once()) startups.push_back(*run);
    }
    print_startup(startups, runs);
  }
  return 0;
}

}  // namespace
}  // namespace orvelle::bench

int main(int argc, char** argv) {
  try {
    return orvelle::bench::run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "hostile_pages: " << failure.what() << '\n';
    return 1;
  }
}
