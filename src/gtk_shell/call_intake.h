#pragma once
// The thread that takes the page's calls: it reads each call's arguments and
// runs the synchronous bodies, one call at a time in the order they came, so
// that neither a huge argument nor a slow body ever holds the main loop and
// the window keeps drawing. Whatever a body needs of GTK it asks the main
// thread for (Desktop::run_on_main_and_wait), which never waits on this one.
#include "base/serial_worker.h"

namespace kavo::gtk_shell {

SerialWorker& call_intake();

}  // namespace kavo::gtk_shell
