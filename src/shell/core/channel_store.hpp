#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvelle::shell {

// Data that the shell queues for one web view under a channel number, until a page of that web view
// fetches it. A fetch hands out only what was queued for the same web view, and only once.
class ChannelStore {
 public:
  using Channel = std::uint32_t;

  // Queues `data` for `webview` and returns its channel number, new for each piece of data.
  Channel queue(std::string webview, nlohmann::json data);
  // Takes out what was queued for `webview` under `channel`; nothing when there is none for that web view.
  std::optional<nlohmann::json> fetch(const std::string& webview, Channel channel);
  // Forgets everything queued for a web view that is gone.
  void drop(const std::string& webview);

 private:
  std::mutex mutex_;
  Channel next_ = 1;
  std::map<std::pair<std::string, Channel>, nlohmann::json> queued_;
};

}  // namespace orvelle::shell
