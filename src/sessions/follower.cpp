#include "sessions/follower.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <set>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log.h"
#include "sessions/bounded_read.h"
#include "sessions/freed_memory.h"
#include "sessions/line_reader.h"
#include "sessions/session_naming.h"
#include "sessions/standing/standing.h"
#include "sessions/step_outcomes.h"
#include "sessions/translatable.h"
#include "shell/desktop.h"
#include "sessions/update_delivery.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view LOG_TARGET = "kavo_lib::sessions::follower";
constexpr std::string_view WATCH_TARGET = "kavo_lib::background::session_watch";
constexpr int POLL_SECONDS = 5;
constexpr std::chrono::seconds GIVE_BACK_AFTER_MOVE{3};

std::atomic<std::uint64_t> next_generation{1};

// The agent's own folder, whose settings hold the allow rules: the parent of
// its records folder.
std::optional<fs::path> agent_folder(const FollowerLock& follower, Agent agent) {
    for (const SessionRoot& root : follower->roots) {
        if (root.agent != agent) continue;
        fs::path parent = root.path.parent_path();
        if (parent.empty() || !text::is_valid_utf8(parent.native())) return std::nullopt;
        return parent;
    }
    return std::nullopt;
}

Standing standing_of(FollowerLock& follower, Agent agent, const SessionState& state, const std::optional<std::string>& cwd) {
    standing::AllowRules rules = standing::session_allow_rules(agent, agent_folder(follower, agent), cwd, &follower->settings_rules);
    return standing::compute_standing(state, agent, rules);
}

const SessionRoot* root_of(const FollowerLock& follower, const fs::path& path) {
    for (const SessionRoot& root : follower->roots)
        if (is_session_file(root.agent, root.path, path)) return &root;
    return nullptr;
}

bool has_prompt(const std::vector<Entry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.role == Role::me; });
}

// Where the line that holds byte `offset - 1` begins: just after the last
// line feed before `offset`, or 0. None when that is more than `limit` bytes
// back: such a line can never be read whole anyway.
Expected<std::optional<std::uint64_t>, std::error_code> line_start_before(const fs::path& path, std::uint64_t offset,
                                                                           std::uint64_t limit) {
    auto file = RecordFile::open(path);
    if (!file) return unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    constexpr std::size_t CHUNK = 64 * 1024;
    std::vector<char> buffer(CHUNK);
    const std::uint64_t lowest = offset > limit ? offset - limit : 0;
    std::uint64_t pos = offset;
    while (pos > lowest) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, pos - lowest));
        std::uint64_t from = pos - want;
        std::size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(file->fd(), buffer.data() + got, want - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return unexpected(std::error_code(errno, std::generic_category()));
            if (n == 0) return unexpected(std::make_error_code(std::errc::io_error));  // shrank meanwhile
            got += static_cast<std::size_t>(n);
        }
        for (std::size_t i = want; i > 0; --i)
            if (buffer[i - 1] == '\n') return std::optional<std::uint64_t>(from + i);
        pos = from;
    }
    if (lowest == 0) return std::optional<std::uint64_t>(0);
    return std::optional<std::uint64_t>();
}

}  // namespace

Follower::Follower() : generation(next_generation.fetch_add(1)) {}

std::string log_id(std::string_view session_id) {
    if (session_id.size() <= 8) return std::string(session_id);
    // A byte 10xxxxxx continues a character: cutting before it splits one.
    if ((static_cast<unsigned char>(session_id[8]) & 0xC0) == 0x80) return std::string(session_id);
    return std::string(session_id.substr(0, 8));
}

