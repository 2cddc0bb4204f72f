#pragma once
// The answer of bootstrap, the page's first call.
#include <string>

#include "base/json.h"
#include "app/settings_view.h"
#include "state/window_inbox.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::app {

// The keys in order: the SettingsView's four, then languages, models,
// platform, version, devBuild, checksForUpdates (whether this build has an
// update address to check), conversations, openSettings, incomingText.
ordered_json bootstrap_view_json(const SettingsView& view, const std::string& version, bool checks_for_updates,
                                 ordered_json conversations, const state::InboxContents& inbox);

// Takes the window inbox (marking the page ready), then builds the answer from
// the stored settings and the saved conversations' summaries.
ordered_json bootstrap_view(state::AppState& state, bool checks_for_updates, ordered_json conversations);

}  // namespace kavo::app
