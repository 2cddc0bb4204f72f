#pragma once
// The one way the settings change: save, store, then apply what changed.
#include <filesystem>
#include <string>

#include "base/expected.h"
#include "state/settings.h"

namespace kavo {

class Desktop;
struct AppState;

// Sanitises `incoming`, writes "settings.json" (through "settings.json.tmp"),
// stores it in AppState and carries each real change over to the desktop.
// Never fails: a failed save is logged and the update goes on. Answers the
// stored record.
Settings update_settings(Desktop& desktop, AppState& state, const Settings& incoming);

// Writes "settings.json" in `config_dir`; answers the system's error text.
Expected<Unit, std::string> save_settings(const std::filesystem::path& config_dir, const Settings& settings);

}  // namespace kavo
