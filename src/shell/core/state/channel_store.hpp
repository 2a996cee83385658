#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvelle::shell {

// Data that the shell queues for one web view under a channel number, until a page of that web view
// fetches it. A fetch hands out only what was queued for the same web view, and each piece only once, in
// the order it was queued under its channel.
class ChannelStore {
 public:
  using Channel = std::uint32_t;

  // Queues `data` for `webview` under a channel number of its own and returns that number.
  Channel queue(std::string webview, nlohmann::json data);
  // A channel number that nothing uses yet, for data that `push` queues later.
  Channel reserve();
  // Queues `data` for `webview` behind what waits under `channel` already.
  void push(std::string webview, Channel channel, nlohmann::json data);
  // Takes out the oldest piece queued for `webview` under `channel`; nothing when there is none for that web
  // view.
  std::optional<nlohmann::json> fetch(const std::string& webview, Channel channel);
  // Forgets what waits for a web view under one channel.
  void drop(const std::string& webview, Channel channel);
  // Forgets everything queued for a web view that is gone.
  void drop(const std::string& webview);

 private:
  std::mutex mutex_;
  Channel next_ = 1;
  std::map<std::pair<std::string, Channel>, std::deque<nlohmann::json>> queued_;
};

}  // namespace orvelle::shell
