#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/state/channel_store.hpp"

namespace orvelle::shell {

// An event name holds letters, digits, "-", "/", ":" and "_" only, and at least one of them.
std::expected<void, std::string> check_event_name(std::string_view name);

// The event listeners of the pages. Each listener belongs to one web view and has a channel of its own: an
// emitted event is queued in the channel store under that channel for the listener's web view, and the page
// is told the channel number, so it fetches the event as it fetches any channel data.
class EventHub {
 public:
  using ListenerId = std::uint32_t;
  struct Listener {
    ListenerId id;
    std::string event;
    std::string webview;
    std::string window;
    ChannelStore::Channel channel;
  };
  // Tells a web view's page that data waits for it under a channel.
  using Notify = std::function<void(const std::string& webview, ChannelStore::Channel channel)>;

  EventHub(ChannelStore& channels, Notify notify);

  // A new listener of a page in `webview`, a web view of `window`; the name must have passed the check.
  const Listener& listen(std::string event, std::string webview, std::string window);
  // Removes a listener of `webview`'s pages; false when it has none of that id for that event.
  bool unlisten(std::string_view event, ListenerId id, std::string_view webview);
  // Delivers {"event", "id", "payload"} to each listener of `event` that `to` accepts (every one when `to` is
  // empty), in the order they were added; returns how many got it.
  std::size_t emit(std::string_view event, const nlohmann::json& payload,
                   const std::function<bool(const Listener&)>& to = {});
  // Forgets the listeners of a web view whose document is gone, with what waits for them.
  void forget(std::string_view webview);

  const std::vector<Listener>& listeners() const noexcept { return listeners_; }

 private:
  ChannelStore& channels_;
  Notify notify_;
  ListenerId next_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace orvelle::shell
