#pragma once
// The live follower: knows the agents' records folders, how far each record
// file has been read, and the session the window is attached to; turns what
// a file gained into updates for the window.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "sessions/bounded_read.h"
#include "sessions/file_watcher.h"
#include "sessions/folding.h"
#include "sessions/model.h"
#include "sessions/record_files.h"
#include "sessions/session_scan.h"
#include "sessions/session_summaries.h"
#include "sessions/standing/settings_rules.h"
#include "sessions/translate_marks.h"
#include "state/follower_slot.h"

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::sessions {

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
    // Read whole from at least LARGE_READ_BYTES.
    bool large = false;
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

// A session's last whole answer: its entries as the JSON text sent, marked
// for two languages, good while the record file stays as it was before that
// whole read. Opening the session again answers from it.
struct KeptAnswer {
    std::filesystem::path path;
    FileStamp stamp;
    std::string records_title;  // before any name from Codex's name index
    std::size_t entries = 0;
    std::string ai_language;
    std::string native_language;
    std::shared_ptr<const std::string> entries_json;
    // Once the follower moved off the session: what following it was then,
    // and how far its file was read. With the file unchanged since, nothing
    // was read of it meanwhile, so following it again takes up from there.
    std::optional<FollowedSession> left;
    ReadMark left_mark;
};

// The last listing of an agent's sessions (list_sessions), with what it was
// made of: it stands for as long as the scan and Codex's name index do.
struct KeptListing {
    Agent agent = Agent::claude_code;
    std::uint64_t scan_version = 0;
    std::optional<FileStamp> names;
    ordered_json listed;
};

class Follower : public state::LiveFollower {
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
    standing::SettingsRulesCache settings_rules;
    // The translate flags judged for the followed session's entries.
    TranslateMarks marks;
    // The whole answers of the sessions opened last, most recent first
    // (KEPT_ANSWERS_LIMIT, KEPT_ANSWERS_BYTES).
    std::vector<KeptAnswer> kept_answers;
    // When the followed session moved on from a large one: what it leaves is
    // freed over the next moments (its marks, the page's calls that follow
    // the move), and given back at the first pass this long after.
    std::optional<std::chrono::steady_clock::time_point> give_back_from;
    // The record files as the last scan found them; while the watcher sees
    // every change below the roots (`scan_kept`), the next scan brings them
    // up to date from its notes instead of listing every folder again.
    std::optional<std::vector<SessionFile>> scan;
    bool scan_kept = false;
    // Moves on whenever a scan finds the record files other than the last
    // one did: what was made of an unchanged scan (a listing) still holds.
    std::uint64_t scan_version = 0;
    std::vector<KeptListing> listings;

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
    explicit FollowerLock(state::FollowerSlot& slot) : locked_(slot.lock()) {}

    // Whether the slot holds a Follower; the accessors below need one.
    explicit operator bool() const { return static_cast<bool>(*locked_); }
    // A slot holds nothing but a Follower.
    Follower& operator*() const { return static_cast<Follower&>(**locked_); }
    Follower* operator->() const { return static_cast<Follower*>(locked_->get()); }
    // The slot's content itself, to put a Follower in.
    std::shared_ptr<state::LiveFollower>& slot() const { return *locked_; }

private:
    Locked<std::shared_ptr<state::LiveFollower>> locked_;
};

// A session id as log lines show it: its first 8 bytes, or the whole id when
// it is no longer or a cut would split a character.
std::string log_id(std::string_view session_id);

// Builds a Follower over `roots` (ensure_follower passes session_roots()),
// with a watcher that calls on_record_change, and whose offsets are the sizes
// of a scan of those roots made once the watcher watches (kept as its
// `scan`). The caller holds the slot's lock and puts the result into the
// slot.
std::shared_ptr<Follower> build_follower(shell::Desktop& desktop, state::AppState& state, std::vector<SessionRoot> roots);
std::shared_ptr<Follower> ensure_follower(shell::Desktop& desktop, state::AppState& state);

// Takes the slot's lock and, when the slot is empty, builds the Follower.
FollowerLock lock_built_follower(shell::Desktop& desktop, state::AppState& state);
// The same on a lock taken already, answering the record files as they are
// now: the scan the Follower was just built from, else scan_follower_roots.
// The files are the Follower's, good while the lock is held.
const std::vector<SessionFile>& lock_built_follower(shell::Desktop& desktop, state::AppState& state, FollowerLock& follower);

// Scans the Follower's roots (into its `scan`) and drops the offsets and
// summaries of files that no longer exist. While the watcher sees every
// change below the roots, only the folders whose files changed since the
// last scan are listed again.
const std::vector<SessionFile>& scan_follower_roots(FollowerLock& follower);

// What one record file gained since its offset.
std::optional<SessionUpdate> read_growth(FollowerLock& follower, const std::filesystem::path& path);

// Attaches to a session read whole.
SessionUpdate start_following(FollowerLock& follower, const std::filesystem::path& path, WholeRead whole,
                              FollowReason reason);

// Keeps the whole answer of the session just followed, first, within the
// bounds of what is kept.
void keep_whole_answer(FollowerLock& follower, KeptAnswer kept);

// Attaches again to a session from its kept answer, as start_following would
// after a whole read, when its record file still has the stamp it had before
// that read and the languages are the same; a kept answer whose file changed
// is dropped. The update has no entries; `entries_json` receives them as JSON
// text.
std::optional<SessionUpdate> follow_again_from_kept(FollowerLock& follower, const std::filesystem::path& path,
                                                    const std::optional<FileStamp>& stamp, FollowReason reason,
                                                    std::string_view ai_language, std::string_view native_language,
                                                    std::shared_ptr<const std::string>& entries_json);

// One look over every record file, oldest first: the updates of the files
// whose size differs from their offset, in the order made.
std::vector<SessionUpdate> look_over_records(FollowerLock& follower);
// The same over the roots whose changes the watcher does not report in full
// (all of them without a watcher): over watched folders at rest, a pass
// touches nothing.
std::vector<SessionUpdate> look_over_unwatched(FollowerLock& follower);
// Whether the time after a move from a large session has passed, so that the
// freed memory is to be given back now; answers true once a move. The
// session-watch thread asks at every pass and gives it back out of the lock.
bool give_back_due(FollowerLock& follower);

// The watcher's callback.
void on_record_change(shell::Desktop& desktop, state::AppState& state, state::FollowerSlot& slot, const FileWatcher::Event& event);

}  // namespace kavo::sessions
