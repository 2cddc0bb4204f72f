#include "gtk_shell/call_intake.h"

namespace kavo::gtk_shell {

SerialWorker& call_intake() {
    // Never destroyed: a call still running at exit ends with the process.
    static auto* worker = new SerialWorker();
    return *worker;
}

}  // namespace kavo::gtk_shell
