#pragma once
// What the bridge and the raw-bytes calls ask of the desktop that shows the
// app's page (gtk_desktop.h): which view and page are the app's, the delivery
// of a message to that page, and the command table the page's calls run on.
#include <cstdint>

#include <webkit2/webkit2.h>

#include "commands/invocation.h"
#include "gtk_shell/page_message.h"

namespace kavo::gtk_shell {

class BridgeDesktop {
public:
    // The window's web view; null while there is no window. Main thread only.
    virtual WebKitWebView* main_view() const = 0;
    // Any thread: the call intake drops calls of a page that is gone.
    virtual std::uint64_t page_generation() const = 0;
    // Delivers one bridge message to the page of `view`, if it still shows
    // the page of `generation`. Main thread only.
    virtual void deliver(WebKitWebView* view, std::uint64_t generation, PageMessage message) = 0;
    // Runs the call's command; false when there is none of its name.
    virtual bool dispatch(commands::Invocation& invocation) = 0;

protected:
    ~BridgeDesktop() = default;
};

}  // namespace kavo::gtk_shell
