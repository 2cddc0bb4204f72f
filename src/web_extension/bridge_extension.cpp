// Loaded by WebKit into the web process, where the calling frame is known.
// It gives the bridge script its one way out, `__kavoPost`, only in a page's
// top frame, and on every call checks that this frame is still the top frame
// and shows the app's own page. No other frame (a srcdoc or sandboxed frame,
// a page from elsewhere) can reach the program: the shell registers no script
// message handler that any frame could call. The same goes for the key that
// raw-bytes calls must carry (`__kavoBridgeKey`) and the way their bytes
// take (`__kavoPostBytes`): only that frame gets them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gunixfdlist.h>
#include <sys/random.h>
#include <unistd.h>

#include <webkit2/webkit-web-extension.h>

#include "shell/app_uri.h"
#include "web_extension/ascii_json.h"
#include "web_extension/message_file.h"
#include "web_extension/render_node.h"
#include "web_extension/resident_pages.h"

namespace {

WebKitWebExtension* extension = nullptr;
// The key of raw-bytes calls, from the program.
std::string* bridge_key = nullptr;

// The frame a `__kavoPost` was made for; it may be gone when it is called.
struct PostTarget {
    PostTarget(WebKitWebPage* page, WebKitFrame* frame) : page_id(webkit_web_page_get_id(page)) {
        g_weak_ref_init(&frame_ref, frame);
    }
    ~PostTarget() { g_weak_ref_clear(&frame_ref); }
    PostTarget(const PostTarget&) = delete;
    PostTarget& operator=(const PostTarget&) = delete;
    guint64 page_id;
    GWeakRef frame_ref;
};

// Whether the frame a function was made for is still a top frame showing
// the app's own page; the page too, when asked for.
bool target_allowed(PostTarget* target, WebKitWebPage** page_out = nullptr) {
    WebKitWebPage* page = webkit_web_extension_get_page(extension, target->page_id);
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&target->frame_ref));
    if (!page || !frame) {
        if (frame) g_object_unref(frame);
        return false;
    }
    const bool allowed = webkit_frame_is_main_frame(frame) && kavo::shell::is_app_uri(webkit_frame_get_uri(frame));
    g_object_unref(frame);
    if (page_out) *page_out = page;
    return allowed;
}

// A large call goes in a sealed memory file, as large messages to the page
// do: through the engine's own message its bytes were copied three times
// more, and the calls behind it waited for them (the program reads the text
// and refuses one that is not UTF-8).
bool post_in_file(WebKitWebPage* page, std::string_view text) {
    auto file = kavo::web_extension::MessageFile::write({text});
    if (!file) return false;
    GUnixFDList* files = g_unix_fd_list_new();
    const int index = g_unix_fd_list_append(files, file->descriptor(), nullptr);
    if (index >= 0)
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new_with_fd_list("kavo", g_variant_new_handle(index), files), nullptr, nullptr,
            nullptr);
    g_object_unref(files);
    return index >= 0;
}

void post(const char* text, gpointer data) {
    WebKitWebPage* page = nullptr;
    if (!target_allowed(static_cast<PostTarget*>(data), &page)) return;
    const std::string_view call(text ? text : "");
    if (call.size() >= kavo::web_extension::MESSAGE_FILE_BYTES && post_in_file(page, call)) return;
    // GVariant text must be UTF-8; the bridge script only sends JSON text.
    gchar* valid = g_utf8_make_valid(call.data(), static_cast<gssize>(call.size()));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new("kavo", g_variant_new_take_string(valid)),
                                         nullptr, nullptr, nullptr);
}

// Hands the bytes of a raw-bytes call to the program on the way the calls
// take, in a sealed memory file, and answers the token the bridge's request
// then names them by: the program never reads a request's body, which for
// a Blob is only a reference into a registry the program's process does not
// have. Only a byte array goes, as the engine itself tells one; none for
// anything else. The returned text is JavaScriptCore's to free.
gchar* post_bytes(JSCValue* value, gpointer data) {
    WebKitWebPage* page = nullptr;
    if (!target_allowed(static_cast<PostTarget*>(data), &page)) return nullptr;
    if (!value || !jsc_value_is_typed_array(value) || jsc_value_typed_array_get_type(value) != JSC_TYPED_ARRAY_UINT8)
        return nullptr;
    const gsize size = jsc_value_typed_array_get_size(value);
    const auto* bytes = size ? static_cast<const char*>(jsc_value_typed_array_get_data(value, nullptr)) : "";
    if (!bytes) return nullptr;
    auto file = kavo::web_extension::MessageFile::write({std::string_view(bytes, size)});
    if (!file) return nullptr;
    unsigned char random[16];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string token;
    for (unsigned char b : random) token += "0123456789abcdef"[b >> 4], token += "0123456789abcdef"[b & 15];
    GUnixFDList* files = g_unix_fd_list_new();
    const int index = g_unix_fd_list_append(files, file->descriptor(), nullptr);
    if (index < 0) {
        g_object_unref(files);
        return nullptr;
    }
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new_with_fd_list("kavo-bytes", g_variant_new("(sh)", token.c_str(), index), files),
        nullptr, nullptr, nullptr);
    g_object_unref(files);
    return g_strdup(token.c_str());
}

