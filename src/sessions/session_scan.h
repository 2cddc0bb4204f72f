#pragma once
// Finding the agents' records folders and the record files in them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "sessions/model.h"
#include "sessions/record_files.h"

namespace kavo::sessions {

// How deep below its records folder each agent keeps its files.
inline constexpr int CLAUDE_SCAN_DEPTH = 1;
inline constexpr int CODEX_SCAN_DEPTH = 3;

int scan_depth(Agent agent);

// One record file found by a scan.
struct SessionFile {
    std::filesystem::path path;
    std::int64_t modified_seconds = 0;  // the epoch when the system gives none
    std::uint32_t modified_nanos = 0;
    std::uint64_t size = 0;
    Agent agent = Agent::claude_code;
};

// The modification time in milliseconds since the epoch; 0 before it.
std::uint64_t modified_millis(const SessionFile& file);

// The records folders from the environment and the home folder, canonical
// where they exist.
std::vector<SessionRoot> session_roots();

// Appends the record files in `folder`, `depth` folders below the root, and,
// with `into_folders`, those of the folders below it. False when a folder
// that is there could not be listed this time.
bool scan_session_root(const SessionRoot& root, const std::filesystem::path& folder, int depth,
                       std::vector<SessionFile>& files, bool into_folders = true);
// `whole`, when given, tells whether every folder could be listed.
std::vector<SessionFile> scan_roots(const std::vector<SessionRoot>& roots, bool* whole = nullptr);

std::optional<SessionFile> find_session_file(const std::vector<SessionFile>& files, Agent agent, std::string_view id);
std::optional<SessionFile> find_session_file(const std::vector<SessionRoot>& roots, Agent agent, std::string_view id);

}  // namespace kavo::sessions
