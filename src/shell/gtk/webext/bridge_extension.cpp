// The shell's web process extension. In each new top-level document it runs the start-up script that the
// UI process hands it, with two native functions as the script's arguments, so that no global object ever
// holds them. The post function remembers that document's address, so a message is always attributed to
// the document that really sent it, even while a navigation to another address is under way. The subscribe
// function takes the page's channel dispatcher, which the extension calls with the channel number whenever
// the shell says that data waits for the page. Sub-frames get nothing, and neither does a window's first,
// empty document, which its opener holds before the window has loaded anything.

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/bridge/invoke_key.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/glib/owned.hpp"

namespace {

namespace bridge = orvelle::shell::bridge;
using orvelle::shell::gtk::adopt;
using orvelle::shell::gtk::GBytesPtr;
using orvelle::shell::gtk::GCharPtr;
using orvelle::shell::gtk::GErrorPtr;
using orvelle::shell::gtk::GObjectPtr;

WebKitWebExtension* the_extension = nullptr;
// The start-up script, as the UI process handed it over when this process started; empty, no document
// gets a bridge.
std::string the_script;

// What the extension keeps for one page, which owns it.
struct PageState {
  // What the calls of the page that wait for their answers hold together, as bridge::kMaxBytesInFlight
  // counts it.
  std::size_t bytesInFlight = 0;
  // The channel dispatcher of the page's current document.
  GObjectPtr<JSCValue> dispatcher;
};

PageState& state_of(WebKitWebPage* page) {
  static const GQuark kState = g_quark_from_static_string("orvelle-page-state");
  if (auto* state = static_cast<PageState*>(g_object_get_qdata(G_OBJECT(page), kState))) return *state;
  auto state = std::make_unique<PageState>();
  PageState& held = *state;
  g_object_set_qdata_full(G_OBJECT(page), kState, state.release(),
                          [](gpointer p) { const std::unique_ptr<PageState> owned{static_cast<PageState*>(p)}; });
  return held;
}

// A call's share of its page's bytes in flight, given back when the call has settled.
class InFlight {
 public:
  InFlight(PageState& page, std::size_t bytes) : page_(page), bytes_(bytes) { page_.bytesInFlight += bytes_; }
  ~InFlight() { page_.bytesInFlight -= bytes_; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  // The page, and so its state, lives until the answer to the call has come: the sending holds it.
  PageState& page_;
  std::size_t bytes_;
};

struct Sender {
  std::string address;
  guint64 pageId;
};

void call(JSCValue* function, JSCValue* argument) {
  (void)adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(function));
}

void reject_with(JSCValue* reject, const std::string& text) {
  const auto message = adopt(jsc_value_new_string(jsc_value_get_context(reject), text.c_str()));
  call(reject, message.get());
}

// The page's resolve and reject functions for one call, and what the call holds while it waits. Consuming it
// settles the page's promise, once.
class Pending {
 public:
  Pending(JSCValue* resolve, JSCValue* reject, PageState& page, std::size_t bytes)
      : resolve_(static_cast<JSCValue*>(g_object_ref(resolve))),
        reject_(static_cast<JSCValue*>(g_object_ref(reject))),
        inFlight_(page, bytes) {}

  void resolve_with_json(const char* text) && {
    JSCContext* context = jsc_value_get_context(resolve_.get());
    const auto value = adopt(jsc_value_new_from_json(context, text));
    if (!value || jsc_context_get_exception(context)) {
      jsc_context_clear_exception(context);
      return std::move(*this).reject("the shell's answer is not JSON");
    }
    call(resolve_.get(), value.get());
  }
  void reject(const std::string& text) && { reject_with(reject_.get(), text); }

 private:
  GObjectPtr<JSCValue> resolve_;
  GObjectPtr<JSCValue> reject_;
  InFlight inFlight_;
};

// Every road settles the promise, but the shell's deliberate drop, which leaves it pending.
void settle(Pending&& pending, WebKitUserMessage* reply, const GError* failure) {
  if (!reply) {
    return std::move(pending).reject(std::string{"the shell did not answer: "} +
                                     (failure ? failure->message : "no reason was given"));
  }
  const std::string_view name = webkit_user_message_get_name(reply);
  if (name == bridge::kDropReply) return;
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    return std::move(pending).reject("the shell's answer cannot be read");
  }
  const char* text = g_variant_get_string(parameters, nullptr);
  if (name == bridge::kResolveReply) return std::move(pending).resolve_with_json(text);
  if (name == bridge::kRejectReply) return std::move(pending).reject(text);
  std::move(pending).reject("the shell's answer has an unknown name: " + std::string{name});
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending{static_cast<Pending*>(data)};
  auto* page = reinterpret_cast<WebKitWebPage*>(source);
  GError* failed = nullptr;
  const auto reply = adopt(webkit_web_page_send_message_to_view_finish(page, result, &failed));
  const GErrorPtr failure{failed};
  settle(std::move(*pending), reply.get(), failure.get());
}

