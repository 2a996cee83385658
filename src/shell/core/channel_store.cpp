/*
 * Keeps queued JSON data in a mutex-guarded map keyed by web view and channel, handing out channel
 * numbers from a counter that starts at 1.
 */
#include "shell/core/channel_store.hpp"

namespace orvelle::shell {

ChannelStore::Channel ChannelStore::queue(std::string webview, nlohmann::json data) {
  const std::lock_guard lock{mutex_};
  // The number is taken and advanced under the lock, so two concurrent queues never share one.
  const Channel channel = next_++;
  queued_.emplace(std::pair{std::move(webview), channel}, std::move(data));
  return channel;
}

std::optional<nlohmann::json> ChannelStore::fetch(const std::string& webview, Channel channel) {
  const std::lock_guard lock{mutex_};
  const auto found = queued_.find(std::pair{webview, channel});
  if (found == queued_.end()) return std::nullopt;
  nlohmann::json data = std::move(found->second);
  queued_.erase(found);
  return data;
}

void ChannelStore::drop(const std::string& webview) {
  const std::lock_guard lock{mutex_};
  std::erase_if(queued_, [&](const auto& entry) { return entry.first.first == webview; });
}

}  // namespace orvelle::shell