// The returned text is JavaScriptCore's to free.
gchar* give_key(gpointer data) {
    if (!bridge_key || !target_allowed(static_cast<PostTarget*>(data))) return nullptr;
    return g_strdup(bridge_key->c_str());
}

// The page's top frame, as window-object-cleared last named it.
struct TopFrame {
    explicit TopFrame(WebKitFrame* frame) { g_weak_ref_init(&ref, frame); }
    ~TopFrame() { g_weak_ref_clear(&ref); }
    TopFrame(const TopFrame&) = delete;
    TopFrame& operator=(const TopFrame&) = delete;
    GWeakRef ref;
};
constexpr const char* TOP_FRAME = "kavo-top-frame";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    g_object_set_data_full(G_OBJECT(page), TOP_FRAME, new TopFrame(frame),
                           [](gpointer p) { delete static_cast<TopFrame*>(p); });
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* target = new PostTarget(page, frame);
    JSCValue* function = jsc_value_new_function(
        context, "__kavoPost", G_CALLBACK(post), target, [](gpointer p) { delete static_cast<PostTarget*>(p); },
        G_TYPE_NONE, 1, G_TYPE_STRING);
    // Answers the key to the top frame; the bridge script, which runs first,
    // takes it and removes the function before any page script can call it.
    auto* key_target = new PostTarget(page, frame);
    JSCValue* key_function = jsc_value_new_function(
        context, "__kavoBridgeKey", G_CALLBACK(give_key), key_target,
        [](gpointer p) { delete static_cast<PostTarget*>(p); }, G_TYPE_STRING, 0);
    auto* bytes_target = new PostTarget(page, frame);
    JSCValue* bytes_function = jsc_value_new_function(
        context, "__kavoPostBytes", G_CALLBACK(post_bytes), bytes_target,
        [](gpointer p) { delete static_cast<PostTarget*>(p); }, G_TYPE_STRING, 1, JSC_TYPE_VALUE);
    JSCValue* global = jsc_context_get_global_object(context);
    // Configurable, so that the bridge script can take them out of the page's reach.
    jsc_value_object_define_property_data(global, "__kavoPost", JSC_VALUE_PROPERTY_CONFIGURABLE, function);
    jsc_value_object_define_property_data(global, "__kavoBridgeKey", JSC_VALUE_PROPERTY_CONFIGURABLE, key_function);
    jsc_value_object_define_property_data(global, "__kavoPostBytes", JSC_VALUE_PROPERTY_CONFIGURABLE, bytes_function);
    g_object_unref(global);
    g_object_unref(bytes_function);
    g_object_unref(key_function);
    g_object_unref(function);
    g_object_unref(context);
}

// The message's value, read by the engine's own JSON reader straight into the
// page's values: the page's decoding of the text first copied it into fresh
// memory, most of a large message's time. The text goes as ASCII, its other
// characters escaped, which the engine keeps in a byte a character where one
// other character makes the whole text two bytes a character. ASCII text
// followed by a NUL, as a message file from the program holds, is read where
// it lies; other UTF-8 is escaped into a copy first, and text that is not
// UTF-8 has what is not replaced by U+FFFD. Nothing for text that is not
// JSON (a NUL within it ends it early, which no JSON object survives).
JSCValue* message_value(JSCContext* context, std::string_view json, bool terminated) {
    std::optional<std::size_t> escaped_size = kavo::web_extension::ascii_json_size(json);
    gchar* valid = nullptr;
    if (!escaped_size) {
        valid = g_utf8_make_valid(json.data(), static_cast<gssize>(json.size()));
        json = valid;
        escaped_size = kavo::web_extension::ascii_json_size(json);
    }
    JSCValue* value = nullptr;
    if (escaped_size && terminated && *escaped_size == json.size()) {
        value = jsc_value_new_from_json(context, json.data());
    } else if (escaped_size) {
        std::string text(*escaped_size, '\0');
        kavo::web_extension::write_ascii_json(json, text.data());
        value = jsc_value_new_from_json(context, text.c_str());
    }
    g_free(valid);
    if (!value) g_warning("kavo: a message from the program did not read as JSON; dropped");
    return value;
}

