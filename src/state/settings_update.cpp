#include "state/settings_update.h"

#include <cerrno>
#include <ctime>
#include <utility>

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/own_file.h"
#include "log/log.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/autostart.h"
#include "state/languages.h"
#include "state/settings_reader.h"
#include "base/replace_file.h"

namespace kavo::state {

namespace fs = std::filesystem;

namespace {

// Moves a file the app could not read out of the way of a save, beside it,
// under a name of its own, so that nothing the user set there is lost. A
// folder is left: the save fails on it as it would anyway.
Expected<Unit, std::string> keep_aside(const fs::path& config_dir, const fs::path& file, const std::string& fault) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Unit{};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    fs::path aside = file;
    aside += std::string(".unreadable-") + stamp;
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) {
        aside = file;
        aside += fmt::format(".unreadable-{}-{}", stamp, n);
    }
    if (::rename(file.c_str(), aside.c_str()) != 0) return unexpected(system_error_text(errno));
    const fs::path shown = aside.parent_path() == config_dir ? aside.filename() : aside;
    log::warn("kavo_lib::state", "settings.json could not be read ({}); kept aside as {}", log::escape_controls(fault),
              log::escape_controls(shown.string()));
    return Unit{};
}

}  // namespace

Expected<Unit, std::string> save_settings(const fs::path& config_dir, const Settings& settings) {
    // Through a link to the user's own file, that file is replaced and the link stays.
    const fs::path file = own_file_target(config_dir / "settings.json");
    if (auto fault = settings_file_fault(config_dir)) {
        if (auto kept = keep_aside(config_dir, file, *fault); !kept) return kept;
    }
    return replace_file(file, settings_file_text(settings), 0666);
}

namespace {

void apply_changes(shell::Desktop& desktop, AppState& state, const Settings& old_record, const Settings& new_record) {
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

Expected<Settings, std::string> update_settings(shell::Desktop& desktop, AppState& state, const Settings& incoming) {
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

}  // namespace kavo::state
