#pragma once
// What a session is called: its id, title and project, and the names the
// user gave Codex sessions.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/folding.h"
#include "sessions/model.h"
#include "sessions/record_files.h"

namespace kavo::sessions {

// The first non-blank line, white space collapsed, cut to 60 characters.
std::string first_line_clipped(std::string_view text);

// The title candidate of a batch: the first line of the first plain message
// of the person that has text.
std::optional<std::string> title_candidate(const ReadBatch& batch);

std::optional<Session> session_summary(Agent agent, const std::filesystem::path& path, const ReadBatch& batch,
                                       std::optional<std::string> title_candidate);

// The largest "session_index.jsonl" that is read.
inline constexpr std::uint64_t CODEX_NAMES_LIMIT = 16u << 20;

// Codex session names by id from "session_index.jsonl"; empty for Claude Code.
std::map<std::string, std::string> read_codex_names(const std::vector<SessionRoot>& roots, Agent agent);
// The file of Codex's name index, beside Codex's records folder; none
// without a Codex root.
std::optional<std::filesystem::path> codex_names_file(const std::vector<SessionRoot>& roots);

}  // namespace kavo::sessions
