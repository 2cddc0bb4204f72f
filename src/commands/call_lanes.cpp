/*
 * Each call enters through take, which queues it behind a large call of its order or passes it to
 * start. A key in held_ means such a call is still out, even when its queue is empty. Its end
 * comes back as release, which works through the queue until another large call goes out or
 * nothing is left.
 */
#include "commands/call_lanes.h"

#include <utility>

namespace kavo::commands {

namespace {

// A call answers its own failures; none may stop the calls behind it.
void run_guarded(const std::function<void()>& run) {
    try {
        run();
    } catch (...) {
    }
}

}  // namespace

CallLanes::CallLanes(Post to_taker, Post to_large) : to_taker_(std::move(to_taker)), to_large_(std::move(to_large)) {}

void CallLanes::take(const std::string& order, bool large, std::function<void()> run) {
    if (auto held = held_.find(order); held != held_.end()) {
        held->second.push_back(Call{large, std::move(run)});
        return;
    }
    if (start(order, Call{large, std::move(run)})) held_.emplace(order, std::deque<Call>{});
}

bool CallLanes::start(const std::string& order, Call call) {
    if (!call.large) {
        run_guarded(call.run);
        return false;
    }
    to_large_([this, order, run = std::move(call.run)] {
        run_guarded(run);
        to_taker_([this, order] { release(order); });
    });
    return true;
}

void CallLanes::release(const std::string& order) {
    auto held = held_.find(order);
    if (held == held_.end()) return;
    while (!held->second.empty()) {
        Call next = std::move(held->second.front());
        held->second.pop_front();
        // With small, large, small waiting, the first runs here, the second goes out, and the
        // third stays queued under the kept entry.
        if (start(order, std::move(next))) return;  // held again, by the next large call
    }
    held_.erase(held);
}

}  // namespace kavo::commands
