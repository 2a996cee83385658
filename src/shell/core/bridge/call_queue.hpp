#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/bridge/call_records.hpp"
#include "shell/core/bridge/request_router.hpp"

namespace orvelle::shell {

// The calls of the pages on their way through the router, so that no page's input holds the UI thread up:
// large arguments are read away from it, and the calls of each web view are carried out, and answered, in
// the order they came, as if each were carried out on arrival. Everything but the reading runs on the UI
// thread.
class CallQueue {
 public:
  // Runs `work` away from the UI thread, then `then` on it, in the lane of one web view: the work of a lane
  // in the order it came, that of other lanes beside it. Either may be empty. The queue's hand-backs do
  // nothing once it is gone.
  using Offload = std::function<void(std::string_view lane, std::move_only_function<void()> work,
                                     std::move_only_function<void()> then)>;
  // Settles a call: its answer, or nothing when it is dropped unanswered.
  using Answer = std::move_only_function<void(std::optional<CommandResult>)>;

  // Arguments up to this size are read on the UI thread, which takes it well under a millisecond.
  static constexpr std::size_t kReadInPlaceBytes = 64 * 1024;
  // How long the calls that waited are carried out at a stretch before the UI thread sees to other work.
  static constexpr std::chrono::milliseconds kCarryOutAtOnce{5};
  // "the page that made the call is gone"
  static constexpr std::string_view kPageGone = "the page that made the call is gone";

  // `stretch` is how long the calls that waited are carried out at a stretch (at least one each time).
  CallQueue(const RequestRouter& router, Offload offload,
            std::chrono::steady_clock::duration stretch = kCarryOutAtOnce);
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // Takes a call and settles it, at once or once the calls of its web view before it and its own arguments
  // are done. `texts` keeps alive what `message` views until the call is settled. A call that is dropped or
  // refused is answered at once, so that nothing of it waits.
  void submit(const PageMessage& message, std::shared_ptr<const void> texts, Answer answer);
  // The web view shows another document, or is gone: its calls that still wait are not carried out but
  // answered kPageGone.
  void page_gone(std::string_view webview);
  // Calls taken and not yet settled.
  std::size_t waiting() const noexcept { return waiting_; }

 private:
  struct Call;
  // The calls of one web view that wait, in the order they came, and what they hold. The first is one
  // whose arguments are still being read, or the line waits for its turn on the UI thread to go on.
  struct Line {
    std::deque<std::unique_ptr<Call>> calls;
    std::size_t bytes = 0;
    bool resuming = false;
  };

  void read_away(Call& call);
  void arguments_read(const std::string& webview, std::uint64_t id, std::expected<nlohmann::json, std::string> args);
  void carry_out_waiting(const std::string& webview);
  void resume(const std::string& webview);
  void dispose(std::string_view webview, nlohmann::json args);
  // `body`, to run on the UI thread for as long as the queue is there.
  std::move_only_function<void()> while_alive(std::move_only_function<void()> body);

  const RequestRouter& router_;
  Offload offload_;
  std::chrono::steady_clock::duration stretch_;
  // Only web views with calls that wait have a line.
  std::map<std::string, Line, std::less<>> lines_;
  std::uint64_t nextId_ = 0;
  std::size_t waiting_ = 0;
  // Expires with the queue: a hand-back that comes later finds it so.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace orvelle::shell
