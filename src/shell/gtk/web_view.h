#pragma once
// The web view of the window "main": the kavo:// scheme, the bridge, and the
// lock-down that keeps every other page away from it.
#include <webkit2/webkit2.h>

#include "shell/app_uri.h"

namespace kavo::shell {

class GtkDesktop;

inline constexpr const char* kStartPage = "kavo://localhost/index.html";

// The app's one web context, made on first use: local storage and the rest
// of the website data under $XDG_DATA_HOME/<app id>/webkit (0700), never in
// WebKit's shared default place.
WebKitWebContext* app_web_context();

// Once per process: the scheme handler on the app's context.
void register_app_scheme(WebKitWebContext* context, GtkDesktop* desktop);

WebKitWebView* create_app_web_view(GtkDesktop* desktop, bool controlled_by_automation);

}  // namespace kavo::shell
