#pragma once

// What the backend keeps for a window's navigation; only backend files include this.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"

namespace orvelle::shell::gtk {

// A signal handler that is disconnected when its holder goes.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(G_OBJECT(g_object_ref(instance))), id_(id) {}
  ~SignalConnection() {
    if (instance_) g_signal_handler_disconnect(instance_.get(), id_);
  }
  SignalConnection(SignalConnection&&) noexcept = default;
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    SignalConnection replaced{std::move(*this)};
    instance_ = std::move(other.instance_);
    id_ = other.id_;
    return *this;
  }

 private:
  GObjectPtr<GObject> instance_{};
  gulong id_ = 0;
};

// A window's failed load: the failure page it shows, or is about to show, and the retries that are to
// replace it. Present only from a window's first failure on.
struct LoadRecovery {
  LoadRecovery() = default;
  ~LoadRecovery() {
    if (retryTimer != 0) g_source_remove(retryTimer);
  }
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // The address whose failure the page tells of.
  std::string address;
  // The page has been asked for, and its document has not replaced the one before yet.
  bool pending = false;
  // The document on show is the failure page.
  bool shown = false;
  guint retryTimer = 0;
  // A server error without a page that the response decision turned away; its failed load shows the page.
  struct RefusedAnswer {
    std::string address;
    unsigned status;
  };
  std::optional<RefusedAnswer> refused{};
};

}  // namespace orvelle::shell::gtk
