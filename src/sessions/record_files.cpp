#include "sessions/record_files.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "base/huge_pages.h"
#include "log/log.h"
#include "sessions/claude/claude_record.h"
#include "sessions/codex/codex_record.h"
#include "sessions/freed_memory.h"
#include "sessions/line_parts.h"
#include "sessions/line_reader.h"
#include "sessions/record_json.h"
#include "sessions/session_naming.h"
#include "sessions/step_outcomes.h"
#include "text/utf8.h"

namespace kavo::sessions {
namespace {

constexpr std::string_view LOG_TARGET = "kavo_lib::sessions::follower";

// The text after the last "."; none when the name has no "." or only a
// leading one, and for "..".
std::optional<std::string> extension_of(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

// The path's components below `folder`, or none when it lies outside it.
std::optional<std::vector<std::filesystem::path>> components_below(const std::filesystem::path& folder,
                                                                   const std::filesystem::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator of the folder
        if (p == path.end() || *f != *p) return std::nullopt;
    }
    std::vector<std::filesystem::path> rest;
    for (; p != path.end(); ++p)
        if (!p->empty()) rest.push_back(*p);
    return rest;
}

// A large file's entries and events, grown one by one, would be moved over
// and over into fresh memory, a page fault every 4 KiB of it, which on a
// virtual machine costs more than the moves. Room for as many as a file of
// this size commonly holds is taken at once (only what is used is touched),
// up to as many as growing would have made room for anyway; a file denser
// or larger than that grows from there. No more: once freed, a larger block
// would raise the allocator's threshold for giving blocks a mapping of their
// own, and the megabytes of the answers that follow would stay in its heap
// after the session is left.
constexpr std::uint64_t BYTES_PER_ENTRY_GUESS = 4096;
constexpr std::size_t MOST_ENTRIES_GUESSED = std::size_t{1} << 15;

void make_room(ReadBatch& batch, std::optional<std::uint64_t> file_bytes) {
    if (!file_bytes || *file_bytes < LARGE_READ_BYTES) return;
    const auto guess =
        static_cast<std::size_t>(std::min<std::uint64_t>(*file_bytes / BYTES_PER_ENTRY_GUESS, MOST_ENTRIES_GUESSED));
    batch.entries.reserve(guess);
    batch.lines.reserve(guess);
    prefer_huge_pages(batch.entries.data(), guess * sizeof(Entry));
    prefer_huge_pages(batch.lines.data(), guess * sizeof(SessionEvent));
}

// The file name for a log line: invalid UTF-8 replaced, controls escaped.
std::string log_file_name(const std::filesystem::path& path) {
    return log::escape_controls(text::decode_lossy(path.filename().string()));
}

}  // namespace

bool is_session_file(Agent agent, const std::filesystem::path& records_folder, const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (extension_of(name) != "jsonl") return false;
    auto below = components_below(records_folder, path);
    if (!below || below->empty()) return false;
    if (agent == Agent::claude_code) return below->size() == 2;
    if (name.rfind("rollout-", 0) != 0) return false;
    return text::is_valid_utf8(name);
}

Expected<OffsetRead, std::error_code> read_from_offset(const std::filesystem::path& path, std::uint64_t offset,
                                                       std::uint64_t max_bytes) {
    auto file = RecordFile::open(path);
    if (!file) return unexpected(std::error_code(errno ? errno : EINVAL, std::generic_category()));
    std::optional<std::uint64_t> size = file->size();
    if (!size) return unexpected(std::error_code(errno, std::generic_category()));
    // The file's size now bounds the read: a file that keeps growing while it
    // is read is not chased.
    std::uint64_t want = *size > offset ? *size - offset : 0;
    if (want > max_bytes) want = max_bytes;
    OffsetRead result{std::string(static_cast<std::size_t>(want), '\0'), offset};
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(file->fd(), result.bytes.data() + got, want - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unexpected(std::error_code(errno, std::generic_category()));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::size_t last = result.bytes.find_last_of('\n', got == 0 ? std::string::npos : got - 1);
    result.bytes.resize(got == 0 || last == std::string::npos ? 0 : last + 1);
    return result;
}

// A line reader's lines are parsed where they lie.
static_assert(LINE_SLACK >= record_json::PARSE_SLACK);

ParsedLine parse_session_line(Agent agent, std::string_view line, std::uint64_t line_offset, std::size_t slack) {
    return agent == Agent::claude_code ? claude::read_claude_record(line, line_offset, slack)
                                       : codex::read_codex_record(line, line_offset, slack);
}

namespace {

// A file this large is read in parts, each on its own thread, none smaller
// than this, and no more of them than this at once.
constexpr std::uint64_t PART_BYTES = 1u << 20;
constexpr std::size_t MOST_PARTS = 8;
// A part ends where a line does; past a line this long the part runs on.
constexpr std::uint64_t PART_SEARCH_LIMIT = 1u << 20;

std::size_t parts_for(std::optional<std::uint64_t> size) {
    if (!size) return 1;
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*size / PART_BYTES, 1, std::min(MOST_PARTS, cores)));
}

struct PartRead {
    ReadBatch batch;
    std::uint64_t end = 0;  // just after its last complete line
    bool failed = false;
    std::exception_ptr error;
};

// The lines from `start` on, and no further than `length` bytes.
void read_part(const RecordFile& file, Agent agent, std::uint64_t start, std::uint64_t length, PartRead& part) {
    try {
        LineReader reader(file, length, start);
        LineReader::Line line;
        for (;;) {
            LineReader::Status status = reader.next(line, WHOLE_READ_LINE_LIMIT);
            if (status == LineReader::Status::error) {
                part.failed = true;
                return;
            }
            if (status == LineReader::Status::end) break;
            if (!line.skipped) fold_line(part.batch, parse_session_line(agent, line.bytes, line.offset, LINE_SLACK));
        }
        part.end = reader.offset();
    } catch (...) {
        part.error = std::current_exception();
    }
}

}  // namespace