namespace {

// Only a file that is really gone is forgotten: one missed because its
// folder could not be listed this time keeps its offset.
bool gone(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void forget_gone(FollowerLock& follower, const std::vector<SessionFile>& files) {
    std::unordered_set<std::string_view> present;
    present.reserve(files.size() * 2);
    for (const SessionFile& file : files) present.insert(file.path.native());
    auto missing = [&](const std::string& path) { return !present.count(path) && gone(path); };
    std::erase_if(follower->offsets, [&](const auto& item) { return missing(item.first); });
    std::erase_if(follower->summaries, [&](const auto& item) { return missing(item.first); });
}

// How many folders below `root` the folder lies; none when it is not below it.
std::optional<int> depth_below(const SessionRoot& root, const fs::path& folder) {
    auto r = root.path.begin(), f = folder.begin();
    for (; r != root.path.end() && f != folder.end() && *r == *f; ++r, ++f) {
    }
    if (r != root.path.end()) return std::nullopt;
    return static_cast<int>(std::distance(f, folder.end()));
}

// Whether `path` names an entry of `folder` itself, read on the texts alone.
bool directly_in(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

// Forgets what was kept of the files that are really gone.
void forget_if_gone(FollowerLock& follower, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!gone(path)) continue;
        follower->offsets.erase(path);
        follower->summaries.erase(path);
    }
}

// The kept scan with the files of the changed folders listed again, in
// place: the folders themselves did not change, so a whole scan would list
// the rest the same, in the same order. A folder may lie below more than one
// root (one agent's records inside the other's folder): it is listed for
// each. False when a folder is not one the scan covers, or could not be
// listed whole.
bool rescan_folders(FollowerLock& follower, const std::set<fs::path>& folders) {
    std::vector<SessionFile>& files = *follower->scan;
    for (const fs::path& folder : folders) {
        bool covered = false;
        for (const SessionRoot& root : follower->roots) {
            std::optional<int> depth = depth_below(root, folder);
            if (!depth || *depth > scan_depth(root.agent)) continue;
            covered = true;
            std::vector<SessionFile> fresh;
            if (!scan_session_root(root, folder, *depth, fresh, false)) return false;
            std::unordered_set<std::string_view> listed;
            listed.reserve(fresh.size() * 2);
            for (const SessionFile& file : fresh) listed.insert(file.path.native());
            // Where the folder's files stood (at the end when it had none), and
            // the rest as they were.
            std::vector<SessionFile> rest;
            rest.reserve(files.size() + fresh.size());
            std::vector<std::string> dropped;
            bool placed = false;
            for (SessionFile& file : files) {
                if (file.agent != root.agent || !directly_in(file.path.native(), folder.native())) {
                    rest.push_back(std::move(file));
                    continue;
                }
                if (!listed.count(file.path.native())) dropped.push_back(file.path.native());
                if (!placed) {
                    rest.insert(rest.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
                    placed = true;
                }
            }
            if (!placed) rest.insert(rest.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
            files = std::move(rest);
            forget_if_gone(follower, dropped);
        }
        if (!covered) return false;
    }
    return true;
}

// The kept scan's entries of the files written, touched or gone, each looked
// at alone: a folder of 100,000 sessions is not listed again because one of
// them grew. A record file the scan does not hold (one it could not look at
// then) has its folder added to `relist`. Whether an entry changed.
bool update_files(FollowerLock& follower, const std::set<fs::path>& paths, std::set<fs::path>& relist) {
    std::vector<SessionFile>& files = *follower->scan;
    bool changed = false;
    std::vector<std::string> removed;
    for (const fs::path& path : paths) {
        if (relist.count(path.parent_path())) continue;  // listed again anyway
        const auto held = [&](const SessionFile& file) { return file.path.native() == path.native(); };
        if (std::none_of(files.begin(), files.end(), held)) {
            for (const SessionRoot& root : follower->roots)
                if (is_session_file(root.agent, root.path, path)) relist.insert(path.parent_path());
            continue;
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::erase_if(files, held);
            removed.push_back(path.native());
            changed = true;
            continue;
        }
        // The same file may lie below both roots: each entry is brought up to date.
        for (SessionFile& file : files) {
            if (!held(file)) continue;
            const auto seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
            const auto nanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
            const auto size = static_cast<std::uint64_t>(st.st_size);
            if (file.modified_seconds == seconds && file.modified_nanos == nanos && file.size == size) continue;
            file.modified_seconds = seconds;
            file.modified_nanos = nanos;
            file.size = size;
            changed = true;
        }
    }
    forget_if_gone(follower, removed);
    return changed;
}

bool same_files(const std::vector<SessionFile>& a, const std::vector<SessionFile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SessionFile& x, const SessionFile& y) {
        return x.path == y.path && x.size == y.size && x.modified_seconds == y.modified_seconds &&
               x.modified_nanos == y.modified_nanos && x.agent == y.agent;
    });
}

// The roots whose changes the watcher reports in full.
std::vector<bool> watched_roots(const Follower& follower) {
    std::vector<bool> watched(follower.roots.size(), false);
    for (std::size_t i = 0; i < follower.roots.size(); ++i)
        watched[i] = follower.watcher && follower.watcher->reports_all(follower.roots[i].path);
    return watched;
}

}  // namespace

