/*
 * Turns JSON text into a WebKitUserMessage for the page, by one of two routes chosen by size.
 * page_message makes the choice and send_to_page follows it: a string travels as a byte string, a
 * file as a handle to its descriptor. Both go out under the same message name.
 */
#include "gtk_shell/page_message.h"

#include <gio/gunixfdlist.h>

#include "log/log.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::shell::bridge";
constexpr const char* DELIVER_MESSAGE = "kavo-deliver";

// As bytes, not a GVariant string: the web process would check a string's
// UTF-8 before handing it over, and the extension reads every byte anyway.
WebKitUserMessage* user_message(std::string message_json) {
    // Moved to the heap so that the GBytes can use its buffer without a copy; the free function
    // deletes it with the last reference.
    auto* text = new std::string(std::move(message_json));
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return webkit_user_message_new(DELIVER_MESSAGE, value);
}

// The parameter names the file among the message's descriptors.
WebKitUserMessage* user_message(const web_extension::MessageFile& message) {
    GUnixFDList* files = g_unix_fd_list_new();
    GError* error = nullptr;
    // The list holds a duplicate of the descriptor, so the MessageFile still closes its own.
    const int index = g_unix_fd_list_append(files, message.descriptor(), &error);
    if (index < 0) {
        log::error(LOG_TARGET, "could not hand a message to the page: {}", error ? error->message : "no descriptor");
        g_clear_error(&error);
        g_object_unref(files);
        return nullptr;
    }
    WebKitUserMessage* sent = webkit_user_message_new_with_fd_list(DELIVER_MESSAGE, g_variant_new_handle(index), files);
    g_object_unref(files);
    return sent;
}

}  // namespace

PageMessage page_message(std::string message_json) {
    if (message_json.size() >= web_extension::MESSAGE_FILE_BYTES) {
        // When no file can be written, the text is still whole and goes as a string below.
        if (auto file = web_extension::MessageFile::write_json({message_json})) return std::make_shared<const web_extension::MessageFile>(std::move(*file));
    }
    return message_json;
}

void send_to_page(WebKitWebView* view, PageMessage message) {
    WebKitUserMessage* sent = std::holds_alternative<std::string>(message)
                                  ? user_message(std::move(std::get<std::string>(message)))
                                  : user_message(*std::get<std::shared_ptr<const web_extension::MessageFile>>(message));
    // Null when the descriptor could not be added: that message is dropped, already logged.
    if (sent) webkit_web_view_send_message_to_page(view, sent, nullptr, nullptr, nullptr);
}

}  // namespace kavo::gtk_shell
