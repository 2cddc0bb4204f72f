#pragma once
// The page's calls into the program: JSON invocations as "kavo" user messages
// from the web process extension (only the app page's top frame can send
// them), raw bytes through POST kavo://localhost/_ipc/<name> (raw_calls.h).
// Both are read and run on the call intake (call_intake.h), never on the
// main loop.
#include <memory>
#include <string>
#include <variant>

#include <webkit2/webkit2.h>

#include "commands/invocation.h"
#include "web_extension/message_file.h"

namespace kavo::shell {

class GtkDesktop;

// Once per process, before the first web view: WebKit loads the extension
// into every web process.
void load_bridge_extension(WebKitWebContext* context);
void connect_bridge(GtkDesktop* desktop, WebKitWebView* view);
// Hands one bridge message (JSON text) to the page's extension, which gives
// it to the bridge script as a value read by the engine's own JSON parser:
// never a script to compile, and in order with every other message.
// A message for the page: its JSON text, or for a large one the file
// holding it, written where the message is made, off the main thread.
using PageMessage = std::variant<std::string, std::shared_ptr<const MessageFile>>;
PageMessage page_message(std::string message_json);
void send_to_page(WebKitWebView* view, PageMessage message);
// Runs a raw-bytes call whose body has been read; answers it as the
// request's response.
void dispatch_raw(GtkDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, RawBody body);

}  // namespace kavo::shell