const std::vector<SessionFile>& scan_follower_roots(FollowerLock& follower) {
    Follower& f = *follower;
    FileWatcher::Changes changes;
    if (f.watcher) changes = f.watcher->take_changes();
    // The roots the watcher reports in full keep their files from the last
    // scan, brought up to date from its notes; the others (a root that does
    // not exist, such as the folder of an agent never used) are listed whole
    // each time, and cost no more than they hold.
    const std::vector<bool> watched = watched_roots(f);
    const bool keep = f.scan && f.scan_kept && !changes.folders_changed &&
                      std::find(watched.begin(), watched.end(), true) != watched.end();
    std::set<fs::path> relist = std::move(changes.folders);
    bool changed = false;
    if (keep) changed = update_files(follower, changes.files, relist);
    if (keep && rescan_folders(follower, relist)) {
        changed = changed || !relist.empty();
        const std::vector<SessionFile>& kept = *f.scan;
        const auto files_of = [&kept](Agent agent) {
            std::vector<SessionFile> files;
            for (const SessionFile& file : kept)
                if (file.agent == agent) files.push_back(file);
            return files;
        };
        bool whole = true;
        bool regroup = false;
        std::vector<std::vector<SessionFile>> fresh(f.roots.size());
        for (std::size_t i = 0; i < f.roots.size(); ++i) {
            if (watched[i]) continue;
            whole = scan_session_root(f.roots[i], f.roots[i].path, 0, fresh[i]) && whole;
            const std::vector<SessionFile> before = files_of(f.roots[i].agent);
            if (same_files(before, fresh[i])) continue;
            regroup = true;
            std::unordered_set<std::string_view> listed;
            for (const SessionFile& file : fresh[i]) listed.insert(file.path.native());
            std::vector<std::string> dropped;
            for (const SessionFile& file : before)
                if (!listed.count(file.path.native())) dropped.push_back(file.path.native());
            forget_if_gone(follower, dropped);
        }
        if (!whole) f.scan_kept = false;
        if (changed || regroup) ++f.scan_version;
        if (!regroup) return *f.scan;
        // The roots listed whole take their new files' place, in the roots'
        // order, as a whole scan lists them.
        std::vector<SessionFile> combined;
        combined.reserve(kept.size());
        for (std::size_t i = 0; i < f.roots.size(); ++i) {
            if (!watched[i]) {
                combined.insert(combined.end(), std::make_move_iterator(fresh[i].begin()),
                                std::make_move_iterator(fresh[i].end()));
                continue;
            }
            for (const SessionFile& file : kept)
                if (file.agent == f.roots[i].agent) combined.push_back(file);
        }
        f.scan = std::move(combined);
        return *f.scan;
    }
    // What changed from now on is noted for the next scan.
    f.scan_kept = f.watcher != nullptr;
    bool whole = true;
    f.scan = scan_roots(f.roots, &whole);
    // A folder missed this time is looked for again next time.
    if (!whole) f.scan_kept = false;
    forget_gone(follower, *f.scan);
    ++f.scan_version;
    return *f.scan;
}

