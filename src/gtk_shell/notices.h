#pragma once
// System notifications off the main loop. libnotify's calls are synchronous
// D-Bus calls that each wait up to 25 s for the notification service: they
// run on a thread of their own, one notice after another, and a notice that
// cannot be shown is logged. Nothing else waits for them.
#include <string>

namespace kavo::gtk_shell {

// Queues the notice and returns at once; any thread. While the service is
// slow, a few notices wait; more are logged as not shown.
void show_notice(std::string title, std::string body);

}  // namespace kavo::gtk_shell
