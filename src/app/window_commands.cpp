#include "app/window_commands.h"

#include "app/openable_url.h"
#include "log/log.h"
#include "shell/desktop.h"

namespace kavo::app {

namespace {

using Mode = commands::CommandTable::Mode;

// The opener's failure (no app for the scheme, the app did not start).
inline constexpr const char* OPEN_FAILED = "open_failed";

commands::CommandAnswer open_url(commands::CommandCall& call) {
    auto& desktop = call.desktop();
    auto url = openable_url(call.text("url"));
    if (!url) {
        log::warn("kavo_lib::commands", "open_url refused an address with the scheme {}",
                  url.error().detail.value_or("(none)"));
        return unexpected(std::move(url.error()));
    }
    auto opened = desktop.open_uri(*url);
    if (!opened) return unexpected(commands::command_error(OPEN_FAILED, opened.error()));
    return ordered_json(nullptr);
}

commands::CommandAnswer is_fullscreen(commands::CommandCall& call) { return ordered_json(call.desktop().main_window_fullscreen()); }

}  // namespace

void register_window_commands(commands::CommandTable& table) {
    // Launching another app may wait on the session bus (a portal that never
    // answers: 25 s): among the calls that wait, never on local work's threads.
    table.add("open_url", Mode::network, open_url);
    table.add("is_fullscreen", Mode::sync, is_fullscreen);
}

}  // namespace kavo::app