// The length of a string in UTF-16 code units, read without copying the string.
std::size_t string_length(JSCValue* text) {
  const auto length = adopt(jsc_value_object_get_property(text, "length"));
  return length && jsc_value_is_number(length.get()) ? static_cast<std::size_t>(jsc_value_to_double(length.get())) : 0;
}

// A string as UTF-8, whole, NULs included; nothing when the conversion stopped short, as it does at a lone
// surrogate.
std::optional<GBytesPtr> utf8_text(JSCValue* text, std::size_t length) {
  GBytesPtr bytes{jsc_value_to_string_as_bytes(text)};
  gsize size = 0;
  const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes.get(), &size));
  // In UTF-8 as the engine writes it, each sequence is one code unit of UTF-16, and those of four bytes two.
  std::size_t units = 0;
  for (gsize i = 0; i < size; ++i) units += ((data[i] & 0xC0) != 0x80 ? 1U : 0U) + (data[i] >= 0xF0 ? 1U : 0U);
  if (units != length) return std::nullopt;
  return bytes;
}

std::string_view view_of(const GBytesPtr& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return {data, size};
}

// The command exactly as the page wrote it, or the error that refuses it. A text too long for any command is
// refused before it is copied.
std::expected<std::string, std::string> command_text(JSCValue* value) {
  const std::size_t length = string_length(value);
  if (length > bridge::kMaxCommandBytes) return std::unexpected(bridge::command_too_long());
  const auto bytes = utf8_text(value, length);
  if (!bytes) return std::unexpected(std::string{bridge::kCommandNotUtf16});
  const std::string_view text = view_of(*bytes);
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string{bridge::kCommandHoldsNul});
  if (text.size() > bridge::kMaxCommandBytes) return std::unexpected(bridge::command_too_long());
  return std::string{text};
}

// The arguments' text as it crosses, or left behind when the command cannot take it: the backend answers for
// it after the access check, as for any other arguments.
struct ArgumentsOut {
  GBytesPtr bytes;
  bridge::ArgumentText text;
};
ArgumentsOut arguments_text(JSCValue* value, std::size_t length, std::size_t limit) {
  const auto left_behind = [](bridge::ArgumentText why) {
    return ArgumentsOut{GBytesPtr{g_bytes_new(nullptr, 0)}, why};
  };
  if (length > limit) return left_behind(bridge::ArgumentText::TooLarge);
  auto bytes = utf8_text(value, length);
  if (!bytes) return left_behind(bridge::ArgumentText::Unreadable);
  if (view_of(*bytes).size() > limit) return left_behind(bridge::ArgumentText::TooLarge);
  return {std::move(*bytes), bridge::ArgumentText::Carried};
}

