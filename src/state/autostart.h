#pragma once
// Start at login: an XDG autostart entry whose Exec line passes "--hidden".
#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.h"

namespace kavo::state {

// $XDG_CONFIG_HOME/autostart/<app id>.desktop
std::optional<std::filesystem::path> autostart_entry_path();

// The program to start: the AppImage when running from one, else this executable.
std::optional<std::string> autostart_program();

// The desktop entry's text for `program`; none when the path cannot be
// written on an Exec line (a control character).
std::optional<std::string> autostart_entry_text(const std::string& program);

// Writes (enabled) or removes (disabled) the entry; a missing entry counts as
// removed.
Expected<Unit, std::string> write_autostart_entry(const std::filesystem::path& entry, const std::string& program);
Expected<Unit, std::string> remove_autostart_entry(const std::filesystem::path& entry);

// Switches the entry of this program on or off.
Expected<Unit, std::string> set_start_at_login(bool enabled);

}  // namespace kavo::state
