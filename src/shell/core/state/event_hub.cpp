/*
 * Keeps the listeners of named events. Each listener is tied to a web view, a window and a channel
 * reserved in the ChannelStore. emit queues a message on the channel of each matching listener and
 * calls notify so its web view can fetch it. unlisten and forget remove listeners and drop the
 * channels they held.
 */
#include "shell/core/state/event_hub.hpp"

#include <algorithm>

namespace orvelle::shell {
namespace {

bool allowed_in_event_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

}  // namespace

std::expected<void, std::string> check_event_name(std::string_view name) {
  // An empty name fails, as does any character outside ASCII letters, digits and "-/:_".
  if (!name.empty() && std::ranges::all_of(name, allowed_in_event_name)) return {};
  return std::unexpected(
      "the event name \"" + std::string{name} +
      "\" is not valid: it must hold letters, digits, \"-\", \"/\", \":\" and \"_\" only, and at least one");
}

EventHub::EventHub(ChannelStore& channels, Notify notify) : channels_(channels), notify_(std::move(notify)) {}

const EventHub::Listener& EventHub::listen(std::string event, std::string webview, std::string window) {
  return listeners_.emplace_back(
      Listener{next_++, std::move(event), std::move(webview), std::move(window), channels_.reserve()});
}

bool EventHub::unlisten(std::string_view event, ListenerId id, std::string_view webview) {
  const auto found = std::ranges::find_if(listeners_, [&](const Listener& l) {
    // The id alone is not enough: a listener with that id under another event or web view is left
    // in place.
    return l.id == id && l.event == event && l.webview == webview;
  });
  if (found == listeners_.end()) return false;
  // Dropping the channel discards events that were queued for it but not yet fetched.
  channels_.drop(found->webview, found->channel);
  listeners_.erase(found);
  return true;
}

std::size_t EventHub::emit(std::string_view event, const nlohmann::json& payload,
                           const std::function<bool(const Listener&)>& to) {
  // A listener's handler may add or remove listeners before this returns: deliver to those of now.
  std::vector<Listener> targets;
  for (const auto& l : listeners_) {
    // An empty `to` takes every listener of the event.
    if (l.event == event && (!to || to(l))) targets.push_back(l);
  }
  for (const auto& l : targets) {
    // The message carries the listener's id with the event and payload, so the page can route it
    // to the right handler.
    channels_.push(l.webview, l.channel, {{"event", l.event}, {"id", l.id}, {"payload", payload}});
    if (notify_) notify_(l.webview, l.channel);
  }
  // The count is the number of listeners the event was queued for, not of those that fetched it.
  return targets.size();
}

void EventHub::forget(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) {
    if (l.webview != webview) return false;
    // The listener's queued events are dropped along with it.
    channels_.drop(l.webview, l.channel);
    return true;
  });
}

}  // namespace orvelle::shell