// post(key, command, argumentsJson, resolve, reject), as the start-up script calls it.
void native_post(GPtrArray* arguments, gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  if (arguments->len != 5) return;
  auto argument = [arguments](guint i) { return static_cast<JSCValue*>(g_ptr_array_index(arguments, i)); };
  JSCValue* resolve = argument(3);
  JSCValue* reject = argument(4);
  // Without both functions there is no promise to settle.
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  if (!jsc_value_is_string(argument(0)) || !jsc_value_is_string(argument(1)) || !jsc_value_is_string(argument(2))) {
    reject_with(reject, "the bridge was called with values of the wrong types");
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, sender->pageId);
  if (!page) {
    reject_with(reject, "the page that made the call is gone");
    return;
  }
  // A text of another length is no key: the call is dropped as the shell drops a wrong key, before the text
  // is copied, and its promise stays pending.
  if (string_length(argument(0)) != orvelle::shell::InvokeKey::kTextLength) return;
  if (sender->address.size() > bridge::kMaxSenderAddressBytes) {
    reject_with(reject, bridge::sender_address_too_long());
    return;
  }
  const auto command = command_text(argument(1));
  if (!command) {
    reject_with(reject, command.error());
    return;
  }
  const GCharPtr key{jsc_value_to_string(argument(0))};
  const std::size_t limit = bridge::argument_limit(*command);
  const std::size_t length = string_length(argument(2));
  const std::size_t framing = bridge::kCallBytes + std::strlen(key.get()) + command->size() + sender->address.size();
  PageState& state = state_of(page);
  const auto fits = [&](std::size_t bytes) { return state.bytesInFlight + bytes <= bridge::kMaxBytesInFlight; };
  // A UTF-8 text has at least as many bytes as its UTF-16 form has code units, so a call that cannot fit is
  // refused before its arguments are copied.
  if (!fits(framing + (length > limit ? 0 : length))) {
    reject_with(reject, std::string{bridge::kTooManyCallsInFlight});
    return;
  }
  ArgumentsOut args = arguments_text(argument(2), length, limit);
  const std::size_t bytes = framing + view_of(args.bytes).size();
  if (!fits(bytes)) {
    reject_with(reject, std::string{bridge::kTooManyCallsInFlight});
    return;
  }
  GVariant* argumentBytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, args.bytes.get(), TRUE);
  // The message is floating; sending it takes it over. The format is bridge::kInvokeSignature with the bytes
  // given as a value.
  WebKitUserMessage* message = webkit_user_message_new(
      bridge::kInvokeMessage.data(), g_variant_new("(ss@aysby)", key.get(), command->c_str(), argumentBytes,
                                                   sender->address.c_str(), TRUE, static_cast<guint8>(args.text)));
  auto pending = std::make_unique<Pending>(resolve, reject, state, bytes);
  // The answer's callback takes the call over.
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending.release());
}

// subscribe(dispatch), as the start-up script calls it once.
void native_subscribe(GPtrArray* arguments, gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  if (arguments->len != 1) return;
  auto* dispatch = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  if (!jsc_value_is_function(dispatch)) return;
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, sender->pageId);
  if (!page) return;
  state_of(page).dispatcher.reset(static_cast<JSCValue*>(g_object_ref(dispatch)));
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (webkit_user_message_get_name(message) != bridge::kChannelMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  JSCValue* dispatch = state_of(page).dispatcher.get();
  if (!dispatch || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32)) return TRUE;
  const auto channel = adopt(jsc_value_new_number(jsc_value_get_context(dispatch), g_variant_get_uint32(parameters)));
  call(dispatch, channel.get());
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// A native function that sends as the document of `sender`.
GObjectPtr<JSCValue> native(JSCContext* context, GCallback body, const Sender& sender) {
  return adopt(jsc_value_new_function_variadic(
      context, nullptr, body, std::make_unique<Sender>(sender).release(),
      [](gpointer p) { const std::unique_ptr<Sender> owned{static_cast<Sender*>(p)}; }, G_TYPE_NONE));
}

// Clears what a failed evaluation left in the context; true when there was nothing.
bool evaluated(JSCContext* context, std::string_view what) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return true;
  g_warning("the start-up script %.*s: %s", static_cast<int>(what.size()), what.data(),
            jsc_exception_get_message(exception));
  jsc_context_clear_exception(context);
  return false;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // The document before is gone, and its dispatcher with it.
  state_of(page).dispatcher.reset();
  const char* uri = webkit_frame_get_uri(frame);
  // A window's first, empty document has no address yet; the page that opened the window reaches it, and
  // the engine runs no user script in it either.
  if (!uri || *uri == '\0' || the_script.empty()) return;
  const Sender sender{uri, webkit_web_page_get_id(page)};
  const auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  const auto start =
      adopt(jsc_context_evaluate(context.get(), the_script.data(), static_cast<gssize>(the_script.size())));
  if (!evaluated(context.get(), "does not compile") || !start || !jsc_value_is_function(start.get())) return;
  const auto post = native(context.get(), reinterpret_cast<GCallback>(native_post), sender);
  const auto subscribe = native(context.get(), reinterpret_cast<GCallback>(native_subscribe), sender);
  (void)adopt(jsc_value_function_call(start.get(), JSC_TYPE_VALUE, post.get(), JSC_TYPE_VALUE, subscribe.get(),
                                      G_TYPE_NONE));
  evaluated(context.get(), "failed");
}

}  // namespace

// `data` is the start-up script, a string, as the UI process sets it on the web context.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  the_extension = extension;
  auto* script = const_cast<GVariant*>(data);
  if (script && g_variant_is_of_type(script, G_VARIANT_TYPE_STRING)) {
    the_script = g_variant_get_string(script, nullptr);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   reinterpret_cast<GCallback>(on_window_object_cleared), nullptr);
}
