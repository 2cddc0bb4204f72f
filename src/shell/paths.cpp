#include "shell/paths.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "build_config.h"

namespace kavo::paths {

namespace fs = std::filesystem;

namespace {

// $VAR when it holds an absolute path, else $HOME/<fallback>.
std::optional<fs::path> base(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> config_dir() {
    auto b = base("XDG_CONFIG_HOME", ".config");
    if (!b) return std::nullopt;
    return *b / build::app_id;
}

std::optional<fs::path> data_dir() {
    auto b = base("XDG_DATA_HOME", ".local/share");
    if (!b) return std::nullopt;
    return *b / build::app_id;
}

std::optional<fs::path> log_dir() {
    auto b = base("XDG_STATE_HOME", ".local/state");
    if (!b) return std::nullopt;
    return *b / build::app_id / "logs";
}

bool ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return false;
    return ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace kavo::paths
