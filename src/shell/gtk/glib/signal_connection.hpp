#pragma once

#include <glib-object.h>

#include <utility>

#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {

// A signal handler that is disconnected when its holder goes. It keeps the instance alive meanwhile, so a
// part may go after the object whose signal it watched was destroyed.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(retain(G_OBJECT(instance))), id_(id) {}
  ~SignalConnection() { disconnect(); }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    SignalConnection replaced{std::move(*this)};
    instance_ = std::move(other.instance_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }

  void disconnect() noexcept {
    if (instance_ && g_signal_handler_is_connected(instance_.get(), id_)) {
      g_signal_handler_disconnect(instance_.get(), id_);
    }
    instance_.reset();
    id_ = 0;
  }

 private:
  GObjectPtr<GObject> instance_{};
  gulong id_ = 0;
};

// Connects `handler` to `signal` of `instance` with `data`: g_signal_connect, held.
template <class Handler>
SignalConnection connect(gpointer instance, const char* signal, Handler handler, gpointer data) {
  return SignalConnection{instance, g_signal_connect(instance, signal, reinterpret_cast<GCallback>(handler), data)};
}

}  // namespace orvelle::shell::gtk
