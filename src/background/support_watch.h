#pragma once
// The support watcher: looks at the count of unread customer-service replies
// now and then and tells the user when it grew.
#include <atomic>
#include <chrono>
#include <memory>

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

struct SupportWatchTimes {
    std::chrono::milliseconds first{std::chrono::seconds(20)};   // after start
    std::chrono::milliseconds every{std::chrono::seconds(300)};  // after each look ends
};

// One look: with a token, fetches the count, swaps it into `unread_replies`
// and announces it when it grew (log line, "support-unread", notification).
// A "signed_out" answer signs this computer out; other failures are ignored.
void support_watch_pass(state::AppState& state, shell::Desktop& desktop);

// Schedules the looks on the runtime's timers; returns at once. No thread is
// held between looks, and looks never overlap. The watch ends with the
// process, or when `stop` (for tests) is set.
void watch_support(std::shared_ptr<state::AppState> state, shell::Desktop& desktop, SupportWatchTimes times = {},
                   std::shared_ptr<std::atomic<bool>> stop = nullptr);

}  // namespace kavo::background
