#pragma once
// The user's settings, kept in "settings.json" in the configuration folder.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace kavo::state {

struct Shortcuts {
    std::string toggle_window = "Control+Alt+C";
    std::string show_selection = "Control+Alt+N";

    bool operator==(const Shortcuts&) const = default;
};

struct Settings {
    std::string native_language;
    std::string ai_language = "en";
    std::string interface_language = "auto";
    std::string provider = "hosted";
    std::string service_url;
    std::string service_model;
    std::string model;
    bool copies_translation = true;
    bool shows_originals = false;
    bool stays_on_top = false;
    std::optional<bool> shows_sidebar;
    std::optional<std::uint32_t> sidebar_width;
    bool follows_sessions = false;
    bool opens_at_login = false;
    Shortcuts shortcuts;
    bool has_completed_setup = false;

    bool operator==(const Settings&) const = default;
};

inline constexpr std::uint32_t MIN_SIDEBAR_WIDTH = 208;
inline constexpr std::uint32_t MAX_SIDEBAR_WIDTH = 480;

// The defaults; asks the system for the user's preferred languages each time.
Settings default_settings();

// The cleaning rules every stored record has passed; idempotent.
Settings sanitize_settings(Settings settings);

// All 16 keys in declaration order, absent optionals as null.
ordered_json settings_json(const Settings& settings);

// The written form of "settings.json": two-space indentation, no final newline.
std::string settings_file_text(const Settings& settings);

}  // namespace kavo::state
