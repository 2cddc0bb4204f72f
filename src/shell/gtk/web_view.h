#pragma once
// The web view of the window "main": the kavo:// scheme, the bridge, and the
// lock-down that keeps every other page away from it.
#include <webkit2/webkit2.h>

#include "shell/app_uri.h"

namespace kavo::shell {

class GtkDesktop;

inline constexpr const char* kStartPage = "kavo://localhost/index.html";

// Once per process: the scheme handler on the default context.
void register_app_scheme(WebKitWebContext* context, GtkDesktop* desktop);

WebKitWebView* create_app_web_view(GtkDesktop* desktop, bool controlled_by_automation);

}  // namespace kavo::shell
