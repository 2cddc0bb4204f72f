#pragma once
// The window "main" as the core sees it: toggling and its first opening.
#include <optional>

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

// Closes the window when it has the focus; otherwise shows it. Main thread.
void toggle_window(shell::Desktop& desktop);

// After the window "main" was built: while the stored record has never seen
// the window (showsSidebar absent), answers whether the window, `logical_width`
// wide, is to be set to 980 x 700 and centred, and stores showsSidebar true.
// Answers false when the window was opened before.
bool settle_first_open(shell::Desktop& desktop, state::AppState& state, std::optional<int> logical_width);

inline constexpr int MAIN_WINDOW_WIDTH = 980;
inline constexpr int MAIN_WINDOW_HEIGHT = 700;

}  // namespace kavo::background
