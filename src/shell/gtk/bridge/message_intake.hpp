#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/bridge/call_queue.hpp"
#include "shell/core/bridge/request_router.hpp"
#include "shell/gtk/bridge/worker.hpp"
#include "shell/gtk/glib/source.hpp"
#include "shell/gtk/run/failure_trap.hpp"

namespace orvelle::shell::gtk {

// Where the bridge's messages from the web process extension arrive: each is read, put through the call
// queue and answered with a reply message. Large arguments are read on the worker's threads.
class MessageIntake {
 public:
  MessageIntake(const RequestRouter& router, FailureTrap& trap);
  MessageIntake(const MessageIntake&) = delete;
  MessageIntake& operator=(const MessageIntake&) = delete;

  // A bridge message of the web view `label`. With `senderInstead`, its document counts as one at that
  // address, whatever the extension reports.
  void take(WebKitUserMessage* message, const std::string& label, std::optional<std::string_view> senderInstead);
  // The web view shows another document, or is gone: its calls that still wait are answered so.
  void page_gone(std::string_view label) { calls_.page_gone(label); }

 private:
  void passed(std::size_t bytes) { passedSinceTrim_ += bytes; }
  void trim_when_idle();

  FailureTrap& trap_;
  Worker worker_;
  CallQueue calls_;
  // The bytes of arguments and answers that passed since the heap was last given back to the system.
  std::size_t passedSinceTrim_ = 0;
  Source trim_;
};

}  // namespace orvelle::shell::gtk
