#pragma once

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvelle::shell::gtk {

// A thread of its own for work that would hold the UI thread up: pieces of work run there one after the
// other, each followed by its hand-back on the UI thread's main loop.
class WorkerThread {
 public:
  WorkerThread();
  // Pieces not yet begun are skipped, and hand-backs not yet run never run.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Either may be empty. Called on the UI thread.
  void run(std::move_only_function<void()> work, std::move_only_function<void()> then);

 private:
  struct Piece;
  static void on_piece(gpointer piece, gpointer);
  static gboolean on_hand_back(gpointer piece);

  std::shared_ptr<std::atomic<bool>> open_;
  GThreadPool* pool_;
};

}  // namespace orvelle::shell::gtk
