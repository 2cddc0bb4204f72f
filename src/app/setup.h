#pragma once
// The setup step of start-up: the app's folders, settings, usage ledger and
// service client become the one AppState, registered before the tray, the
// shortcuts and the background work that reach it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/expected.h"

namespace kavo::shell {
class Desktop;
}
namespace kavo {
class StateRegistry;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::app {

// `arguments` are the process's launch arguments, the program path included.
Expected<std::shared_ptr<state::AppState>, std::string> setup_app(shell::Desktop& desktop, StateRegistry& states,
                                                           const std::vector<std::string>& arguments);

// How long the quit waits for the saved conversations to be written.
inline constexpr std::chrono::milliseconds QUIT_SAVE_WAIT{10'000};

// At quit, before the process ends: writes what the app still holds.
void finish_app(const StateRegistry& states);

// Whether the app was launched to start without its window.
bool launched_hidden(const std::vector<std::string>& arguments);

}  // namespace kavo::app
