/*
 * Builds the list's summary of a record file from its two ends instead of the whole. The head
 * supplies the title candidate and most of the facts; the tail, read when the head stopped short
 * of the file's size, may only replace the custom title and the working folder. The result is
 * stored under the path together with the size, and a file that yields no session is remembered
 * too, so it is not read again at that size.
 */
#include "sessions/session_summaries.h"

#include "sessions/folding.h"
#include "sessions/line_reader.h"
#include "sessions/record_files.h"
#include "sessions/session_naming.h"

namespace kavo::sessions {
namespace {

bool gives_title(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries)
        if (entry.role == Role::me && !entry.extra && !entry.text.empty()) return true;
    return false;
}

// The head: every complete line within the first 256 KiB. While none of the
// person's words have turned up, lines past that are read too (a first
// prompt with a pasted picture easily fills the head), up to the budget.
ReadBatch read_head(const std::filesystem::path& path, Agent agent, std::uint64_t& head_end) {
    ReadBatch batch;
    head_end = 0;
    // A file that cannot be opened gives an empty batch and leaves head_end at 0.
    auto file = RecordFile::open(path);
    if (!file) return batch;
    LineReader reader(*file, SUMMARY_HEAD_BUDGET);
    LineReader::Line line;
    bool titled = false;
    for (;;) {
        LineReader::Status status = reader.next(line, SUMMARY_HEAD_BUDGET);
        if (status == LineReader::Status::error) {
            // Lines folded before the error are dropped, and a head_end of 0 sends the caller on
            // to the tail of any file that is not empty.
            head_end = 0;
            return ReadBatch{};
        }
        if (status == LineReader::Status::end) break;
        // The line's end is what counts: with a title found, a line at 262000 of length 300 ends
        // at 262300, past 262144, and is left out; without one it is still folded.
        if (titled && line.offset + line.length > SUMMARY_HEAD_BYTES) break;
        ParsedLine parsed = parse_session_line(agent, line.bytes, line.offset, LINE_SLACK);
        titled = titled || gives_title(parsed.entries);
        fold_line(batch, std::move(parsed));
        // Marks the end of the last folded line, which the caller compares with the file's size to
        // see whether anything is left to read.
        head_end = line.offset + line.length;
    }
    return batch;
}

// The tail: the complete lines of the last 64 KiB, for a title or working
// folder set late in the session.
void read_tail(const std::filesystem::path& path, Agent agent, ReadBatch& head) {
    auto file = RecordFile::open(path);
    if (!file) return;
    std::optional<std::uint64_t> size = file->size();
    if (!size) return;
    std::uint64_t start = *size > SUMMARY_TAIL_BYTES ? *size - SUMMARY_TAIL_BYTES : 0;
    auto read = read_from_offset(path, start, SUMMARY_TAIL_BYTES);
    if (!read) return;
    std::string_view bytes = read->bytes;
    std::uint64_t offset = read->offset;
    // A start inside the file may fall in the middle of a line, so everything through the first
    // line feed is cut, and the offset moves along with it.
    if (start > 0) {
        std::size_t first = bytes.find('\n');
        std::size_t cut = first == std::string_view::npos ? bytes.size() : first + 1;
        bytes.remove_prefix(cut);
        offset += cut;
    }
    ReadBatch tail;
    while (!bytes.empty()) {
        // Needs a line feed in what remains: npos + 1 is 0, and the loop would make no headway.
        std::size_t end = bytes.find('\n') + 1;
        fold_line(tail, parse_session_line(agent, bytes.substr(0, end), offset));
        bytes.remove_prefix(end);
        offset += end;
    }
    if (tail.custom_title) head.custom_title = std::move(tail.custom_title);
    if (tail.cwd) head.cwd = std::move(tail.cwd);
}

std::optional<FileSummary> answer(const CachedSummary& cached) {
    if (!cached.session) return std::nullopt;
    return FileSummary{*cached.session, cached.automated};
}

}  // namespace

std::optional<FileSummary> summarize_session_file(SummaryCache& summaries, const std::filesystem::path& path,
                                                  std::uint64_t size, Agent agent) {
    if (auto found = summaries.find(path); found != summaries.end() && found->second.size == size)
        return answer(found->second);

    std::uint64_t head_end = 0;
    ReadBatch batch = read_head(path, agent, head_end);
    // Taken before the tail is read, so the candidate comes from the head alone.
    std::optional<std::string> candidate = title_candidate(batch);
    if (head_end < size) read_tail(path, agent, batch);

    std::optional<Session> session = session_summary(agent, path, batch, candidate);
    // A session with neither a custom title nor a candidate is not listed, but its empty result is
    // cached below.
    if (session && !batch.custom_title && !candidate) session.reset();
    CachedSummary& cached = summaries[path];
    cached = CachedSummary{std::move(session), size, batch.automated};
    return answer(cached);
}

}  // namespace kavo::sessions
