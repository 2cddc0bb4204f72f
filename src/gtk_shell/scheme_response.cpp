/*
 * Answers a scheme request with a status and JSON text, served from memory.
 */
#include "gtk_shell/scheme_response.h"

namespace kavo::gtk_shell {

void finish_with_json(WebKitURISchemeRequest* request, int status, std::string json_text) {
    auto* body = new std::string(std::move(json_text));
    // The bytes use the string's own buffer, so `body` must outlive this function: it is deleted
    // when the last reference to the bytes goes, which may be the stream's.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace kavo::gtk_shell
