#pragma once
// Where the program writes its log, handed to the page before any of its own
// code runs: the one line shown when the program does not answer at start
// names it.
#include <filesystem>
#include <optional>
#include <string>

namespace kavo::shell {

// The path as that line shows it: "~/..." inside the home folder.
std::string shown_log_path(const std::filesystem::path& file, const std::optional<std::filesystem::path>& home);

// A script that defines window.kavoLogFile: the shown path, or null when the
// program writes no log file.
std::string log_file_script(const std::optional<std::filesystem::path>& file,
                            const std::optional<std::filesystem::path>& home);

}  // namespace kavo::shell
