/*
 * Supplies the default settings record, forces a record into allowed values and writes it as JSON.
 * Cleaning replaces a bad value instead of reporting it, so it has no error result. settings_json
 * fixes the key names and their order, and settings_file_text prints that object.
 */
#include "state/settings.h"

#include "state/languages.h"
#include "text/white_space.h"

namespace kavo::state {

Settings default_settings() {
    Settings settings;
    settings.native_language = default_native_language();
    return settings;
}

Settings sanitize_settings(Settings settings) {
    const Settings defaults = default_settings();
    if (!find_language(settings.native_language)) settings.native_language = defaults.native_language;
    // Overwritten whatever the record held, as are the provider and the model below: these keys
    // are read and written, but a caller's value does not survive cleaning.
    settings.ai_language = "en";
    const auto& ui = settings.interface_language;
    if (ui != "en" && ui != "ja" && ui != "ko" && ui != "zh-Hans" && ui != "auto") settings.interface_language = "auto";
    settings.provider = "hosted";
    // A width outside the range is dropped, not clamped: 208 and 480 stay, while 600 becomes
    // absent and is later written as null.
    if (settings.sidebar_width &&
        (*settings.sidebar_width < MIN_SIDEBAR_WIDTH || *settings.sidebar_width > MAX_SIDEBAR_WIDTH))
        settings.sidebar_width.reset();
    settings.service_url = std::string(text::trim_white_space(settings.service_url));
    settings.service_model = std::string(text::trim_white_space(settings.service_model));
    settings.model.clear();
    return settings;
}

ordered_json settings_json(const Settings& s) {
    ordered_json shortcuts = ordered_json::object();
    shortcuts["toggleWindow"] = s.shortcuts.toggle_window;
    shortcuts["showSelection"] = s.shortcuts.show_selection;

    ordered_json out = ordered_json::object();
    out["nativeLanguage"] = s.native_language;
    out["aiLanguage"] = s.ai_language;
    out["interfaceLanguage"] = s.interface_language;
    out["provider"] = s.provider;
    out["serviceUrl"] = s.service_url;
    out["serviceModel"] = s.service_model;
    out["model"] = s.model;
    out["copiesTranslation"] = s.copies_translation;
    out["showsOriginals"] = s.shows_originals;
    out["staysOnTop"] = s.stays_on_top;
    out["showsSidebar"] = s.shows_sidebar ? ordered_json(*s.shows_sidebar) : ordered_json(nullptr);
    out["sidebarWidth"] = s.sidebar_width ? ordered_json(*s.sidebar_width) : ordered_json(nullptr);
    out["followsSessions"] = s.follows_sessions;
    out["opensAtLogin"] = s.opens_at_login;
    out["shortcuts"] = std::move(shortcuts);
    out["hasCompletedSetup"] = s.has_completed_setup;
    return out;
}

std::string settings_file_text(const Settings& settings) {
    // The replace handler substitutes U+FFFD for bytes that are not valid UTF-8; the library's
    // default handler would throw on them.
    return settings_json(settings).dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace kavo::state