std::shared_ptr<Follower> build_follower(shell::Desktop& desktop, state::AppState& state, std::vector<SessionRoot> roots) {
    auto follower = std::make_shared<Follower>();
    follower->roots = std::move(roots);

    // Watching first, so that the scan below can be kept: whatever changes
    // after it is noted.
    state::FollowerSlot* slot = state.follower.get();
    auto watcher = FileWatcher::create(
        [&desktop, &state, slot](const FileWatcher::Event& event) { on_record_change(desktop, state, *slot, event); });
    bool watching = false;
    if (watcher) {
        for (const SessionRoot& root : follower->roots) {
            switch (watcher->watch(root.path, scan_depth(root.agent))) {
            case FileWatcher::Watch::watched:
                watching = true;
                break;
            case FileWatcher::Watch::awaited:
                // An agent not run yet here: its folder comes with its first run.
                log::info(WATCH_TARGET, "sessions: {} does not exist yet; its records are followed from when it appears",
                          log::escape_controls(root.path.string()));
                watching = true;
                break;
            case FileWatcher::Watch::refused:
                log::warn(WATCH_TARGET, "sessions: the system will not report changes in {}; its records are looked "
                                        "over every {} seconds",
                          log::escape_controls(root.path.string()), POLL_SECONDS);
                break;
            }
        }
        if (watching) {
            watcher->start();
            follower->watcher = std::move(watcher);
        }
    }
    follower->scan_kept = follower->watcher != nullptr;
    if (follower->scan_kept) (void)follower->watcher->take_changes();
    bool whole = true;
    follower->scan = scan_roots(follower->roots, &whole);
    if (!whole) follower->scan_kept = false;
    const std::vector<SessionFile>& files = *follower->scan;

    for (const SessionRoot& root : follower->roots) {
        const auto found = std::count_if(files.begin(), files.end(),
                                         [&](const SessionFile& file) { return file.agent == root.agent; });
        log::info(LOG_TARGET, "sessions: following {} records of {} in {}", found, agent_display_name(root.agent),
                  log::escape_controls(root.path.string()));
    }
    // Only what is appended from now on counts as new; a line half written
    // at this moment is looked up when the file next grows.
    for (const SessionFile& file : files) follower->offsets.emplace(file.path, ReadMark{file.size, false});
    if (!follower->watcher)
        log::warn(WATCH_TARGET, "sessions: the system will not report changes to the records; they are looked over "
                                "every {} seconds",
                  POLL_SECONDS);
    return follower;
}

std::shared_ptr<Follower> ensure_follower(shell::Desktop& desktop, state::AppState& state) {
    return build_follower(desktop, state, session_roots());
}

namespace {

std::vector<KeptAnswer>::iterator kept_answer_of(Follower& f, const fs::path& path) {
    return std::find_if(f.kept_answers.begin(), f.kept_answers.end(),
                        [&](const KeptAnswer& kept) { return kept.path == path; });
}

// The most recent KEPT_ANSWERS_LIMIT answers; of those not the followed
// session's, the most recent that fit KEPT_ANSWERS_BYTES together.
void trim_kept_answers(Follower& f) {
    std::vector<KeptAnswer>& kept = f.kept_answers;
    if (kept.size() > KEPT_ANSWERS_LIMIT) kept.erase(kept.begin() + KEPT_ANSWERS_LIMIT, kept.end());
    std::size_t bytes = 0;
    for (auto it = kept.begin(); it != kept.end();) {
        const std::size_t size = it->entries_json ? it->entries_json->size() : 0;
        if (f.followed && it->path == f.followed->path) {
            ++it;
        } else if (bytes + size > KEPT_ANSWERS_BYTES) {
            it = kept.erase(it);
        } else {
            bytes += size;
            ++it;
        }
    }
}

// Leaves the followed session for the one at `path`: its kept answer takes
// what following it was, to take it up again while its file stays as it is;
// what a large one leaves is given back shortly.
void move_off_followed(Follower& f, const fs::path& path) {
    if (!f.followed || f.followed->path == path) return;
    if (f.followed->large) f.give_back_from = std::chrono::steady_clock::now() + GIVE_BACK_AFTER_MOVE;
    auto kept = kept_answer_of(f, f.followed->path);
    if (kept != f.kept_answers.end()) {
        auto mark = f.offsets.find(f.followed->path.native());
        if (mark == f.offsets.end()) {
            f.kept_answers.erase(kept);
        } else {
            kept->left_mark = mark->second;
            kept->left = std::move(f.followed);
        }
    }
    f.followed.reset();
}

}  // namespace

