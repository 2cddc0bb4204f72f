/*
 * Brings the app up in a fixed order: folders, settings, usage ledger and service client, then the
 * shared AppState, the conversation keeper, and last the tray, shortcuts, watches and window.
 * Errors are returned only before the AppState is registered, so a failed start leaves nothing in
 * the registry. At quit, finish_app finds the keeper through that same registry.
 */
#include "app/setup.h"

#include <algorithm>

#include "service/service_client.h"
#include "background/session_watch.h"
#include "background/support_watch.h"
#include "conversations/conversation_commands.h"
#include "conversations/keeper.h"
#include "log/log.h"
#include "build_config.h"
#include "shell/desktop.h"
#include "shell/paths.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "state/settings_reader.h"
#include "base/state_registry.h"
#include "usage/usage_ledger.h"

namespace kavo::app {

// Matches the whole word at any position, the program path included.
bool launched_hidden(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--hidden") != arguments.end();
}

Expected<std::shared_ptr<state::AppState>, std::string> setup_app(shell::Desktop& desktop, StateRegistry& states,
                                                           const std::vector<std::string>& arguments) {
    auto config_dir = shell::paths::config_dir();
    if (!config_dir) return unexpected(std::string("the system provides a config folder"));
    auto data_dir = shell::paths::data_dir();
    if (!data_dir) return unexpected(std::string("the system provides a data folder"));

    state::Settings settings = state::read_settings(*config_dir);
    state::Ledger ledger = usage::load_ledger(*data_dir);
    auto service = service::make_service_client(build::app_version);
    if (!service) return unexpected(service.error());

    auto state = std::make_shared<state::AppState>(*config_dir, *data_dir, std::move(settings), std::move(ledger),
                                            std::move(*service));
    states.manage(state);
    state = states.get<state::AppState>();  // a second registration keeps the first

    // Built from the registered state's folder, so it follows whichever AppState the registry
    // kept.
    auto keeper = std::make_shared<conversations::Keeper>(state->data_dir);
    // Connected to the window before it is registered, so whoever finds the keeper in the registry
    // gets one that already reports its saves.
    conversations::tell_window_of_saves(*keeper, desktop);
    states.manage(keeper);

    const state::Settings snapshot = state::settings_snapshot(*state);
    desktop.rebuild_tray_menu(state::interface_language(snapshot.interface_language));
    desktop.register_shortcuts(snapshot.shortcuts.toggle_window, snapshot.shortcuts.show_selection);
    background::start_session_watch(desktop, state);
    background::watch_support(state, desktop);
    // Last, so the state and keeper are registered before the window is shown.
    if (!launched_hidden(arguments)) desktop.show_main_window();
    return state;
}

void finish_app(const StateRegistry& states) {
    // What the keeper has not written yet lands before the process ends; a
    // disk that hangs does not hold the quit for ever.
    if (auto keeper = states.get<conversations::Keeper>()) {
        // A flush that runs out of time is only logged. The save state is looked at only after a
        // finished flush, when it tells whether the writing worked.
        if (!keeper->flush(QUIT_SAVE_WAIT))
            log::warn("kavo_lib::conversations", "the saved conversations were still being written at quit; not waited for");
        else if (keeper->save_state().failing)
            log::warn("kavo_lib::conversations", "quitting with conversations that could not be saved: {}", keeper->save_state().detail);
    }
}

}  // namespace kavo::app
