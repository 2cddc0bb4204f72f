#pragma once
// The live follower: knows the agents' records folders, how far each record
// file has been read, and the session the window is attached to; turns what
// a file gained into updates for the window.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/file_watcher.h"
#include "sessions/folding.h"
#include "sessions/model.h"
#include "sessions/record_files.h"
#include "sessions/session_summaries.h"
#include "sessions/standing/settings_rules.h"

namespace kavo {
class Desktop;
struct AppState;
struct FollowerSlot;
}  // namespace kavo

namespace kavo::sessions {

// A growth larger than this is skipped, not read (exactly this much is read).
inline constexpr std::uint64_t GROWTH_LIMIT = 16u << 20;
// How deep below its records folder each agent keeps its files.
inline constexpr int CLAUDE_SCAN_DEPTH = 1;
inline constexpr int CODEX_SCAN_DEPTH = 3;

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

struct FollowedSession {
    std::filesystem::path path;
    std::string id;
    std::string title;
    std::optional<std::string> project;
    Agent agent = Agent::claude_code;
    SessionState state;
    std::optional<std::string> cwd;
    Standing standing;
};

// How far a record file has been taken into account. `line_start` is false
// where the offset was set to a size the follower did not read up to (when
// it was built, or skipped a file): a line may have been half written there,
// and its start is looked up before the next read.
struct ReadMark {
    std::uint64_t offset = 0;
    bool line_start = true;
    bool operator==(const ReadMark&) const = default;
};

class Follower {
public:
    Follower();
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    std::vector<SessionRoot> roots;  // Claude Code's before Codex's
    std::optional<FollowedSession> followed;
    std::map<std::filesystem::path, ReadMark> offsets;
    SummaryCache summaries;
    SettingsRulesCache settings_rules;

    // Whole answers of session commands that are on their way to the page
    // outside the lock, and the updates made meanwhile, which wait for them.
    const std::uint64_t generation;
    unsigned answers_on_the_way = 0;
    std::vector<SessionUpdate> held;

    // Last, so that it stops before the rest goes.
    std::unique_ptr<FileWatcher> watcher;
};

// A session id as log lines show it: its first 8 bytes, or the whole id when
// it is no longer or a cut would split a character.
std::string log_id(std::string_view session_id);

// The records folders from the environment and the home folder, canonical
// where they exist.
std::vector<SessionRoot> session_roots();

// Builds a Follower over `roots` (ensure_follower passes session_roots()),
// with a watcher that calls on_record_change. The caller holds the slot's
// lock and puts the result into the slot.
std::shared_ptr<Follower> build_follower(Desktop& desktop, AppState& state, std::vector<SessionRoot> roots);
std::shared_ptr<Follower> ensure_follower(Desktop& desktop, AppState& state);

void scan_session_root(const SessionRoot& root, const std::filesystem::path& folder, int depth,
                       std::vector<SessionFile>& files);
std::vector<SessionFile> scan_roots(const std::vector<SessionRoot>& roots);
// Scans the Follower's roots and drops the offsets and summaries of files
// that no longer exist.
std::vector<SessionFile> scan_follower_roots(Follower& follower);

std::optional<SessionFile> find_session_file(const std::vector<SessionFile>& files, Agent agent, std::string_view id);
std::optional<SessionFile> find_session_file(const std::vector<SessionRoot>& roots, Agent agent, std::string_view id);

// What one record file gained since its offset. Slot lock held.
std::optional<SessionUpdate> read_growth(Follower& follower, const std::filesystem::path& path);

// Attaches to a session read whole. Slot lock held.
SessionUpdate start_following(Follower& follower, const std::filesystem::path& path, WholeRead whole,
                              FollowReason reason);

// One look over every record file, oldest first: the updates of the files
// whose size differs from their offset, in the order made. Slot lock held.
std::vector<SessionUpdate> look_over_records(Follower& follower);

// Emits the updates to the window, or holds them while a whole answer is on
// its way. Slot lock held.
void deliver_updates(Desktop& desktop, AppState& state, Follower& follower, std::vector<SessionUpdate> updates);

// The watcher's callback.
void on_record_change(Desktop& desktop, AppState& state, FollowerSlot& slot, const FileWatcher::Event& event);

// A whole answer about to leave the lock: updates made until it is released
// wait, so that the page gets them after the answer. Slot lock held.
struct AnswerHold {
    std::uint64_t generation = 0;
};
AnswerHold hold_updates(Follower& follower);
// Takes the slot's lock; emits what was held once no answer is on its way.
void release_updates(Desktop& desktop, AppState& state, FollowerSlot& slot, AnswerHold hold);

}  // namespace kavo::sessions
