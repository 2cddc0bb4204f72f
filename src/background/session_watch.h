#pragma once
// The session-watch thread: every 5 seconds it ends following when the main
// window is gone or following is switched off, and otherwise looks over the
// agents' records for files that grew (the watcher's safety net).
#include <chrono>
#include <memory>

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

inline constexpr std::chrono::seconds SESSION_POLL_INTERVAL{5};

// One pass of the thread, without its sleep.
void session_watch_pass(shell::Desktop& desktop, state::AppState& state);

// The thread's body: sleeps 5 seconds, then a pass, for ever.
[[noreturn]] void session_poll(shell::Desktop& desktop, std::shared_ptr<state::AppState> state);

// Starts the session-watch thread once, detached; it ends with the process.
void start_session_watch(shell::Desktop& desktop, std::shared_ptr<state::AppState> state);

}  // namespace kavo::background
