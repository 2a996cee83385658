// The shell's web process extension. For each new top-level document it puts one native function on the
// document's global object; the function remembers that document's address, so a message is always
// attributed to the document that really sent it, even while a navigation to another address is under way.
// A second function takes the page's channel dispatcher, which the extension calls with the channel number
// whenever the shell says that data waits for the page. Sub-frames get nothing.

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// Where a page keeps the dispatcher of its current document.
constexpr const char* kDispatcher = "orvelle-dispatcher";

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

// What the calls of a page that wait for their answers hold together, as bridge::kMaxBytesInFlight counts it.
std::size_t& bytes_in_flight(WebKitWebPage* page) {
  static constexpr const char* kInFlight = "orvelle-bytes-in-flight";
  auto* bytes = static_cast<std::size_t*>(g_object_get_data(G_OBJECT(page), kInFlight));
  if (!bytes) {
    bytes = new std::size_t{0};
    g_object_set_data_full(G_OBJECT(page), kInFlight, bytes, [](gpointer p) { delete static_cast<std::size_t*>(p); });
  }
  return *bytes;
}

// The page's resolve and reject functions for one call, and what the call holds while it waits. Consuming it
// settles the page's promise, once.
class Pending {
 public:
  Pending(JSCValue* resolve, JSCValue* reject, std::size_t bytes)
      : resolve_(static_cast<JSCValue*>(g_object_ref(resolve))),
        reject_(static_cast<JSCValue*>(g_object_ref(reject))),
        bytes_(bytes) {}

  std::size_t bytes() const noexcept { return bytes_; }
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
  std::size_t bytes_;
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
  bytes_in_flight(page) -= pending->bytes();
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
  const auto command = command_text(argument(1));
  if (!command) {
    reject_with(reject, command.error());
    return;
  }
  const GCharPtr key{jsc_value_to_string(argument(0))};
  const std::size_t limit = bridge::argument_limit(*command);
  const std::size_t length = string_length(argument(2));
  const std::size_t framing = bridge::kCallBytes + std::strlen(key.get()) + command->size() + sender->address.size();
  std::size_t& inFlight = bytes_in_flight(page);
  const auto fits = [&](std::size_t bytes) { return inFlight + bytes <= bridge::kMaxBytesInFlight; };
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
  inFlight += bytes;
  GVariant* argumentBytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, args.bytes.get(), TRUE);
  // The message is floating; sending it takes it over. The format is bridge::kInvokeSignature with the bytes
  // given as a value.
  WebKitUserMessage* message = webkit_user_message_new(
      bridge::kInvokeMessage.data(), g_variant_new("(ss@aysby)", key.get(), command->c_str(), argumentBytes,
                                                   sender->address.c_str(), TRUE, static_cast<guint8>(args.text)));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, new Pending{resolve, reject, bytes});
}

// subscribe(dispatch), as the start-up script calls it once.
void native_subscribe(GPtrArray* arguments, gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  if (arguments->len != 1) return;
  auto* dispatch = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  if (!jsc_value_is_function(dispatch)) return;
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, sender->pageId);
  if (!page) return;
  g_object_set_data_full(G_OBJECT(page), kDispatcher, g_object_ref(dispatch), g_object_unref);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (webkit_user_message_get_name(message) != bridge::kChannelMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  auto* dispatch = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(page), kDispatcher));
  if (!dispatch || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32)) return TRUE;
  const auto channel = adopt(jsc_value_new_number(jsc_value_get_context(dispatch), g_variant_get_uint32(parameters)));
  call(dispatch, channel.get());
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// Puts a native function on the global object, configurable, so the start-up script can delete it once it
// holds it.
void define_native(JSCContext* context, std::string_view name, GCallback body, const Sender& sender) {
  const auto function = adopt(jsc_value_new_function_variadic(
      context, nullptr, body, new Sender{sender}, [](gpointer p) { delete static_cast<Sender*>(p); }, G_TYPE_NONE));
  const auto global = adopt(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(global.get(), name.data(), JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // The document before is gone, and its dispatcher with it.
  g_object_set_data(G_OBJECT(page), kDispatcher, nullptr);
  const char* uri = webkit_frame_get_uri(frame);
  const Sender sender{uri ? uri : "", webkit_web_page_get_id(page)};
  const auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  define_native(context.get(), bridge::kNativePost, reinterpret_cast<GCallback>(native_post), sender);
  define_native(context.get(), bridge::kNativeSubscribe, reinterpret_cast<GCallback>(native_subscribe), sender);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   reinterpret_cast<GCallback>(on_window_object_cleared), nullptr);
}
