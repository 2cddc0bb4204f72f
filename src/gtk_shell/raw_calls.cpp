#include "gtk_shell/raw_calls.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "base/json.h"
#include "base/random_key.h"
#include "commands/bridge_call.h"
#include "log/log.h"
#include "shell/app_uri.h"
#include "gtk_shell/bridge.h"
#include "gtk_shell/bridge_desktop.h"
#include "gtk_shell/raw_bytes.h"
#include "gtk_shell/scheme_response.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::shell::bridge";
constexpr const char* KEY_DATA = "kavo-bridge-key";
constexpr const char* KEY_HEADER = "x-kavo-bridge-key";
constexpr const char* BYTES_HEADER = "x-kavo-bytes";

// Drawn once at start-up, before any thread reads it; never changed after.
std::string& call_key() {
    static std::string key;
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
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // The engine names the origin of a request made from another (a
    // sandboxed frame's as "null"), and no page can name one itself: none
    // but the app's own may call, whatever it carries. The app's own
    // requests to its own address go without one.
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (origin && std::strcmp(origin, shell::APP_ORIGIN) != 0) return "not from the app's origin";
    auto* expected = static_cast<const char*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), KEY_DATA));
    const char* given = headers ? soup_message_headers_get_one(headers, KEY_HEADER) : nullptr;
    if (!same_text(given, expected)) return "not from the bridge of the page's top frame";
    return nullptr;
}

// The command's name as the page wrote it: its escapes undone to the bytes
// they stand for, a NUL among them too; the text as it stands where an
// escape is broken.
std::string call_name(const char* path) {
    const char* escaped = path + std::strlen(shell::RAW_CALL_PATH);
    GBytes* bytes = g_uri_unescape_bytes(escaped, -1, nullptr, nullptr);
    if (!bytes) return escaped;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string name(data ? data : "", size);
    g_bytes_unref(bytes);
    return name;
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
        // The key and the bytes' token are the bridge's: no command sees them.
        if (lower != KEY_HEADER && lower != BYTES_HEADER) out[lower] = value;
    }
    return out;
}

}  // namespace

Expected<Unit, std::string> draw_raw_call_key() {
    auto key = random_key(32);
    if (!key) return unexpected("no key for the page's calls: " + key.error());
    call_key() = std::move(*key);
    return Unit{};
}

std::string last_raw_call_key() {
    return call_key();
}

void arm_raw_calls(WebKitWebContext* context) {
    const std::string& key = call_key();
    g_object_set_data_full(G_OBJECT(context), KEY_DATA, g_strdup(key.c_str()), g_free);
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(key.c_str()));
}

void receive_raw_call(BridgeDesktop* desktop, WebKitURISchemeRequest* request) {
    const std::string name = call_name(webkit_uri_scheme_request_get_path(request));
    if (const char* reason = refusal_reason(desktop, request)) {
        log::warn(LOG_TARGET, "bridge call refused: {}: {}", reason, log::escape_controls(name));
        refuse(request, 403, fmt::format("bridge call refused: {}", reason));
        return;
    }
    // The bytes came by the extension, named by the token: the request's own
    // body is never read, whatever it holds.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* token = headers ? soup_message_headers_get_one(headers, BYTES_HEADER) : nullptr;
    if (!token) {
        refuse(request, 400, fmt::format("invalid args `body` for command `{}`: no bytes", name));
        return;
    }
    auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    take_raw_bytes(token, [desktop, held, name, headers = read_headers(request)](std::shared_ptr<HandedBytes> bytes) {
        if (bytes) dispatch_raw(desktop, held, name, std::move(bytes), headers);
        else refuse(held, 400, fmt::format("invalid args `body` for command `{}`: its bytes never came", name));
        g_object_unref(held);
    });
}

}  // namespace kavo::gtk_shell
