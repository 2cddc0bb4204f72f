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
#include <unordered_map>
#include <vector>

#include "sessions/file_watcher.h"
#include "sessions/folding.h"
#include "sessions/model.h"
#include "sessions/record_files.h"
#include "sessions/session_scan.h"
#include "sessions/session_summaries.h"
#include "sessions/standing/settings_rules.h"
#include "sessions/translate_marks.h"
#include "state/follower_slot.h"

namespace kavo {
class Desktop;
struct AppState;
}  // namespace kavo

namespace kavo::sessions {

// A growth larger than this is skipped, not read (exactly this much is read).
inline constexpr std::uint64_t GROWTH_LIMIT = 16u << 20;

struct FollowedSession {
    std::filesystem::path path;
    std::string id;
    std::string title;
    std::optional<std::string> project;
    Agent agent = Agent::claude_code;
    SessionState state;
    std::optional<std::string> cwd;
    Standing standing;
    // The steps of the calls still pending, sent again once a later line
    // tells that they did not run through.
    std::vector<Entry> open_steps;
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
    // By path as the scan and the watcher build it: a plain string key
    // keeps 100,000 of them small and quick.
    std::unordered_map<std::string, ReadMark> offsets;
    SummaryCache summaries;
    SettingsRulesCache settings_rules;
    // The translate flags judged for the followed session's entries.
    TranslateMarks marks;

    // Whole answers of session commands that are on their way to the page
    // outside the lock, and the updates made meanwhile, which wait for them.
    const std::uint64_t generation;
    unsigned answers_on_the_way = 0;
    std::vector<SessionUpdate> held;

    // Last, so that it stops before the rest goes.
    std::unique_ptr<FileWatcher> watcher;
};

// The follower slot's lock, held: every function that reads or changes a
// Follower's fields takes one, so none can be called without the lock.
class FollowerLock {
public:
    explicit FollowerLock(FollowerSlot& slot) : locked_(slot.lock()) {}

    // Whether the slot holds a Follower; the accessors below need one.
    explicit operator bool() const { return static_cast<bool>(*locked_); }
    Follower& operator*() const { return **locked_; }
    Follower* operator->() const { return locked_->get(); }
    // The slot's content itself, to put a Follower in.
    std::shared_ptr<Follower>& slot() const { return *locked_; }

private:
    Locked<std::shared_ptr<Follower>> locked_;
};

// A session id as log lines show it: its first 8 bytes, or the whole id when
// it is no longer or a cut would split a character.
std::string log_id(std::string_view session_id);

// Builds a Follower over `roots` (ensure_follower passes session_roots()),
// whose offsets are the sizes of `files` (a scan of those roots), with a
// watcher that calls on_record_change. The caller holds the slot's lock and
// puts the result into the slot.
std::shared_ptr<Follower> build_follower(Desktop& desktop, AppState& state, std::vector<SessionRoot> roots,
                                         const std::vector<SessionFile>& files);
std::shared_ptr<Follower> ensure_follower(Desktop& desktop, AppState& state);

// Takes the slot's lock and, when the slot is empty, builds the Follower.
// `scan`, when given, receives the record files as they are now: the scan
// the Follower was just built from, else scan_follower_roots; one scan of
// the tree either way.
FollowerLock lock_built_follower(Desktop& desktop, AppState& state, std::vector<SessionFile>* scan = nullptr);

// Scans the Follower's roots and drops the offsets and summaries of files
// that no longer exist.
std::vector<SessionFile> scan_follower_roots(FollowerLock& follower);

// What one record file gained since its offset.
std::optional<SessionUpdate> read_growth(FollowerLock& follower, const std::filesystem::path& path);

// Attaches to a session read whole.
SessionUpdate start_following(FollowerLock& follower, const std::filesystem::path& path, WholeRead whole,
                              FollowReason reason);

// One look over every record file, oldest first: the updates of the files
// whose size differs from their offset, in the order made.
std::vector<SessionUpdate> look_over_records(FollowerLock& follower);
// The same over the roots whose changes the watcher does not report in full
// (all of them without a watcher): over watched folders at rest, a pass
// touches nothing.
std::vector<SessionUpdate> look_over_unwatched(FollowerLock& follower);

// The watcher's callback.
void on_record_change(Desktop& desktop, AppState& state, FollowerSlot& slot, const FileWatcher::Event& event);

}  // namespace kavo::sessions
