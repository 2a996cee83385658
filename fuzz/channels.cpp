// The channel store against a plain model of it: a fetch hands out only what was queued for the same web
// view under that channel, each piece once, oldest first; numbers are never handed out twice; dropping
// forgets exactly what it names. The input is a sequence of operations, one byte of operation followed by
// the bytes it reads.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "fuzz_support.hpp"
#include "shell/core/state/channel_store.hpp"

namespace {

using orvelle::fuzz::require;
using orvelle::shell::ChannelStore;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChannelStore store;
  std::map<std::pair<std::string, ChannelStore::Channel>, std::deque<int>> model;
  std::set<ChannelStore::Channel> handedOut;
  std::vector<ChannelStore::Channel> known{0};
  int piece = 0;
  std::size_t at = 0;
  const auto next = [&](std::size_t below) -> std::size_t { return at < size ? data[at++] % below : 0; };
  const auto webview = [&] { return std::string{"view"} + std::to_string(next(3)); };
  const auto channel = [&] { return known[next(known.size())]; };
  const auto fresh = [&](ChannelStore::Channel number) {
    require(handedOut.insert(number).second, "a channel number is handed out once");
    known.push_back(number);
  };
  while (at < size) {
    switch (next(6)) {
      case 0: {
        const std::string view = webview();
        const auto number = store.queue(view, piece);
        fresh(number);
        model[{view, number}].push_back(piece++);
        break;
      }
      case 1:
        fresh(store.reserve());
        break;
      case 2: {
        const std::string view = webview();
        const auto number = channel();
        store.push(view, number, piece);
        model[{view, number}].push_back(piece++);
        break;
      }
      case 3: {
        const std::string view = webview();
        const auto number = channel();
        const auto fetched = store.fetch(view, number);
        auto& queued = model[{view, number}];
        if (queued.empty()) {
          require(!fetched, "nothing is fetched where nothing waits for the web view");
        } else {
          require(fetched && *fetched == queued.front(), "the oldest piece queued for the web view comes first");
          queued.pop_front();
        }
        break;
      }
      case 4: {
        const std::string view = webview();
        const auto number = channel();
        store.drop(view, number);
        model.erase({view, number});
        break;
      }
      case 5: {
        const std::string view = webview();
        store.drop(view);
        std::erase_if(model, [&](const auto& entry) { return entry.first.first == view; });
        break;
      }
    }
  }
  return 0;
}
