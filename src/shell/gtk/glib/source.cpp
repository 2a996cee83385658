/*
 * Makes idle and timeout main-loop sources that own their body; attach sets the priority, installs
 * a heap copy of the body, and attaches the source to the default context.
 */
#include "shell/gtk/glib/source.hpp"

#include <algorithm>

namespace orvelle::shell::gtk {

Source Source::idle(int priority, Body body) { return attach(g_idle_source_new(), priority, std::move(body)); }

Source Source::timeout(std::chrono::milliseconds period, Body body) {
  // A zero period becomes 1 ms and larger counts stop at G_MAXUINT, so the cast to guint cannot
  // wrap.
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(period.count(), 1, G_MAXUINT);
  return attach(g_timeout_source_new(static_cast<guint>(ms)), G_PRIORITY_DEFAULT, std::move(body));
}

Source Source::attach(GSource* source, int priority, Body body) {
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source, +[](gpointer data) -> gboolean { return (*static_cast<Body*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
      new Body{std::move(body)}, +[](gpointer data) { delete static_cast<Body*>(data); });
  g_source_attach(source, nullptr);
  return Source{source};
}

void Source::reset() noexcept {
  if (!source_) return;
  g_source_destroy(source_);
  g_source_unref(std::exchange(source_, nullptr));
}

}  // namespace orvelle::shell::gtk
