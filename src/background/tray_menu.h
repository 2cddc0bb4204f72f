#pragma once
// The tray icon's menu: open, settings, quit, in the interface language.
#include <string>
#include <string_view>
#include <vector>

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string title;
};

std::vector<TrayMenuEntry> build_tray_menu(std::string_view interface_language);

// The tray's handler for the chosen item's id. Main thread.
void on_tray_menu(shell::Desktop& desktop, state::AppState& state, std::string_view id);

}  // namespace kavo::background
