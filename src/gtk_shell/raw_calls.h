#pragma once
// Raw-bytes calls: POST kavo://localhost/_ipc/<command>, the request's body
// the bytes. Only the bridge script in the top frame of the app's page holds
// the key such a request must carry; every other request (another frame, a
// sandboxed or srcdoc frame, a no-cors fetch, a beacon, a form) is refused
// with an answer, its body never touched.
#include <string>

#include <webkit2/webkit2.h>

namespace kavo::gtk_shell {

class BridgeDesktop;

// A new key for the page of `context`, handed to its web process extension,
// which gives it to the bridge script alone. Before the context's first view.
void arm_raw_calls(WebKitWebContext* context);
// Answers one request under "/_ipc/": refused, or its body read without
// holding the main loop (at most max_call_bytes) and its command run.
void receive_raw_call(BridgeDesktop* desktop, WebKitURISchemeRequest* request);

}  // namespace kavo::gtk_shell
