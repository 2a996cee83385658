/*
 * Registers the shell's URI scheme with a WebKit context and answers each request by calling the
 * stored serve function. The function's status, media type, headers and body become a scheme
 * response. The function is copied to the heap as the handler's data and deleted by the context's
 * destroy notify.
 */
#include "shell/gtk/bridge/own_scheme.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {
namespace {

void serve_request(WebKitURISchemeRequest* request, const ServeOwnOrigin& serve) {
  if (!serve) {
    const GErrorPtr failure{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no own origin")};
    webkit_uri_scheme_request_finish_error(request, failure.get());
    return;
  }
  OwnOriginResponse answer = serve(webkit_uri_scheme_request_get_uri(request));
  // The size is read before the body is moved out of the answer.
  const auto size = static_cast<gint64>(answer.body.size());
  // The vector moves to the heap so the GBytes can borrow its data without a copy. The free
  // function deletes the vector once the last reference to the bytes, held by the stream, goes.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  const GBytesPtr bytes{g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body)};
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.media_type.c_str());
  // The header list replaces what the response held, its media type included; the response takes it over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, answer.media_type.c_str(), nullptr);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_own_scheme(WebKitWebContext* context, ServeOwnOrigin serve) {
  const std::string scheme{kOwnScheme};
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer held) {
        serve_request(request, *static_cast<const ServeOwnOrigin*>(held));
      },
      new ServeOwnOrigin{std::move(serve)}, +[](gpointer held) { delete static_cast<ServeOwnOrigin*>(held); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvelle::shell::gtk
