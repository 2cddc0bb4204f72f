#pragma once
// What the interface receives of the settings: the answer of update_settings
// and the head of bootstrap's answer.
#include <string>

#include "base/json.h"
#include "state/settings.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::app {

struct SettingsView {
    std::string interface_language;  // "en", "ja", "ko" or "zh-Hans"
    bool has_api_key = false;        // no provider keeps a key
    bool service_ready = false;      // a sign-in token is stored
    state::Settings settings;
};

SettingsView settings_view(state::AppState& state, const state::Settings& settings);

// The four keys in order, for appending more keys after them.
ordered_json settings_view_json(const SettingsView& view);

}  // namespace kavo::app
