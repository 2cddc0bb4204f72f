#include "state/settings_update.h"

#include <utility>


#include "base/own_file.h"
#include "logging/log.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/autostart.h"
#include "state/languages.h"
#include "base/replace_file.h"

namespace kavo {

namespace fs = std::filesystem;

Expected<Unit, std::string> save_settings(const fs::path& config_dir, const Settings& settings) {
    // Through a link to the user's own file, that file is replaced and the link stays.
    return replace_file(own_file_target(config_dir / "settings.json"), settings_file_text(settings), 0666);
}

namespace {

void apply_changes(Desktop& desktop, AppState& state, const Settings& old_record, const Settings& new_record) {
    if (old_record.shortcuts != new_record.shortcuts)
        desktop.register_shortcuts(new_record.shortcuts.toggle_window, new_record.shortcuts.show_selection);

    auto new_language = interface_language(new_record.interface_language);
    if (interface_language(old_record.interface_language) != new_language) desktop.rebuild_tray_menu(new_language);

    if (old_record.stays_on_top != new_record.stays_on_top)
        desktop.set_main_window_always_on_top(new_record.stays_on_top);

    if (old_record.follows_sessions && !new_record.follows_sessions) stop_following(*state.follower);

    // The entry's own state is never read: only a change of the setting acts,
    // and its outcome is dropped.
    if (old_record.opens_at_login != new_record.opens_at_login) (void)set_start_at_login(new_record.opens_at_login);
}

}  // namespace

Expected<Settings, std::string> update_settings(Desktop& desktop, AppState& state, const Settings& incoming) {
    Settings new_record = sanitize_settings(incoming);
    // Save, store and apply under one lock of their own, so two updates leave
    // the file, the stored record and the desktop agreeing on the later one.
    // The settings lock itself is held only for the swap; no apply step takes
    // this lock, and the Desktop only posts its work to the main thread.
    std::lock_guard updating(state.settings_save);
    if (auto saved = save_settings(state.config_dir, new_record); !saved) {
        log::warn("kavo_lib::state", "could not save settings: {}", saved.error());
        return unexpected(std::move(saved.error()));
    }
    Settings old_record = std::exchange(*state.settings.lock(), new_record);
    apply_changes(desktop, state, old_record, new_record);
    return new_record;
}

}  // namespace kavo