void keep_whole_answer(FollowerLock& follower, KeptAnswer kept) {
    Follower& f = *follower;
    if (auto old = kept_answer_of(f, kept.path); old != f.kept_answers.end()) f.kept_answers.erase(old);
    f.kept_answers.insert(f.kept_answers.begin(), std::move(kept));
    trim_kept_answers(f);
}

SessionUpdate start_following(FollowerLock& follower, const fs::path& path, WholeRead whole, FollowReason reason) {
    move_off_followed(*follower, path);
    // Read whole again: what was kept of it is no longer of use.
    if (auto old = kept_answer_of(*follower, path); old != follower->kept_answers.end())
        follower->kept_answers.erase(old);
    follower->offsets[path] = ReadMark{whole.offset, true};
    const Agent agent = whole.session.agent;
    log::info(LOG_TARGET, "sessions: now following {} session {} ({}, {} entries so far)", agent_display_name(agent),
              log::escape_controls(log_id(whole.session.id)), follow_reason_log_name(reason), whole.entries.size());
    Standing standing = standing_of(follower, agent, whole.state, whole.cwd);
    std::vector<Entry> open = open_steps(agent, {}, whole.entries, whole.state);
    SessionUpdate update =
        build_session_update(whole.session, path, reason, true, std::move(whole.entries), standing);
    follower->followed = FollowedSession{path,
                                        std::move(whole.session.id),
                                        std::move(whole.session.title),
                                        std::move(whole.session.project),
                                        agent,
                                        std::move(whole.state),
                                        std::move(whole.cwd),
                                        std::move(standing),
                                        std::move(open),
                                        whole.offset >= LARGE_READ_BYTES};
    trim_kept_answers(*follower);
    return update;
}

std::optional<SessionUpdate> follow_again_from_kept(FollowerLock& follower, const fs::path& path,
                                                    const std::optional<FileStamp>& stamp, FollowReason reason,
                                                    std::string_view ai_language, std::string_view native_language,
                                                    std::shared_ptr<const std::string>& entries_json) {
    Follower& f = *follower;
    auto found = kept_answer_of(f, path);
    if (found == f.kept_answers.end()) return std::nullopt;
    if (!stamp || found->stamp != *stamp) {
        f.kept_answers.erase(found);
        return std::nullopt;
    }
    const bool following = f.followed && f.followed->path == path;
    if (found->ai_language != ai_language || found->native_language != native_language ||
        (!following && !found->left))
        return std::nullopt;
    // The file is as it was before the whole read: no growth was read since,
    // so the session is what that read left, followed or left as it was.
    KeptAnswer again = std::move(*found);
    f.kept_answers.erase(found);
    if (!following) {
        move_off_followed(f, path);
        f.followed = std::move(again.left);
        again.left.reset();
        f.offsets[path] = again.left_mark;
    }
    f.kept_answers.insert(f.kept_answers.begin(), std::move(again));
    trim_kept_answers(f);
    const KeptAnswer* kept = &f.kept_answers.front();
    FollowedSession& followed = *f.followed;
    Session session{followed.agent, followed.id, kept->records_title, followed.project};
    auto names = read_codex_names(follower->roots, followed.agent);
    if (auto named = names.find(session.id); named != names.end()) session.title = named->second;
    followed.title = session.title;
    log::info(LOG_TARGET, "sessions: now following {} session {} ({}, {} entries so far)",
              agent_display_name(followed.agent), log::escape_controls(log_id(followed.id)),
              follow_reason_log_name(reason), kept->entries);
    followed.standing = standing_of(follower, followed.agent, followed.state, followed.cwd);
    entries_json = kept->entries_json;
    return build_session_update(std::move(session), path, reason, true, {}, followed.standing);
}

