#pragma once
// The page's calls into the program: JSON invocations as "kavo" user messages
// from the web process extension (only the app page's top frame can send
// them), raw bytes through POST kavo://localhost/_ipc/<name> (raw_calls.h).
// Both are read and run on the call intake (call_intake.h), never on the
// main loop.
#include <string>

#include <webkit2/webkit2.h>

#include "commands/invocation.h"
#include "gtk_shell/bridge_desktop.h"

namespace kavo::gtk_shell {

// Once per process, before the first web view: WebKit loads the extension
// into every web process.
void load_bridge_extension(WebKitWebContext* context);
void connect_bridge(BridgeDesktop* desktop, WebKitWebView* view);
// Runs a raw-bytes call whose body has been read; answers it as the
// request's response.
void dispatch_raw(BridgeDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, commands::RawBody body);

}  // namespace kavo::gtk_shell
