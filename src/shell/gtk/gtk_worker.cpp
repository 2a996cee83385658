/*
 * Runs pieces of work on a one-thread GLib pool, then hands each piece's follow-up back to the
 * default main context through an idle source. A shared open flag, copied into every piece, lets
 * the destructor skip pieces not yet begun and hand-backs not yet run.
 */
#include "shell/gtk/gtk_worker.hpp"

#include "platform/fatal.hpp"

namespace orvelle::shell::gtk {

struct WorkerThread::Piece {
  std::move_only_function<void()> work;
  std::move_only_function<void()> then;
  // Shared with the owner, so a hand-back that runs after the WorkerThread is gone can still read
  // that it closed.
  std::shared_ptr<std::atomic<bool>> open;
};

WorkerThread::WorkerThread()
    : open_(std::make_shared<std::atomic<bool>>(true)),
      pool_(g_thread_pool_new(&WorkerThread::on_piece, nullptr, 1, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() {
  open_->store(false);
  // Waits for the piece under way; the others are skipped.
  g_thread_pool_free(pool_, FALSE, TRUE);
}

void WorkerThread::run(std::move_only_function<void()> work, std::move_only_function<void()> then) {
  auto* piece = new Piece{std::move(work), std::move(then), open_};
  GError* failure = nullptr;
  if (!g_thread_pool_push(pool_, piece, &failure)) {
    const std::string reason = failure->message;
    g_error_free(failure);
    delete piece;
    platform::raise_fatal("the shell's worker thread cannot be started: " + reason);
  }
}

void WorkerThread::on_piece(gpointer data, gpointer) {
  auto* piece = static_cast<Piece*>(data);
  if (piece->work && piece->open->load()) piece->work();
  // What the work held goes here too, away from the UI thread.
  piece->work = nullptr;
  if (!piece->then) {
    delete piece;
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &WorkerThread::on_hand_back, piece, nullptr);
}

gboolean WorkerThread::on_hand_back(gpointer data) {
  const std::unique_ptr<Piece> piece{static_cast<Piece*>(data)};
  if (piece->open->load()) piece->then();
  return G_SOURCE_REMOVE;
}

}  // namespace orvelle::shell::gtk