std::optional<WholeRead> read_whole_session(const std::vector<SessionRoot>& roots, Agent agent,
                                            const std::filesystem::path& path) {
    auto file = RecordFile::open(path);
    if (!file) return std::nullopt;
    std::optional<std::uint64_t> size = file->size();
    std::vector<std::uint64_t> starts = {0};
    if (std::size_t parts = parts_for(size); parts > 1) starts = part_starts(*file, *size, parts, PART_SEARCH_LIMIT);
    std::vector<PartRead> parts(starts.size());
    make_room(parts[0].batch, size);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            std::uint64_t length = i + 1 < starts.size() ? starts[i + 1] - starts[i] : UINT64_MAX;
            make_room(parts[i].batch, length == UINT64_MAX ? *size - starts[i] : length);
            try {
                helpers.emplace_back(read_part, std::cref(*file), agent, starts[i], length, std::ref(parts[i]));
            } catch (const std::system_error&) {
                read_part(*file, agent, starts[i], length, parts[i]);
            }
        }
        read_part(*file, agent, 0, starts.size() > 1 ? starts[1] : UINT64_MAX, parts[0]);
    }
    ReadBatch& batch = parts[0].batch;
    // Room for all parts' entries at once: each entry is moved only once.
    // Their events stay where they were read and are applied part by part.
    std::size_t entries = 0;
    for (const PartRead& part : parts) entries += part.batch.entries.size();
    batch.entries.reserve(entries);
    std::uint64_t offset = 0;
    std::size_t parts_read = 0;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].error) std::rethrow_exception(parts[i].error);
        if (parts[i].failed) return std::nullopt;
        if (i > 0) fold_batch_entries(batch, std::move(parts[i].batch));
        offset = parts[i].end;
        lines += parts[i].batch.lines.size();
        parts_read = i + 1;
        // Short of the next part's start, the file changed while it was read:
        // the lines after it are not the ones that followed.
        if (i + 1 < parts.size() && parts[i].end != starts[i + 1]) break;
    }

    std::optional<Session> session = session_summary(agent, path, batch, title_candidate(batch));
    if (!session) {
        log::warn(LOG_TARGET, "sessions: {} could not be made out as a {} session ({} lines read)",
                  log_file_name(path), agent_display_name(agent), lines);
        return std::nullopt;
    }
    std::string records_title = session->title;
    auto names = read_codex_names(roots, agent);
    if (auto named = names.find(session->id); named != names.end()) session->title = named->second;

    SessionState state;
    std::vector<SettledStep> settled;
    for (std::size_t i = 0; i < parts_read; ++i) {
        std::vector<SettledStep> part_settled = apply_events(state, parts[i].batch.lines);
        settled.insert(settled.end(), std::make_move_iterator(part_settled.begin()),
                       std::make_move_iterator(part_settled.end()));
    }
    mark_settled(agent, batch.entries, settled);
    mark_running(agent, batch.entries, state);
    return WholeRead{std::move(*session), std::move(records_title), std::move(batch.entries), std::move(state),
                     std::move(batch.cwd),     offset,                  batch.automated};
}

}  // namespace kavo::sessions
