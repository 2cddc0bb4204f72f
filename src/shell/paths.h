#pragma once
// The app's folders, after the XDG base-directory rules.
#include <filesystem>
#include <optional>

namespace kavo::shell::paths {

std::optional<std::filesystem::path> config_dir();  // $XDG_CONFIG_HOME/<app id>
std::optional<std::filesystem::path> data_dir();    // $XDG_DATA_HOME/<app id>
std::optional<std::filesystem::path> log_dir();     // $XDG_STATE_HOME/<app id>/logs
// The single-instance guard's own folder, for launches that name no runtime
// folder, or one they may not use: $XDG_CACHE_HOME/<app id>/instance-<this
// computer's name> (a home shared between computers has one per computer).
std::optional<std::filesystem::path> instance_dir();
// The user's home folder: $HOME when absolute, else the password database's.
std::optional<std::filesystem::path> home_dir();

// Creates `dir` and its missing parents with mode 0700 (create_private_folders)
// and sets `dir` itself to 0700.
bool ensure_private_dir(const std::filesystem::path& dir);

// The app's own folders (config, data, and the log's under state), private,
// before anything is written into them. False when one could not be made.
bool ensure_app_folders();

}  // namespace kavo::shell::paths
