/*
 * Works out the app's folders from the environment and creates them for this user alone. The
 * getters only compute paths, reading the environment afresh each time, and answer nothing when no
 * absolute base is found. Only home_dir falls back to the user database. ensure_app_folders
 * creates the config, data and log folders, but not the one from instance_dir.
 */
#include "shell/paths.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/atomic_write.h"
#include "build_config.h"

namespace kavo::shell::paths {

namespace fs = std::filesystem;

namespace {

// $VAR when it holds an absolute path, else $HOME/<fallback>.
std::optional<fs::path> base(const char* var, const char* fallback) {
    // An empty or relative value counts as unset and falls through to $HOME.
    if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no fixed limit, hence the 16 KiB fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into `buffer`, so the path must be copied out before returning.
    return fs::path(found->pw_dir);
}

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

std::optional<fs::path> instance_dir() {
    auto b = base("XDG_CACHE_HOME", ".cache");
    if (!b) return std::nullopt;
    char host[256] = {};
    std::string name;
    // One byte less than the array is offered, so a cut-off name still ends in a zero. Other
    // characters are left out: "my host!" gives "instance-myhost".
    if (::gethostname(host, sizeof host - 1) == 0)
        for (const char* c = host; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' || *c == '_') name += *c;
    if (name.empty() || name == "." || name == "..") name = "host";
    return *b / build::app_id / ("instance-" + name);
}

bool ensure_private_dir(const fs::path& dir) {
    if (create_private_folders(dir)) return false;
    std::error_code ec;
    // Without this test, chmod would also succeed on a plain file.
    if (!fs::is_directory(dir, ec)) return false;
    // Also closes a folder an earlier run left open to others.
    return ::chmod(dir.c_str(), 0700) == 0;
}

bool ensure_app_folders() {
    auto config = config_dir();
    auto data = data_dir();
    auto logs = log_dir();
    bool ok = config && ensure_private_dir(*config);
    // `ok` comes last so that an earlier failure does not keep the remaining folders from being
    // created.
    ok = data && ensure_private_dir(*data) && ok;
    // The log's folder sits in one of the app's own, under state.
    ok = logs && ensure_private_dir(logs->parent_path()) && ensure_private_dir(*logs) && ok;
    return ok;
}

}  // namespace kavo::shell::paths
