#pragma once
// Raw-bytes calls: POST kavo://localhost/_ipc/<command>, naming the bytes the
// page's extension handed over (raw_bytes.h). Only the bridge script in the
// top frame of the app's page holds the key such a request must carry, and
// only a request of the app's own origin is taken; every other request
// (another frame, a sandboxed or srcdoc frame, a no-cors fetch, a beacon, a
// form) is refused with an answer. No request's body is ever read.
#include <string>

#include <webkit2/webkit2.h>

#include "base/expected.h"

namespace kavo::gtk_shell {

class BridgeDesktop;

// Draws the key a page's raw calls must carry, once at start-up; the reason
// when the system gives no random bytes.
Expected<Unit, std::string> draw_raw_call_key();
// Hands the key to the web process extension of `context`, which gives it to
// the bridge script alone. Before the context's first view.
void arm_raw_calls(WebKitWebContext* context);
// The key last handed to a page; for the tests' own commands only.
std::string last_raw_call_key();
// Answers one request under "/_ipc/": refused, or its command run on the
// bytes it names.
void receive_raw_call(BridgeDesktop* desktop, WebKitURISchemeRequest* request);

}  // namespace kavo::gtk_shell
