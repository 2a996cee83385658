/*
 * Reads a bridge message's parameters, rejects any of the wrong shape, and submits the call to the
 * call queue together with a reply callback. The queue's work runs on the worker's lanes, and each
 * hand-back passes through the failure trap on the main loop. Every path ends in one reply
 * message, followed by a check whether the heap is worth trimming.
 */
#include "shell/gtk/bridge/message_intake.hpp"

#include <malloc.h>

#include <memory>

#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {
namespace {

// What a call's texts view: the message's parameters, and the arguments' bytes within them.
struct MessageTexts {
  VariantPtr parameters;
  VariantPtr arguments;
};

constexpr std::string_view kUnreadable = "the shell cannot read the message";

}  // namespace

MessageIntake::MessageIntake(const RequestRouter& router, FailureTrap& trap)
    : trap_(trap),
      calls_(router, [this](std::string_view lane, std::move_only_function<void()> work,
                            std::move_only_function<void()> then) {
        // Without a hand-back the worker gets none, rather than an empty function wrapped in the
        // trap.
        if (!then) return worker_.run(lane, std::move(work), {});
        worker_.run(lane, std::move(work), [this, then = std::move(then)]() mutable { trap_.guarded(then); });
      }) {}

void MessageIntake::take(WebKitUserMessage* message, const std::string& label,
                         std::optional<std::string_view> senderInstead) {
  // The message is retained so the reply can still be sent after the call has waited. An absent
  // result drops the call, a value resolves with its JSON, and an error rejects with its text.
  auto answer = [this, message = retain(message)](std::optional<CommandResult> reply) {
    const auto send = [&](std::string_view name, GVariant* parameters) {
      webkit_user_message_send_reply(message.get(), webkit_user_message_new(name.data(), parameters));
    };
    if (!reply) {
      send(bridge::kDropReply, nullptr);
    } else if (reply->has_value()) {
      // Compact JSON; invalid UTF-8 inside strings is replaced rather than thrown on.
      const std::string json = reply->value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      send(bridge::kResolveReply, g_variant_new_string(json.c_str()));
      passed(json.size());
    } else {
      send(bridge::kRejectReply, g_variant_new_string(reply->error().c_str()));
    }
    trim_when_idle();
  };
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kInvokeSignature.data()))) {
    return answer(std::unexpected(std::string{kUnreadable}));
  }
  const char* key = nullptr;
  const char* command = nullptr;
  GVariant* argumentBytes = nullptr;
  const char* sender = nullptr;
  gboolean top = FALSE;
  guint8 argumentText = 0;
  // The &s strings point into `parameters`, and @ay returns a reference the caller owns, which
  // `texts` takes over next.
  g_variant_get(parameters, "(&s&s@ay&sby)", &key, &command, &argumentBytes, &sender, &top, &argumentText);
  // The texts stay where the message holds them, however long the call waits.
  auto texts = std::make_shared<MessageTexts>(hold(parameters), VariantPtr{argumentBytes});
  if (argumentText > static_cast<guint8>(bridge::ArgumentText::Unreadable)) {
    return answer(std::unexpected(std::string{kUnreadable}));
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(argumentBytes, &size, 1));
  passed(size);
  calls_.submit(PageMessage{key, command, std::string_view{bytes, size}, senderInstead.value_or(sender), top != FALSE,
                            Caller{label, label}, static_cast<bridge::ArgumentText>(argumentText)},
                std::move(texts), std::move(answer));
}

// After a burst of large calls the allocator keeps the freed memory for the next, which may never come.
void MessageIntake::trim_when_idle() {
  constexpr std::size_t kTrimAfterBytes = 16 * 1024 * 1024;
  // Example: after 20 MiB have passed with no call waiting and no trim pending, one low-priority
  // idle trim is queued. It returns false, so it runs once and restarts the count.
  if (trim_.pending() || passedSinceTrim_ < kTrimAfterBytes || calls_.waiting() > 0) return;
  trim_ = Source::idle(G_PRIORITY_LOW, [this] {
    malloc_trim(0);
    passedSinceTrim_ = 0;
    return false;
  });
}

}  // namespace orvelle::shell::gtk
