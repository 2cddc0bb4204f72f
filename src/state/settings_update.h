#pragma once
// The one way the settings change: save, store, then apply what changed.
#include <filesystem>
#include <string>

#include "base/expected.h"
#include "state/settings.h"

namespace kavo::shell {
class Desktop;
}

namespace kavo::state {

struct AppState;

// Sanitises `incoming`, writes "settings.json" (through "settings.json.tmp"),
// stores it in AppState and carries each real change over to the desktop;
// answers the stored record. A save that fails is logged and answered with
// the system's error text, and then nothing changes: the app goes on with
// the record the file still holds, as it would after a restart.
Expected<Settings, std::string> update_settings(shell::Desktop& desktop, AppState& state, const Settings& incoming);

// Writes "settings.json" in `config_dir` (through a link to a regular file
// the user owns, that file, and the link stays). A file there that could not
// be read is first moved aside beside it ("settings.json.unreadable-<date
// and time>", logged once). Answers the system's error text.
Expected<Unit, std::string> save_settings(const std::filesystem::path& config_dir, const Settings& settings);

}  // namespace kavo::state
