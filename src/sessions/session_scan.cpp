#include "sessions/session_scan.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

#include "shell/paths.h"
#include "text/utf8.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}

fs::path canonical_or_same(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

// is_session_file for a file the scan found `depth` folders below its root
// (the scan starts on the root at depth 0): the same rule, without taking
// the path apart again.
bool scanned_record(Agent agent, int depth, std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "jsonl") return false;
    if (agent == Agent::claude_code) return depth == 1;
    return name.starts_with("rollout-");
}

}  // namespace

int scan_depth(Agent agent) { return agent == Agent::claude_code ? CLAUDE_SCAN_DEPTH : CODEX_SCAN_DEPTH; }

std::uint64_t modified_millis(const SessionFile& file) {
    if (file.modified_seconds < 0) return 0;
    return static_cast<std::uint64_t>(file.modified_seconds) * 1000 + file.modified_nanos / 1'000'000;
}

std::vector<SessionRoot> session_roots() {
    std::optional<fs::path> home = shell::paths::home_dir();
    std::vector<SessionRoot> roots;
    std::optional<fs::path> claude = env_folder("CLAUDE_CONFIG_DIR");
    if (!claude && home) claude = *home / ".claude";
    if (claude) roots.push_back({canonical_or_same(*claude / "projects"), Agent::claude_code});
    std::optional<fs::path> codex = env_folder("CODEX_HOME");
    if (!codex && home) codex = *home / ".codex";
    if (codex) roots.push_back({canonical_or_same(*codex / "sessions"), Agent::codex});
    return roots;
}

bool scan_session_root(const SessionRoot& root, const fs::path& folder, int depth, std::vector<SessionFile>& files,
                       bool into_folders) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder gone or closed to us is listed as it is; one the system could
    // not open this time (out of descriptors or memory) is missed.
    if (!dir) return errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM;
    const int dir_fd = ::dirfd(dir);
    // Entries are taken in the order listed, once the listing is closed;
    // paths are built only for what is kept.
    struct Found {
        std::string name;
        bool folder = false;
        struct timespec modified {};
        std::uint64_t size = 0;
    };
    std::vector<Found> found;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A plain file that is no record needs no metadata.
        const bool record = scanned_record(root.agent, depth, name);
        if (entry->d_type == DT_REG && !record) continue;
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
        const bool folder_entry = S_ISDIR(st.st_mode);
        if (folder_entry ? !into_folders || depth >= scan_depth(root.agent) : !record) continue;
        found.push_back({std::string(name), folder_entry, st.st_mtim, static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(dir);
    bool whole = true;
    for (const Found& item : found) {
        if (item.folder) {
            whole = scan_session_root(root, folder / item.name, depth + 1, files) && whole;
            continue;
        }
        files.push_back(SessionFile{folder / item.name, static_cast<std::int64_t>(item.modified.tv_sec),
                                    static_cast<std::uint32_t>(item.modified.tv_nsec), item.size, root.agent});
    }
    return whole;
}

std::vector<SessionFile> scan_roots(const std::vector<SessionRoot>& roots, bool* whole) {
    std::vector<SessionFile> files;
    bool all = true;
    for (const SessionRoot& root : roots) all = scan_session_root(root, root.path, 0, files) && all;
    if (whole) *whole = all;
    return files;
}

std::optional<SessionFile> find_session_file(const std::vector<SessionFile>& files, Agent agent, std::string_view id) {
    for (const SessionFile& file : files) {
        if (file.agent != agent) continue;
        std::string stem = file.path.stem().native();
        if (!text::is_valid_utf8(stem)) continue;
        if (agent == Agent::claude_code) {
            if (stem == id) return file;
        } else if (id.size() >= 8 && std::string_view(stem).ends_with(id)) {
            return file;
        }
    }
    return std::nullopt;
}

std::optional<SessionFile> find_session_file(const std::vector<SessionRoot>& roots, Agent agent, std::string_view id) {
    return find_session_file(scan_roots(roots), agent, id);
}

}  // namespace kavo::sessions
