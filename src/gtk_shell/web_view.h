#pragma once
// The web view of the window "main": the kavo:// scheme, the bridge, and the
// lock-down that keeps every other page away from it.
#include <webkit2/webkit2.h>

#include "shell/app_uri.h"

namespace kavo::gtk_shell {

class BridgeDesktop;

inline constexpr const char* START_PAGE = "kavo://localhost/index.html";

// A web context of the app's own: local storage and the rest of the website
// data under $XDG_DATA_HOME/<app id>/webkit (0700), never in WebKit's shared
// default place; the kavo:// scheme and the bridge's extension set up on it.
// A full reference. The window's view holds it, so that the web engine's
// processes end with the window and start again with the next one.
WebKitWebContext* new_app_web_context(BridgeDesktop* desktop);

// The view keeps `context` alive for as long as it lives. `drawn_without_gl`:
// the machine has no GPU (MemoryPolicy::has_gpu).
WebKitWebView* create_app_web_view(BridgeDesktop* desktop, WebKitWebContext* context, bool controlled_by_automation,
                                   bool drawn_without_gl);

}  // namespace kavo::gtk_shell
