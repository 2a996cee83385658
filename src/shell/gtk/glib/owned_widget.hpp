#pragma once

#include <gtk/gtk.h>

#include <utility>

namespace orvelle::shell::gtk {

// A widget of ours (a window, a dialog, a menu): destroyed and released when its holder goes, unless GTK
// destroyed it before (a dialog goes with its parent, a menu with the widget it is attached to), and then
// only released. The holder keeps a reference of its own, so the widget is never freed under it.
class OwnedWidget {
 public:
  OwnedWidget() = default;
  explicit OwnedWidget(GtkWidget* widget)
      : widget_(GTK_WIDGET(g_object_ref_sink(widget))), destroyed_(new bool{false}) {
    handler_ = g_signal_connect_data(
        widget_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
        destroyed_, +[](gpointer flag, GClosure*) { delete static_cast<bool*>(flag); }, GConnectFlags{});
  }
  ~OwnedWidget() { reset(); }
  OwnedWidget(OwnedWidget&& other) noexcept
      : widget_(std::exchange(other.widget_, nullptr)),
        destroyed_(std::exchange(other.destroyed_, nullptr)),
        handler_(std::exchange(other.handler_, 0)) {}
  OwnedWidget& operator=(OwnedWidget&& other) noexcept {
    OwnedWidget replaced{std::move(*this)};
    widget_ = std::exchange(other.widget_, nullptr);
    destroyed_ = std::exchange(other.destroyed_, nullptr);
    handler_ = std::exchange(other.handler_, 0);
    return *this;
  }

  GtkWidget* get() const noexcept { return widget_; }
  explicit operator bool() const noexcept { return widget_ != nullptr; }

  // Hands the widget, and the holder's reference to it, over to the caller: it goes with the holder no more.
  GtkWidget* release() noexcept {
    if (!widget_) return nullptr;
    g_signal_handler_disconnect(widget_, handler_);
    destroyed_ = nullptr;
    return std::exchange(widget_, nullptr);
  }

  void reset() noexcept {
    if (!widget_) return;
    const bool destroyed = *destroyed_;
    // Frees the flag.
    g_signal_handler_disconnect(widget_, handler_);
    if (!destroyed) gtk_widget_destroy(widget_);
    g_object_unref(std::exchange(widget_, nullptr));
    destroyed_ = nullptr;
  }

 private:
  GtkWidget* widget_ = nullptr;
  // Set by the widget's "destroy"; lives as long as that handler.
  bool* destroyed_ = nullptr;
  gulong handler_ = 0;
};

}  // namespace orvelle::shell::gtk
