/*
 * Joins the stored settings with values worked out at the time of the call, then writes both as
 * JSON for the page.
 */
#include "app/settings_view.h"

#include "account/sign_in_token.h"
#include "state/app_state.h"
#include "state/languages.h"

namespace kavo::app {

SettingsView settings_view(state::AppState& state, const state::Settings& settings) {
    SettingsView view;
    // The resolved language stands beside the settings, whose own language choice is passed on
    // unchanged.
    view.interface_language = state::interface_language(settings.interface_language);
    view.has_api_key = false;
    // Sanitised records always name the hosted provider, which is ready once signed in.
    view.service_ready = settings.provider == "hosted" && account::load_token(state).has_value();
    view.settings = settings;
    return view;
}

ordered_json settings_view_json(const SettingsView& view) {
    ordered_json out = ordered_json::object();
    out["interfaceLanguage"] = view.interface_language;
    out["hasApiKey"] = view.has_api_key;
    out["serviceReady"] = view.service_ready;
    // Nested under one key, so the stored fields stay apart from the derived ones.
    out["settings"] = state::settings_json(view.settings);
    return out;
}

}  // namespace kavo::app
