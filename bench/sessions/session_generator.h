#pragma once
// Synthetic agent session folders with the shapes real ones have:
// heavy-tailed line lengths, multi-megabyte lines (base64 pictures, long tool
// output, whole files written), record types the readers do not know, and
// files that end in a partial line. Deterministic for a given seed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavo::bench {

struct GeneratorOptions {
    std::uint64_t seed = 1;
    // Size of each Claude Code session file, roughly (one line more at most).
    std::uint64_t claude_file_bytes = 4 << 20;
    int claude_sessions = 3;
    int projects = 2;
    // Largest single text or base64 value; the tail of every length
    // distribution is cut here (a tool's output appears twice in its line).
    std::uint64_t max_line_bytes = 6 << 20;
    bool partial_last_line = true;
};

// Writes "projects/<project>/<session id>.jsonl" under `root` (a Claude Code
// folder) and answers the files written.
std::vector<std::filesystem::path> generate_claude_sessions(const std::filesystem::path& root,
                                                            const GeneratorOptions& options);

// One Claude Code session file of about `bytes` bytes.
void write_claude_session(const std::filesystem::path& file, std::uint64_t bytes, const GeneratorOptions& options,
                          std::uint64_t seed);

}  // namespace kavo::bench
