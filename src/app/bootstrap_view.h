#pragma once
// The answer of bootstrap, the page's first call.
#include <string>

#include "base/json.h"
#include "app/settings_view.h"
#include "state/window_inbox.h"

namespace kavo {

struct AppState;

// The twelve keys in order: the SettingsView's four, then languages, models,
// platform, version, devBuild, conversations, openSettings, incomingText.
ordered_json bootstrap_view_json(const SettingsView& view, const std::string& version, ordered_json conversations,
                                 const InboxContents& inbox);

// Takes the window inbox (marking the page ready), then builds the answer from
// the stored settings and the saved conversations.
ordered_json bootstrap_view(AppState& state);

}  // namespace kavo
