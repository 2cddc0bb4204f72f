#pragma once
// The cheap summary of a record file that the session list shows, cached per
// path until the file's size changes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <optional>

#include "sessions/model.h"

namespace kavo::sessions {

struct FileSummary {
    Session session;
    bool automated = false;
};

struct CachedSummary {
    std::optional<Session> session;
    std::uint64_t size = 0;
    bool automated = false;
};
using SummaryCache = std::unordered_map<std::string, CachedSummary>;  // by path

// The head read for a summary: the first 256 KiB, and further lines while
// none of the person's words were found, up to 8 MiB in all.
inline constexpr std::uint64_t SUMMARY_HEAD_BYTES = 256u << 10;
inline constexpr std::uint64_t SUMMARY_HEAD_BUDGET = 8u << 20;
inline constexpr std::uint64_t SUMMARY_TAIL_BYTES = 64u << 10;

// `size` is the size the scan found the file at.
std::optional<FileSummary> summarize_session_file(SummaryCache& summaries, const std::filesystem::path& path,
                                                  std::uint64_t size, Agent agent);

}  // namespace kavo::sessions
