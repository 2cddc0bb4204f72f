#include "app/setup.h"

#include <algorithm>

#include "service/service_client.h"
#include "background/session_watch.h"
#include "background/support_watch.h"
#include "conversations/keeper.h"
#include "build_config.h"
#include "shell/desktop.h"
#include "shell/paths.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "state/settings_reader.h"
#include "base/state_registry.h"
#include "usage/usage_ledger.h"

namespace kavo {

bool launched_hidden(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--hidden") != arguments.end();
}

Expected<std::shared_ptr<AppState>, std::string> setup_app(Desktop& desktop, StateRegistry& states,
                                                           const std::vector<std::string>& arguments) {
    auto config_dir = paths::config_dir();
    if (!config_dir) return unexpected(std::string("the system provides a config folder"));
    auto data_dir = paths::data_dir();
    if (!data_dir) return unexpected(std::string("the system provides a data folder"));

    Settings settings = read_settings(*config_dir);
    Ledger ledger = load_ledger(*data_dir);
    auto service = account::make_service_client(build::app_version);
    if (!service) return unexpected(service.error());

    auto state = std::make_shared<AppState>(*config_dir, *data_dir, std::move(settings), std::move(ledger),
                                            std::move(*service));
    states.manage(state);
    state = states.get<AppState>();  // a second registration keeps the first

    states.manage(std::make_shared<conversations::Keeper>(state->data_dir));

    const Settings snapshot = settings_snapshot(*state);
    desktop.rebuild_tray_menu(interface_language(snapshot.interface_language));
    desktop.register_shortcuts(snapshot.shortcuts.toggle_window, snapshot.shortcuts.show_selection);
    start_session_watch(desktop, state);
    watch_support(state, desktop);
    if (!launched_hidden(arguments)) desktop.show_main_window();
    return state;
}

void finish_app(const StateRegistry& states) {
    // What the keeper has not written yet lands before the process ends.
    if (auto keeper = states.get<conversations::Keeper>()) keeper->flush();
}

}  // namespace kavo
