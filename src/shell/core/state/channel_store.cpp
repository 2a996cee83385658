/*
 * Keeps one FIFO queue of JSON pieces for each pair of web view and channel number, all under one
 * mutex. reserve hands out numbers from a counter that starts at 1, push appends to a queue, fetch
 * pops from its front, and drop removes queues for one channel or for a whole web view.
 */
#include "shell/core/state/channel_store.hpp"

namespace orvelle::shell {

ChannelStore::Channel ChannelStore::queue(std::string webview, nlohmann::json data) {
  const Channel channel = reserve();
  // reserve and push each take the lock on their own; the number is already unique before anything
  // is queued under it.
  push(std::move(webview), channel, std::move(data));
  return channel;
}

ChannelStore::Channel ChannelStore::reserve() {
  const std::lock_guard lock{mutex_};
  return next_++;
}

void ChannelStore::push(std::string webview, Channel channel, nlohmann::json data) {
  const std::lock_guard lock{mutex_};
  queued_[std::pair{std::move(webview), channel}].push_back(std::move(data));
}

std::optional<nlohmann::json> ChannelStore::fetch(const std::string& webview, Channel channel) {
  const std::lock_guard lock{mutex_};
  const auto found = queued_.find(std::pair{webview, channel});
  if (found == queued_.end()) return std::nullopt;
  nlohmann::json data = std::move(found->second.front());
  found->second.pop_front();
  // An emptied queue is erased, so any entry that is found holds at least one piece for front() to
  // take.
  if (found->second.empty()) queued_.erase(found);
  return data;
}

void ChannelStore::drop(const std::string& webview, Channel channel) {
  const std::lock_guard lock{mutex_};
  queued_.erase(std::pair{webview, channel});
}

void ChannelStore::drop(const std::string& webview) {
  const std::lock_guard lock{mutex_};
  // Every entry is scanned, matching by web view alone whatever its channel.
  std::erase_if(queued_, [&](const auto& entry) { return entry.first.first == webview; });
}

}  // namespace orvelle::shell
