#pragma once
// The thread that takes the page's calls, in the order they came, so that
// the main loop only draws. A call quick to read is read and run there; a
// large one is read and run on a worker of its own, and only the later calls
// that must follow it (CommandTable::order_of) wait for it: a small call is
// answered meanwhile (CallLanes). Whatever a body needs of GTK it asks the
// main thread for (Desktop::run_on_main_and_wait), which never waits on
// either thread.
#include <functional>
#include <string>

#include "base/serial_worker.h"

namespace kavo::gtk_shell {

SerialWorker& call_intake();
// On the intake: takes one call of `order` in the page's order; a `large` one
// runs on the worker of large calls.
void take_call(const std::string& order, bool large, std::function<void()> run);

}  // namespace kavo::gtk_shell
