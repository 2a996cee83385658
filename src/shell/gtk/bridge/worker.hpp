#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string_view>

namespace orvelle::shell::gtk {

// Threads of their own for work that would hold the UI thread up. Work comes in lanes, one for each web
// view: a lane's pieces run one after the other, in the order they came, and the lanes side by side, so that
// one web view's large arguments never hold another's calls. Each piece is followed by its hand-back on the
// UI thread's main loop, which runs below the priority of redrawing.
class Worker {
 public:
  // The most lanes whose work runs at once; beyond it, lanes take turns piece by piece.
  static constexpr unsigned kThreads = 4;

  Worker();
  // Drops the pieces not begun, waits for those under way and drops every hand-back not yet run.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Either may be empty; a hand-back without work runs on its own turn on the main loop. Called on the UI
  // thread. A thread that the system refuses is a fatal failure.
  void run(std::string_view lane, std::move_only_function<void()> work, std::move_only_function<void()> then);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvelle::shell::gtk
