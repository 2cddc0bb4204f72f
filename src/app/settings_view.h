#pragma once
// What the interface receives of the settings: the answer of update_settings
// and the head of bootstrap's answer.
#include <string>

#include "base/json.h"
#include "state/settings.h"

namespace kavo {

struct AppState;

struct SettingsView {
    std::string interface_language;  // "en", "ja", "ko" or "zh-Hans"
    bool has_api_key = false;        // no provider keeps a key
    bool service_ready = false;      // a sign-in token is stored
    Settings settings;
};

SettingsView settings_view(AppState& state, const Settings& settings);

// The four keys in order, for appending more keys after them.
ordered_json settings_view_json(const SettingsView& view);

}  // namespace kavo
