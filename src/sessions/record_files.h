#pragma once
// The agents' record files: which files are records, reading their complete
// lines (from an offset or whole), and a whole session from them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/expected.h"
#include "sessions/folding.h"
#include "sessions/model.h"

namespace kavo::sessions {

// One agent's records folder.
struct SessionRoot {
    std::filesystem::path path;
    Agent agent = Agent::claude_code;
};

// At most this much is read from an offset at once; the follower skips a
// larger growth anyway.
inline constexpr std::uint64_t OFFSET_READ_LIMIT = 16u << 20;
// A longer line is passed over by whole reads instead of being held.
inline constexpr std::uint64_t WHOLE_READ_LINE_LIMIT = 64u << 20;

bool is_session_file(Agent agent, const std::filesystem::path& records_folder, const std::filesystem::path& path);

struct OffsetRead {
    std::string bytes;  // up to and including the last line feed
    std::uint64_t offset = 0;
};
// Reads what the file holds past `offset` now (never more than `max_bytes`)
// and keeps only its complete lines.
Expected<OffsetRead, std::error_code> read_from_offset(const std::filesystem::path& path, std::uint64_t offset,
                                                       std::uint64_t max_bytes = OFFSET_READ_LIMIT);

// `slack`: the bytes after the line that may be read (a LineReader's give
// LINE_SLACK); with enough, the line is parsed without a copy.
ParsedLine parse_session_line(Agent agent, std::string_view line, std::uint64_t line_offset, std::size_t slack = 0);

struct WholeRead {
    Session session;
    std::string records_title;  // the session's title before any name from Codex's name index
    std::vector<Entry> entries;
    SessionState state;
    std::optional<std::string> cwd;
    std::uint64_t offset = 0;
    bool automated = false;
};

std::optional<WholeRead> read_whole_session(const std::vector<SessionRoot>& roots, Agent agent,
                                            const std::filesystem::path& path);

}  // namespace kavo::sessions
