// The shell's web process extension. For each new top-level document it puts one native function on the
// document's global object; the function remembers that document's address, so a message is always
// attributed to the document that really sent it, even while a navigation to another address is under way.
// A second function takes the page's channel dispatcher, which the extension calls with the channel number
// whenever the shell says that data waits for the page. Sub-frames get nothing.

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/bridge/protocol_names.hpp"

namespace {

namespace bridge = orvelle::shell::bridge;

WebKitWebExtension* the_extension = nullptr;
// Where a page keeps the dispatcher of its current document.
constexpr const char* kDispatcher = "orvelle-dispatcher";

struct Sender {
  std::string address;
  guint64 pageId;
};

// The page's resolve and reject functions, held until the answer arrives.
struct Pending {
  JSCValue* resolve;
  JSCValue* reject;
  ~Pending() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

void call(JSCValue* function, JSCValue* argument) {
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
  if (result) g_object_unref(result);
  jsc_context_clear_exception(jsc_value_get_context(function));
}

void reject_with(JSCValue* reject, const char* text) {
  JSCValue* message = jsc_value_new_string(jsc_value_get_context(reject), text);
  call(reject, message);
  g_object_unref(message);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending{static_cast<Pending*>(data)};
  GError* failure = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(reinterpret_cast<WebKitWebPage*>(source), result, &failure);
  if (!reply) {
    // The shell dropped the message unanswered, or the view is gone: the page's promise stays pending.
    g_error_free(failure);
    return;
  }
  const std::string_view name = webkit_user_message_get_name(reply);
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    const char* text = g_variant_get_string(parameters, nullptr);
    JSCContext* context = jsc_value_get_context(pending->resolve);
    if (name == bridge::kResolveReply) {
      JSCValue* value = jsc_value_new_from_json(context, text);
      if (value && !jsc_context_get_exception(context)) {
        call(pending->resolve, value);
      } else {
        jsc_context_clear_exception(context);
        reject_with(pending->reject, "the shell's answer is not JSON");
      }
      if (value) g_object_unref(value);
    } else if (name == bridge::kRejectReply) {
      reject_with(pending->reject, text);
    }
  }
  g_object_unref(reply);
}

// post(key, command, argumentsJson, resolve, reject), as the start-up script calls it.
void native_post(GPtrArray* arguments, gpointer data) {
  const auto* sender = static_cast<const Sender*>(data);
  if (arguments->len != 5) return;
  auto argument = [arguments](guint i) { return static_cast<JSCValue*>(g_ptr_array_index(arguments, i)); };
  JSCValue* resolve = argument(3);
  JSCValue* reject = argument(4);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  if (!jsc_value_is_string(argument(0)) || !jsc_value_is_string(argument(1)) || !jsc_value_is_string(argument(2))) {
    reject_with(reject, "the bridge was called with values of the wrong types");
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, sender->pageId);
  if (!page) return;

  char* key = jsc_value_to_string(argument(0));
  char* command = jsc_value_to_string(argument(1));
  char* args = jsc_value_to_string(argument(2));
  WebKitUserMessage* message = webkit_user_message_new(
      bridge::kInvokeMessage.data(),
      g_variant_new(bridge::kInvokeSignature.data(), key, command, args, sender->address.c_str(), TRUE));
  g_free(key);
  g_free(command);
  g_free(args);
  auto* pending = new Pending{static_cast<JSCValue*>(g_object_ref(resolve)), static_cast<JSCValue*>(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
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
  JSCValue* channel = jsc_value_new_number(jsc_value_get_context(dispatch), g_variant_get_uint32(parameters));
  call(dispatch, channel);
  g_object_unref(channel);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// Puts a native function on the global object, configurable, so the start-up script can delete it once it
// holds it.
void define_native(JSCContext* context, std::string_view name, GCallback body, const Sender& sender) {
  JSCValue* function = jsc_value_new_function_variadic(
      context, nullptr, body, new Sender{sender}, [](gpointer p) { delete static_cast<Sender*>(p); }, G_TYPE_NONE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, name.data(), JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // The document before is gone, and its dispatcher with it.
  g_object_set_data(G_OBJECT(page), kDispatcher, nullptr);
  const char* uri = webkit_frame_get_uri(frame);
  const Sender sender{uri ? uri : "", webkit_web_page_get_id(page)};
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  define_native(context, bridge::kNativePost, reinterpret_cast<GCallback>(native_post), sender);
  define_native(context, bridge::kNativeSubscribe, reinterpret_cast<GCallback>(native_subscribe), sender);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   reinterpret_cast<GCallback>(on_window_object_cleared), nullptr);
}
