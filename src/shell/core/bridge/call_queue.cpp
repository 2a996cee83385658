#include "shell/core/bridge/call_queue.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "shell/core/bridge/call_limits.hpp"

namespace orvelle::shell {

using ReadArguments = std::expected<nlohmann::json, std::string>;

struct CallQueue::Call {
  std::uint64_t id;
  // The message views `texts`, and its caller these labels of its own.
  std::string windowLabel;
  std::string webviewLabel;
  PageMessage message;
  std::shared_ptr<const void> texts;
  Answer answer;
  // What the call holds while it waits, as the extension counts it.
  std::size_t bytes = 0;
  // The arguments once read.
  std::optional<ReadArguments> args{};
  bool readAway = false;
};

CallQueue::CallQueue(const RequestRouter& router, Offload offload, std::chrono::steady_clock::duration stretch)
    : router_(router), offload_(std::move(offload)), stretch_(stretch) {}

CallQueue::~CallQueue() = default;

void CallQueue::submit(const PageMessage& message, std::shared_ptr<const void> texts, Answer answer) {
  auto admitted = router_.admit(message);
  if (!admitted) return answer(std::nullopt);
  if (!*admitted) return answer(std::unexpected(std::move(admitted->error())));
  const bool readAway = message.arguments.size() > kReadInPlaceBytes;
  const auto found = lines_.find(message.caller.webviewLabel);
  if (!readAway && found == lines_.end()) {
    // The common road, with nothing before it: carried out on arrival.
    return answer(parse_arguments(message.arguments) |
                  and_then([&](const nlohmann::json& args) { return router_.carry_out(message, args); }));
  }
  const std::size_t bytes = bridge::kCallBytes + message.key.size() + message.command.size() +
                            message.arguments.size() + message.senderAddress.size();
  if (found != lines_.end() && found->second.bytes + bytes > bridge::kMaxBytesInFlight) {
    return answer(std::unexpected(std::string{bridge::kTooManyCallsInFlight}));
  }

  auto call = std::make_unique<Call>(Call{
      .id = nextId_++,
      .windowLabel = std::string{message.caller.windowLabel},
      .webviewLabel = std::string{message.caller.webviewLabel},
      .message = message,
      .texts = std::move(texts),
      .answer = std::move(answer),
      .bytes = bytes,
  });
  call->message.caller = {call->windowLabel, call->webviewLabel};
  Line& line = found != lines_.end() ? found->second : lines_[call->webviewLabel];
  if (readAway) {
    call->readAway = true;
  } else {
    call->args = parse_arguments(message.arguments);
  }
  line.bytes += call->bytes;
  ++waiting_;
  // In line before its reading starts, which may end at once. Whatever is not read waits for the call before
  // it, which is being read.
  Call& queued = *line.calls.emplace_back(std::move(call));
  if (queued.readAway) read_away(queued);
}

void CallQueue::page_gone(std::string_view webview) {
  const auto found = lines_.find(webview);
  if (found == lines_.end()) return;
  Line line = std::move(found->second);
  lines_.erase(found);
  for (auto& call : line.calls) {
    --waiting_;
    call->answer(std::unexpected(std::string{kPageGone}));
    if (call->readAway && call->args && *call->args) dispose(call->webviewLabel, std::move(**call->args));
  }
}

std::move_only_function<void()> CallQueue::while_alive(std::move_only_function<void()> body) {
  return [alive = std::weak_ptr<const bool>{alive_}, body = std::move(body)]() mutable {
    if (!alive.expired()) body();
  };
}

void CallQueue::read_away(Call& call) {
  auto read = std::make_shared<std::optional<ReadArguments>>();
  offload_(call.webviewLabel, [texts = call.texts, text = call.message.arguments, read] { *read = parse_arguments(text); },
           while_alive([this, webview = call.webviewLabel, id = call.id, read] {
             arguments_read(webview, id, std::move(**read));
           }));
}

void CallQueue::arguments_read(const std::string& webview, std::uint64_t id, ReadArguments args) {
  const auto found = lines_.find(webview);
  Call* call = nullptr;
  if (found != lines_.end()) {
    const auto& calls = found->second.calls;
    const auto waiting = std::ranges::find_if(calls, [id](const auto& c) { return c->id == id; });
    if (waiting != calls.end()) call = waiting->get();
  }
  if (!call) {
    // Its page is gone, and the call was answered so.
    if (args) dispose(webview, std::move(*args));
    return;
  }
  call->args = std::move(args);
  carry_out_waiting(webview);
}

void CallQueue::carry_out_waiting(const std::string& webview) {
  const auto start = std::chrono::steady_clock::now();
  bool carriedOne = false;
  // Looked up afresh after each call: carrying one out may close its web view, and so end its line.
  for (auto found = lines_.find(webview); found != lines_.end(); found = lines_.find(webview)) {
    Line& line = found->second;
    if (line.calls.empty()) {
      lines_.erase(found);
      return;
    }
    if (!line.calls.front()->args) return;
    if (carriedOne && std::chrono::steady_clock::now() - start > stretch_) {
      // The rest after the UI thread has seen to its other work; what comes meanwhile waits behind them.
      if (!line.resuming) {
        line.resuming = true;
        offload_(webview, {}, while_alive([this, webview] { resume(webview); }));
      }
      return;
    }
    const std::unique_ptr<Call> call = std::move(line.calls.front());
    line.calls.pop_front();
    line.bytes -= call->bytes;
    --waiting_;
    carriedOne = true;
    ReadArguments& args = *call->args;
    call->answer(args | and_then([&](const nlohmann::json& value) { return router_.carry_out(call->message, value); }));
    if (call->readAway && args) dispose(webview, std::move(*args));
  }
}

void CallQueue::resume(const std::string& webview) {
  if (const auto found = lines_.find(webview); found != lines_.end()) found->second.resuming = false;
  carry_out_waiting(webview);
}

void CallQueue::dispose(std::string_view webview, nlohmann::json args) {
  // A large value takes as long to free as to read.
  offload_(webview, [gone = std::move(args)]() mutable { gone = nullptr; }, {});
}

}  // namespace orvelle::shell
