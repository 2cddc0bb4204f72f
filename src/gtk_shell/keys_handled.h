#pragma once
// Keys typed into the window's page wait in the web view's queue until the
// page has handled the one before, each a round trip to the web process: on
// a busy page the last ones typed are still waiting when the window is hidden.
// Destroying the web view then drops them, with what they typed.
#include <chrono>
#include <functional>

#include <webkit2/webkit2.h>

namespace kavo::gtk_shell {

// Calls `done` once the page has handled every key handed to `view` so far, or
// after `limit` (a page that does not answer): once, later, on the main thread.
// The view must be shown: GTK hands no key to a hidden window.
void when_keys_handled(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void()> done);

}  // namespace kavo::gtk_shell