std::optional<SessionUpdate> read_growth(FollowerLock& follower, const fs::path& path) {
    const SessionRoot* root = root_of(follower, path);
    if (!root) return std::nullopt;
    const Agent agent = root->agent;
    std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp) return std::nullopt;
    const std::uint64_t size = stamp->size;
    auto known = follower->offsets.find(path);
    const ReadMark mark = known == follower->offsets.end() ? ReadMark{} : known->second;

    if (size <= mark.offset) {
        // Nothing new, or the file shrank: whatever now lies before its end
        // is not read.
        follower->offsets[path] = size == mark.offset ? mark : ReadMark{size, false};
        return std::nullopt;
    }

    std::uint64_t start = mark.offset;
    bool inside_long_line = false;
    if (!mark.line_start) {
        auto line_start = line_start_before(path, mark.offset, WHOLE_READ_LINE_LIMIT);
        if (!line_start) return std::nullopt;
        if (*line_start) start = **line_start;
        else inside_long_line = true;
    }

    // Read in pieces through the line reader's buffer, whatever the growth;
    // the size seen now bounds it, so a file that keeps growing is not chased.
    auto file = RecordFile::open(path);
    if (!file) return std::nullopt;
    LineReader reader(*file, size - start, start);
    LineReader::Line line;
    ReadBatch batch;
    bool first = true;
    for (;;) {
        LineReader::Status status = reader.next(line, WHOLE_READ_LINE_LIMIT);
        if (status == LineReader::Status::error) return std::nullopt;  // the offset stays
        if (status == LineReader::Status::end) break;
        // The rest of a line begun too far back to be read: left out.
        if (std::exchange(first, false) && inside_long_line) continue;
        if (line.skipped) {
            log::warn(LOG_TARGET, "sessions: {} has a line of {} bytes, longer than is read; left out",
                      log::escape_controls(path.filename().string()), line.length);
            continue;
        }
        fold_line(batch, parse_session_line(agent, line.bytes, line.offset, LINE_SLACK));
    }
    // The file is no longer as any whole read found it.
    if (auto kept = kept_answer_of(*follower, path); kept != follower->kept_answers.end())
        follower->kept_answers.erase(kept);
    // Still inside that line: its end is looked for again next time.
    follower->offsets[path] = inside_long_line && first ? ReadMark{size, false} : ReadMark{reader.offset(), true};
    if (inside_long_line && first) return std::nullopt;

    if (follower->followed && follower->followed->path == path) {
        FollowedSession& followed = *follower->followed;
        if (batch.custom_title) followed.title = std::move(*batch.custom_title);
        if (batch.cwd) followed.cwd = std::move(batch.cwd);
        std::vector<SettledStep> settled = apply_events(followed.state, batch.lines);
        mark_settled(agent, batch.entries, settled);
        mark_running(agent, batch.entries, followed.state);
        // Steps made by earlier reads whose results came go first, so that
        // the window finds the new entries after them.
        std::vector<Entry> entries = finished_steps(agent, followed.open_steps, settled, followed.state);
        followed.open_steps = open_steps(agent, std::move(followed.open_steps), batch.entries, followed.state);
        Standing standing = standing_of(follower, agent, followed.state, followed.cwd);
        if (batch.entries.empty() && entries.empty() && standing == followed.standing) return std::nullopt;
        followed.standing = standing;
        const FollowReason reason = has_prompt(batch.entries) ? FollowReason::prompt : FollowReason::reply;
        log::info(LOG_TARGET, "sessions: {} session {}: {} new entries", agent_display_name(agent),
                  log::escape_controls(log_id(followed.id)), batch.entries.size());
        entries.insert(entries.end(), std::make_move_iterator(batch.entries.begin()),
                       std::make_move_iterator(batch.entries.end()));
        return build_session_update(Session{followed.agent, followed.id, followed.title, followed.project}, path,
                                    reason, false, std::move(entries), std::move(standing));
    }

    if (batch.automated || !has_prompt(batch.entries)) return std::nullopt;
    std::optional<WholeRead> whole = read_whole_session(follower->roots, agent, path);
    if (!whole || whole->automated) return std::nullopt;
    return start_following(follower, path, std::move(*whole), FollowReason::prompt);
}

