/*
 * Builds the page's first answer by extending the settings answer with languages, build facts,
 * conversations and whatever waits in the window inbox. bootstrap_view gathers the live values,
 * and bootstrap_view_json only arranges them, without touching the state.
 */
#include "app/bootstrap_view.h"

#include "state/app_state.h"
#include "state/languages.h"

namespace kavo::app {

ordered_json bootstrap_view_json(const SettingsView& view, const std::string& version, bool checks_for_updates,
                                 ordered_json conversations, const state::InboxContents& inbox) {
    // Starting from the settings object puts its keys first, as ordered_json keeps insertion
    // order.
    ordered_json out = settings_view_json(view);
    ordered_json languages = ordered_json::array();
    for (const auto& language : state::LANGUAGES) languages.push_back(state::language_json(language));
    out["languages"] = std::move(languages);
    out["models"] = ordered_json::array();
    out["platform"] = "linux";
    out["version"] = version;
    out["devBuild"] = false;
    out["checksForUpdates"] = checks_for_updates;
    out["conversations"] = std::move(conversations);
    out["openSettings"] = inbox.open_settings;
    // An empty text stays ""; only an absent one becomes null.
    out["incomingText"] = inbox.incoming_text ? ordered_json(*inbox.incoming_text) : ordered_json(nullptr);
    return out;
}

ordered_json bootstrap_view(state::AppState& state, bool checks_for_updates, ordered_json conversations) {
    // Taken once and passed on, so both inbox keys come from the same moment.
    state::InboxContents inbox = state::take_inbox_for_page(state);
    SettingsView view = settings_view(state, state::settings_snapshot(state));
    return bootstrap_view_json(view, state.service.app_version, checks_for_updates,
                               std::move(conversations), inbox);
}

}  // namespace kavo::app
