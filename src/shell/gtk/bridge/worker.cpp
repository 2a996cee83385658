#include "shell/gtk/bridge/worker.hpp"

#include <gdk/gdk.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/fatal.hpp"
#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {
namespace {

// Below GTK's redrawing, so that back-to-back hand-backs never keep a window from painting.
constexpr int kHandBackPriority = GDK_PRIORITY_REDRAW + 10;

struct Piece {
  std::move_only_function<void()> work;
  std::move_only_function<void()> then;
};

}  // namespace

struct Worker::State {
  struct Lane {
    std::deque<Piece> pieces;
    // A pool thread runs the lane, or is about to.
    bool scheduled = false;
  };
  // A hand-back on its way to the main loop, and the source that carries it.
  struct HandBack {
    State* state;
    std::move_only_function<void()> then;
    GSource* source = nullptr;
  };

  std::mutex mutex;
  std::map<std::string, Lane, std::less<>> lanes;
  std::set<HandBack*> handBacks;
  bool open = true;
  GThreadPool* pool = nullptr;

  static void on_lane(gpointer name, gpointer state);
  void run_next(const std::string& name);
  void hand_back(std::move_only_function<void()> then);
  void schedule(const std::string& name, bool fromPool);
};

Worker::Worker() : state_(std::make_unique<State>()) {
  GErrorPtr failure;
  state_->pool = g_thread_pool_new_full(&State::on_lane, state_.get(), +[](gpointer name) {
    delete static_cast<std::string*>(name);
  }, static_cast<gint>(kThreads), FALSE, out(failure));
  if (!state_->pool) platform::raise_fatal(std::string{"the shell's worker threads cannot be made: "} + failure->message);
}

Worker::~Worker() {
  std::map<std::string, State::Lane, std::less<>> dropped;
  {
    const std::lock_guard lock{state_->mutex};
    state_->open = false;
    dropped = std::move(state_->lanes);
  }
  // Lanes not begun are dropped with their items; the threads that run a piece finish it first.
  g_thread_pool_free(state_->pool, TRUE, TRUE);
  std::set<State::HandBack*> handBacks;
  {
    const std::lock_guard lock{state_->mutex};
    handBacks = std::move(state_->handBacks);
  }
  // Each source's release frees its hand-back.
  for (State::HandBack* h : handBacks) {
    GSource* source = h->source;
    g_source_destroy(source);
    g_source_unref(source);
  }
}

void Worker::run(std::string_view lane, std::move_only_function<void()> work, std::move_only_function<void()> then) {
  if (!work) {
    if (then) state_->hand_back(std::move(then));
    return;
  }
  const std::lock_guard lock{state_->mutex};
  auto found = state_->lanes.find(lane);
  if (found == state_->lanes.end()) found = state_->lanes.emplace(std::string{lane}, State::Lane{}).first;
  found->second.pieces.push_back(Piece{std::move(work), std::move(then)});
  if (!found->second.scheduled) state_->schedule(found->first, false);
}

// Called with the mutex held. A thread that cannot be started leaves the lane queued for the threads there
// are: from a pool thread, that one; from the UI thread, a pool without threads would never run it.
void Worker::State::schedule(const std::string& name, bool fromPool) {
  lanes.at(name).scheduled = true;
  GErrorPtr failure;
  if (!g_thread_pool_push(pool, new std::string{name}, out(failure)) && !fromPool &&
      g_thread_pool_get_num_threads(pool) == 0) {
    platform::raise_fatal(std::string{"the shell's worker threads cannot be started: "} + failure->message);
  }
}

void Worker::State::on_lane(gpointer name, gpointer data) {
  const std::unique_ptr<std::string> lane{static_cast<std::string*>(name)};
  static_cast<State*>(data)->run_next(*lane);
}

// One piece of the lane, then the lane's next turn behind the other lanes that wait.
void Worker::State::run_next(const std::string& name) {
  Piece piece;
  {
    const std::lock_guard lock{mutex};
    const auto found = lanes.find(name);
    if (!open || found == lanes.end() || found->second.pieces.empty()) return;
    piece = std::move(found->second.pieces.front());
    found->second.pieces.pop_front();
  }
  piece.work();
  // What the work held goes here too, away from the UI thread.
  piece.work = nullptr;
  if (piece.then) hand_back(std::move(piece.then));
  const std::lock_guard lock{mutex};
  const auto found = lanes.find(name);
  if (!open || found == lanes.end()) return;
  if (found->second.pieces.empty()) {
    lanes.erase(found);
    return;
  }
  schedule(name, true);
}

void Worker::State::hand_back(std::move_only_function<void()> then) {
  auto* h = new HandBack{this, std::move(then)};
  h->source = g_idle_source_new();
  g_source_set_priority(h->source, kHandBackPriority);
  g_source_set_callback(
      h->source,
      +[](gpointer data) -> gboolean {
        auto* back = static_cast<HandBack*>(data);
        bool due = false;
        {
          const std::lock_guard lock{back->state->mutex};
          due = back->state->open && back->state->handBacks.erase(back) == 1;
        }
        if (!due) return G_SOURCE_REMOVE;
        // The source's own reference goes once this dispatch is over, and the hand-back with it.
        g_source_unref(back->source);
        std::move(back->then)();
        return G_SOURCE_REMOVE;
      },
      h, +[](gpointer data) { delete static_cast<HandBack*>(data); });
  {
    const std::lock_guard lock{mutex};
    handBacks.insert(h);
  }
  g_source_attach(h->source, nullptr);
}

}  // namespace orvelle::shell::gtk
