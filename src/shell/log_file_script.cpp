/*
 * Builds the script that tells the page where the log is, shortening the path by comparing text
 * alone, without touching the disk or resolving links.
 */
#include "shell/log_file_script.h"

#include "base/json.h"

namespace kavo::shell {

namespace fs = std::filesystem;

std::string shown_log_path(const fs::path& file, const std::optional<fs::path>& home) {
    const fs::path shown = file.lexically_normal();
    if (!home || home->empty() || !home->is_absolute()) return shown.string();
    const fs::path base = home->lexically_normal();
    const fs::path inside = shown.lexically_relative(base);
    // With home /home/u, /home/u/logs/a.log becomes ~/logs/a.log, while /home/u2/a.log gives
    // ../u2/a.log and stays absolute.
    if (inside.empty() || inside == "." || *inside.begin() == "..") return shown.string();
    return (fs::path("~") / inside).string();
}

std::string log_file_script(const std::optional<fs::path>& file, const std::optional<fs::path>& home) {
    const ordered_json value = file ? ordered_json(shown_log_path(*file, home)) : ordered_json(nullptr);
    return "Object.defineProperty(window, \"kavoLogFile\", { value: " + to_json_text(value) + " });";
}

}  // namespace kavo::shell
