#include "app/bootstrap_view.h"

#include "state/app_state.h"
#include "state/languages.h"

namespace kavo {

ordered_json bootstrap_view_json(const SettingsView& view, const std::string& version, bool checks_for_updates,
                                 ordered_json conversations, const InboxContents& inbox) {
    ordered_json out = settings_view_json(view);
    ordered_json languages = ordered_json::array();
    for (const auto& language : LANGUAGES) languages.push_back(language_json(language));
    out["languages"] = std::move(languages);
    out["models"] = ordered_json::array();
    out["platform"] = "linux";
    out["version"] = version;
    out["devBuild"] = false;
    out["checksForUpdates"] = checks_for_updates;
    out["conversations"] = std::move(conversations);
    out["openSettings"] = inbox.open_settings;
    out["incomingText"] = inbox.incoming_text ? ordered_json(*inbox.incoming_text) : ordered_json(nullptr);
    return out;
}

ordered_json bootstrap_view(AppState& state, bool checks_for_updates, ordered_json conversations) {
    InboxContents inbox = take_inbox_for_page(state);
    SettingsView view = settings_view(state, settings_snapshot(state));
    return bootstrap_view_json(view, state.service.app_version, checks_for_updates,
                               std::move(conversations), inbox);
}

}  // namespace kavo
