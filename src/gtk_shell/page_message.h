#pragma once
// Messages from the program to the page: answers, channel messages, events.
#include <memory>
#include <string>
#include <variant>

#include <webkit2/webkit2.h>

#include "web_extension/message_file.h"

namespace kavo::gtk_shell {

// A message for the page: its JSON text, or for a large one the file
// holding it, written where the message is made, off the main thread.
using PageMessage = std::variant<std::string, std::shared_ptr<const web_extension::MessageFile>>;
PageMessage page_message(std::string message_json);
// Hands one bridge message (JSON text) to the page's extension, which gives
// it to the bridge script as a value read by the engine's own JSON parser:
// never a script to compile, and in order with every other message.
void send_to_page(WebKitWebView* view, PageMessage message);

}  // namespace kavo::gtk_shell