// A message's JSON text, kept until the bridge script reads it in its turn:
// read on arrival, a large one kept the answers that came just before it
// from the page until it had been read.
struct UnreadMessage {
    std::optional<kavo::web_extension::MappedMessage> file;
    std::string copy;
    std::string_view json;
    // A NUL follows `json`.
    bool terminated = false;
    bool read = false;
};

// Read once; its text is let go of then, not when the engine collects the
// function that reads it.
JSCValue* read_message(gpointer data) {
    auto* unread = static_cast<UnreadMessage*>(data);
    JSCContext* context = jsc_context_get_current();
    JSCValue* value = nullptr;
    if (!std::exchange(unread->read, true)) value = message_value(context, unread->json, unread->terminated);
    unread->json = {};
    unread->file.reset();
    unread->copy = std::string();
    return value ? value : jsc_value_new_null(context);
}

// A message from the program (an answer, a channel message, an event) as
// JSON text in UTF-8: handed to the bridge script's `__kavoBridgeDeliver` as
// a function that answers its value, in the order the messages came.
void deliver(WebKitWebPage* page, std::unique_ptr<UnreadMessage> unread) {
    auto* top = static_cast<TopFrame*>(g_object_get_data(G_OBJECT(page), TOP_FRAME));
    auto* frame = top ? static_cast<WebKitFrame*>(g_weak_ref_get(&top->ref)) : nullptr;
    if (!frame) return;
    const bool allowed = kavo::shell::is_app_uri(webkit_frame_get_uri(frame));
    if (!allowed) {
        g_object_unref(frame);
        return;
    }
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default());
    JSCValue* receiver = jsc_context_get_value(context, "__kavoBridgeDeliver");
    if (jsc_value_is_function(receiver)) {
        JSCValue* reader = jsc_value_new_function(
            context, nullptr, G_CALLBACK(read_message), unread.release(),
            [](gpointer p) { delete static_cast<UnreadMessage*>(p); }, JSC_TYPE_VALUE, 0);
        JSCValue* result = jsc_value_function_call(receiver, JSC_TYPE_VALUE, reader, G_TYPE_NONE);
        if (result) g_object_unref(result);
        g_object_unref(reader);
        jsc_context_clear_exception(context);
    }
    g_object_unref(receiver);
    g_object_unref(context);
    g_object_unref(frame);
}

// The message's JSON text: its bytes, or a large one in the sealed memory
// file its handle names.
void deliver(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters) return;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) {
        gsize length = 0;
        const auto* text = static_cast<const char*>(g_variant_get_fixed_array(parameters, &length, 1));
        auto unread = std::make_unique<UnreadMessage>();
        unread->copy.assign(text ? text : "", length);
        unread->json = unread->copy;
        deliver(page, std::move(unread));
        return;
    }
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    if (!files || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_HANDLE)) return;
    const int fd = g_unix_fd_list_get(files, g_variant_get_handle(parameters), nullptr);
    if (fd < 0) return;
    if (auto mapped = kavo::web_extension::MappedMessage::map(fd)) {
        auto unread = std::make_unique<UnreadMessage>();
        unread->file.emplace(std::move(*mapped));
        // The program ends a message file with a NUL (MessageFile::write_json).
        unread->json = unread->file->text();
        unread->terminated = !unread->json.empty() && unread->json.back() == '\0';
        if (unread->terminated) unread->json.remove_suffix(1);
        deliver(page, std::move(unread));
    } else {
        g_warning("kavo: a message from the program came in a file that is not sealed; dropped");
    }
    close(fd);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), "kavo-deliver") != 0) return FALSE;
    deliver(page, message);
    return TRUE;
}

// As in the program: drawing without GL, the pages the GL libraries' loading
// read are not read again. WebKit sets up its EGL display after this module
// loads; the first document, drawn a little after it loads, is past that.
void on_document_loaded(WebKitWebPage*, gpointer) {
    static bool asked = false;
    if (std::exchange(asked, true) || kavo::web_extension::has_gpu_render_node()) return;
    g_timeout_add_seconds(
        kavo::web_extension::GL_PAGES_AFTER_SECONDS,
        [](gpointer) -> gboolean {
            kavo::web_extension::page_out_file_pages(kavo::web_extension::is_gl_library);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
    g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* web_extension,
                                                                               const GVariant* user_data) {
    extension = web_extension;
    auto* data = const_cast<GVariant*>(user_data);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        bridge_key = new std::string(g_variant_get_string(data, nullptr));
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
    g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
