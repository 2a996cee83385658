#pragma once

#include <string>
#include <string_view>

#include "shell/core/state/channel_store.hpp"
#include "shell/core/state/event_hub.hpp"
#include "shell/core/state/host_interface.hpp"
#include "shell/core/state/resource_table.hpp"

namespace orvelle::shell {

// What the command groups keep between calls, for the life of the app.
class ShellState {
 public:
  explicit ShellState(AppHost& host)
      : events(channels, [&host](const std::string& webview, ChannelStore::Channel channel) {
          host.notify_channel(webview, channel);
        }) {}
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  ChannelStore channels;
  EventHub events;
  Resources resources;

  // A web view shows a new document: the listeners and resources of the one before go.
  void document_replaced(std::string_view webview) {
    events.forget(webview);
    resources.forget(webview);
  }
  // A web view is gone, with everything queued for it.
  void webview_closed(std::string_view webview) {
    document_replaced(webview);
    channels.drop(std::string{webview});
  }
};

// The running application, handed to the asset interface's start hook once the configured windows exist.
class RunningApp {
 public:
  RunningApp(AppHost& host, ShellState& state) : host_(host), state_(state) {}
  AppHost& host() const noexcept { return host_; }
  // Data queued here for a web view is what its pages fetch through the channel group.
  ChannelStore& channels() const noexcept { return state_.channels; }
  // Emitting here reaches the pages' listeners, as an emit from a page does.
  EventHub& events() const noexcept { return state_.events; }

 private:
  AppHost& host_;
  ShellState& state_;
};

}  // namespace orvelle::shell