namespace {

// The updates of the files whose size differs from their offset, oldest
// first.
std::vector<SessionUpdate> read_grown_files(FollowerLock& follower, std::vector<SessionFile> files) {
    std::stable_sort(files.begin(), files.end(), [](const SessionFile& a, const SessionFile& b) {
        if (a.modified_seconds != b.modified_seconds) return a.modified_seconds < b.modified_seconds;
        return a.modified_nanos < b.modified_nanos;
    });
    std::vector<SessionUpdate> updates;
    for (const SessionFile& file : files) {
        auto known = follower->offsets.find(file.path);
        if (known != follower->offsets.end() && known->second.offset == file.size) continue;
        if (auto update = read_growth(follower, file.path)) updates.push_back(std::move(*update));
    }
    return updates;
}

}  // namespace

std::vector<SessionUpdate> look_over_records(FollowerLock& follower) {
    return read_grown_files(follower, scan_follower_roots(follower));
}

bool give_back_due(FollowerLock& follower) {
    if (!follower->give_back_from || std::chrono::steady_clock::now() < *follower->give_back_from) return false;
    follower->give_back_from.reset();
    return true;
}

std::vector<SessionUpdate> look_over_unwatched(FollowerLock& follower) {
    std::vector<SessionRoot> unwatched;
    for (const SessionRoot& root : follower->roots)
        if (!follower->watcher || !follower->watcher->reports_all(root.path)) unwatched.push_back(root);
    if (unwatched.empty()) return {};
    if (unwatched.size() == follower->roots.size()) return look_over_records(follower);
    return read_grown_files(follower, scan_roots(unwatched));
}

void on_record_change(shell::Desktop& desktop, state::AppState& state, state::FollowerSlot& slot, const FileWatcher::Event& event) {
    if (event.kind == FileWatcher::Event::Kind::overflow) {
        FollowerLock follower(slot);
        if (follower) deliver_updates(desktop, state, follower, look_over_records(follower));
        return;
    }
    for (const fs::path& path : event.paths) {
        FollowerLock follower(slot);
        if (!follower) continue;
        if (auto update = read_growth(follower, path)) {
            std::vector<SessionUpdate> one;
            one.push_back(std::move(*update));
            deliver_updates(desktop, state, follower, std::move(one));
        }
    }
}

const std::vector<SessionFile>& lock_built_follower(shell::Desktop& desktop, state::AppState& state, FollowerLock& follower) {
    if (!follower) {
        follower.slot() = build_follower(desktop, state, session_roots());
        return *follower->scan;
    }
    return scan_follower_roots(follower);
}

FollowerLock lock_built_follower(shell::Desktop& desktop, state::AppState& state) {
    FollowerLock follower(*state.follower);
    if (!follower) follower.slot() = build_follower(desktop, state, session_roots());
    return follower;
}

}  // namespace kavo::sessions
