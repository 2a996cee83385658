/*
 * Runs a libsoup server on a private GLib main context driven by a thread of its own, so every
 * request and every change to the page state happens on that thread, and the constructor blocks
 * until the server listens or has failed. The benchmark's thread reaches that state only through
 * on_server_thread, which queues work on the context and waits for it. Marks and the summary cross
 * the other way under mutex_, with changed_ waking wait_for. A "/go" is paused and kept until
 * release, a new page or shutdown answers it.
 */
#include "dashboard_stand_in.hpp"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <utility>

#include "shell/gtk/glib/owned.hpp"

namespace orvelle::bench {
namespace {

using shell::gtk::GCharPtr;
using shell::gtk::GErrorPtr;

const std::map<std::string, Mark, std::less<>> kMarkPaths{
    {"/ready", Mark::Ready},
    {"/started", Mark::Started},
    {"/done", Mark::Done},
};

}  // namespace

DashboardStandIn::DashboardStandIn()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<std::string> listening;
  auto address = listening.get_future();
  // The thread sets the promise once, with the address or with the listen failure, and does not
  // touch it afterwards, so the constructor may return while the thread runs on.
  thread_ = std::thread([this, &listening] {
    g_main_context_push_thread_default(context_);
    // The server takes the thread's default context, so it answers on this thread alone.
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &DashboardStandIn::on_request, this, nullptr);
    GError* raw = nullptr;
    // Port 0 lets the system choose a free port on the loopback interface.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw)) {
      const GErrorPtr failure{raw};
      listening.set_exception(std::make_exception_ptr(std::runtime_error{failure->message}));
    } else {
      GSList* uris = soup_server_get_uris(server_);
      const GCharPtr text{g_uri_to_string(static_cast<GUri*>(uris->data))};
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      listening.set_value(text.get());
      g_main_loop_run(loop_);
    }
    // Reached when the loop is quit or listening failed; a held "/go" gets 503 so its reference is
    // dropped before the server goes.
    answer_held(SOUP_STATUS_SERVICE_UNAVAILABLE);
    soup_server_disconnect(server_);
    g_object_unref(server_);
    g_main_context_pop_thread_default(context_);
  });
  try {
    address_ = address.get();
  } catch (...) {
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw;
  }
}

DashboardStandIn::~DashboardStandIn() {
  on_server_thread([this] { g_main_loop_quit(loop_); });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void DashboardStandIn::on_server_thread(std::function<void()> work) {
  struct Job {
    std::function<void()> work;
    std::promise<void> done;
  } job{std::move(work), {}};
  auto done = job.done.get_future();
  // The job lives on this stack frame, which waiting on done keeps alive until the callback has
  // run on the server thread.
  g_main_context_invoke(
      context_,
      [](gpointer data) {
        auto* j = static_cast<Job*>(data);
        j->work();
        j->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  done.wait();
}

void DashboardStandIn::serve(std::string html) {
  // The old page's held "/go" gets 503 and released_ resets, so the new page's "/go" is held
  // again.
  on_server_thread([this, &html] {
    answer_held(SOUP_STATUS_SERVICE_UNAVAILABLE);
    released_ = false;
    html_ = std::move(html);
  });
  const std::lock_guard lock{mutex_};
  marks_.clear();
  summary_.clear();
}

void DashboardStandIn::release() {
  on_server_thread([this] {
    released_ = true;
    answer_held(SOUP_STATUS_NO_CONTENT);
  });
}

void DashboardStandIn::answer_held(guint status) {
  // std::exchange empties held_ first, so the "finished" handler no longer finds these messages;
  // each loses its handler and the reference taken when it was held.
  for (SoupServerMessage* message : std::exchange(held_, {})) {
    g_signal_handlers_disconnect_by_data(message, this);
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_unpause(message);
    g_object_unref(message);
  }
}

std::optional<Clock::time_point> DashboardStandIn::wait_for(Mark mark, Clock::time_point deadline) {
  std::unique_lock lock{mutex_};
  // The predicate guards against spurious wakeups; on timeout the mark is still missing and
  // nothing is returned.
  if (!changed_.wait_until(lock, deadline, [&] { return marks_.contains(mark); })) return std::nullopt;
  return marks_.at(mark);
}

std::string DashboardStandIn::summary() {
  const std::lock_guard lock{mutex_};
  return summary_;
}

void DashboardStandIn::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                  gpointer self) {
  static_cast<DashboardStandIn*>(self)->handle(message, path);
}

void DashboardStandIn::handle(SoupServerMessage* message, const std::string& path) {
  // Taken first, so the handler's own work is not counted in a mark's time.
  const auto arrived = Clock::now();
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (path == "/") {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html_.data(),
                                     html_.size());
    return;
  }
  if (path == "/go") {
    if (released_) {
      soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
      return;
    }
    // The added reference keeps the message alive while it is paused with no answer; answer_held
    // or the handler below drops it.
    held_.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
    // A page that goes away while it waits ends its request; the held one goes with it.
    g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage* gone, gpointer data) {
                       auto& held = static_cast<DashboardStandIn*>(data)->held_;
                       const auto found = std::ranges::find(held, gone);
                       if (found == held.end()) return;
                       held.erase(found);
                       g_signal_handlers_disconnect_by_data(gone, data);
                       g_object_unref(gone);
                     }),
                     this);
    soup_server_message_pause(message);
    return;
  }
  const auto mark = kMarkPaths.find(path);
  if (mark == kMarkPaths.end()) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  {
    const std::lock_guard lock{mutex_};
    // try_emplace keeps the first arrival if a page posts a mark twice.
    marks_.try_emplace(mark->second, arrived);
    if (mark->second == Mark::Done) {
      const shell::gtk::GBytesPtr body{soup_message_body_flatten(soup_server_message_get_request_body(message))};
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
      summary_.assign(bytes ? bytes : "", size);
    }
  }
  // Notified after the lock is released so woken waiters need not block on it.
  changed_.notify_all();
  soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
}

}  // namespace orvelle::bench
