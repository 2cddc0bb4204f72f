#pragma once
// The page's calls into the program: JSON invocations as "kavo" user messages
// from the web process extension (only the app page's top frame can send
// them), raw bytes through POST kavo://localhost/_ipc/<name>.
#include <string>

#include <webkit2/webkit2.h>

#include "commands/invocation.h"

namespace kavo::shell {

class GtkDesktop;

// Once per process, before the first web view: WebKit loads the extension
// into every web process.
void load_bridge_extension(WebKitWebContext* context);
void connect_bridge(GtkDesktop* desktop, WebKitWebView* view);
void dispatch_raw(GtkDesktop* desktop, WebKitURISchemeRequest* request, const std::string& name, RawBody body);

}  // namespace kavo::shell
