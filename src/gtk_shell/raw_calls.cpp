#include "gtk_shell/raw_calls.h"

#include <sys/random.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "base/json.h"
#include "commands/bridge_call.h"
#include "log/log.h"
#include "shell/app_uri.h"
#include "gtk_shell/bridge.h"
#include "gtk_shell/bridge_desktop.h"
#include "gtk_shell/scheme_response.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* kTarget = "kavo_lib::shell::bridge";
constexpr const char* kKeyData = "kavo-bridge-key";
constexpr const char* kKeyHeader = "x-kavo-bridge-key";
constexpr gsize kChunk = 1024 * 1024;

std::string new_key() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string key;
    for (unsigned char b : bytes) key += fmt::format("{:02x}", b);
    return key;
}

// A refusal: the page's promise is rejected with the text.
void refuse(WebKitURISchemeRequest* request, int status, const std::string& text) {
    finish_with_json(request, status, to_json_text(ordered_json(text)));
}

bool same_text(const char* a, const char* b) {
    if (!a || !b) return false;
    const std::size_t n = std::strlen(b);
    if (std::strlen(a) != n) return false;
    unsigned char differ = 0;  // compared in full, whatever differs first
    for (std::size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Why the request is not the bridge's own; none when it is.
const char* refusal_reason(BridgeDesktop* desktop, WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0) return "not a POST";
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!view || view != desktop->main_view() || !shell::is_app_uri(webkit_web_view_get_uri(view)))
        return "the page is not the app's";
    auto* expected = static_cast<const char*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kKeyData));
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* given = headers ? soup_message_headers_get_one(headers, kKeyHeader) : nullptr;
    if (!same_text(given, expected)) return "not from the bridge of the page's top frame";
    return nullptr;
}

std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string lower(name);
        for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
        // The key is the bridge's: no command sees it.
        if (lower != kKeyHeader) out[lower] = value;
    }
    return out;
}

// One body being read, a chunk at a time, on the main loop's turns.
struct BodyRead {
    BodyRead(BridgeDesktop* desktop, WebKitURISchemeRequest* request, GInputStream* stream, std::string name, commands::RawBody body)
        : desktop(desktop), request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), stream(stream),
          name(std::move(name)), body(std::move(body)) {}
    BridgeDesktop* desktop;
    WebKitURISchemeRequest* request;  // a reference of our own
    GInputStream* stream;             // a reference of our own
    std::string name;
    commands::RawBody body;
    ~BodyRead() {
        g_object_unref(stream);
        g_object_unref(request);
    }
    BodyRead(const BodyRead&) = delete;
    BodyRead& operator=(const BodyRead&) = delete;
};

void read_more(std::unique_ptr<BodyRead> read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
        log::warn(kTarget, "raw call {}: the body could not be read: {}", read->name, error ? error->message : "");
        refuse(read->request, 400,
               fmt::format("invalid args `body` for command `{}`: {}", read->name,
                           error ? error->message : "the body could not be read"));
        g_clear_error(&error);
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        dispatch_raw(read->desktop, read->request, read->name, std::move(read->body));
        return;
    }
    if (read->body.bytes.size() + size > commands::max_call_bytes) {
        g_bytes_unref(chunk);
        refuse(read->request, 413, commands::call_too_large_text(read->name, "body"));
        return;
    }
    read->body.bytes.append(bytes, size);
    g_bytes_unref(chunk);
    read_more(std::move(read));
}

void read_more(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->stream;
    g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, nullptr, on_chunk, read.release());
}

}  // namespace

void arm_raw_calls(WebKitWebContext* context) {
    const std::string key = new_key();
    g_object_set_data_full(G_OBJECT(context), kKeyData, g_strdup(key.c_str()), g_free);
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(key.c_str()));
}

void receive_raw_call(BridgeDesktop* desktop, WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    g_autofree char* unescaped = g_uri_unescape_string(path + std::strlen(shell::kRawCallPath), nullptr);
    const std::string name = unescaped ? unescaped : "";
    if (const char* reason = refusal_reason(desktop, request)) {
        log::warn(kTarget, "bridge call refused: {}: {}", reason, name);
        refuse(request, 403, fmt::format("bridge call refused: {}", reason));
        return;
    }
    // Only now the body: the bridge sends nothing but plain bytes (a Blob's
    // body, which the UI process cannot read, never reaches this point).
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) {
        dispatch_raw(desktop, request, name, commands::RawBody{{}, read_headers(request)});
        return;
    }
    read_more(std::make_unique<BodyRead>(desktop, request, stream, name, commands::RawBody{{}, read_headers(request)}));
}

}  // namespace kavo::gtk_shell
