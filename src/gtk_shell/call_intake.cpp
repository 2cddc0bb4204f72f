#include "gtk_shell/call_intake.h"

#include "commands/call_lanes.h"

namespace kavo::gtk_shell {

namespace {

// Large calls one after another: each may build a tree of hundreds of
// megabytes as it is read, and two at once would hold twice that.
SerialWorker& large_calls() {
    static auto* worker = new SerialWorker();
    return *worker;
}

commands::CallLanes& lanes() {
    static auto* instance = new commands::CallLanes([](std::function<void()> task) { call_intake().post(std::move(task)); },
                                          [](std::function<void()> task) { large_calls().post(std::move(task)); });
    return *instance;
}

}  // namespace

SerialWorker& call_intake() {
    // Never destroyed: a call still running at exit ends with the process.
    static auto* worker = new SerialWorker();
    return *worker;
}

void take_call(const std::string& order, bool large, std::function<void()> run) {
    lanes().take(order, large, std::move(run));
}

}  // namespace kavo::gtk_shell
