/*
 * Answers the window's commands that list an agent's sessions, open one, follow the most recent
 * one or fetch a picture from one. Listing, opening and following do their work through
 * with_follower, under the follower slot's lock. Opening and following fill a WholeAnswer there:
 * the update is marked, a hold is put on later updates, and then answer_whole, with the lock given
 * up, writes the reply and arranges for the hold's release. The Follower keeps finished listings
 * and opened sessions, which are used again while the scan or the record file is unchanged.
 */
#include "sessions/session_commands.h"

#include <algorithm>

#include "commands/dispatcher.h"
#include "log/log.h"
#include "sessions/bounded_read.h"
#include "sessions/freed_memory.h"
#include "sessions/model_json.h"
#include "sessions/session_naming.h"
#include "sessions/session_pictures.h"
#include "sessions/session_summaries.h"
#include "sessions/translatable.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "sessions/update_delivery.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view LOG_TARGET = "kavo_lib::sessions::follower";

// What every session command does first: nothing without the window or with
// following off; otherwise `work` runs with the Follower, built if need be,
// under the slot's lock, and the record files as they are now.
template <class Work>
bool with_follower(shell::Desktop& desktop, state::AppState& state, Work&& work) {
    // Both tests come before the lock, so a refused command neither waits for it nor builds a
    // Follower. `work` has not run then, and the callers answer with what they started from: an
    // empty list, or null for a session.
    if (!desktop.main_window_exists()) return false;
    if (!state::settings_snapshot(state).follows_sessions) return false;
    FollowerLock follower(*state.follower);
    const std::vector<SessionFile>& files = lock_built_follower(desktop, state, follower);
    work(follower, files);
    return true;
}

// The files (those of `agent` only, when given), newest first; equal times
// keep their scan order.
std::vector<const SessionFile*> newest_first(const std::vector<SessionFile>& files,
                                             std::optional<Agent> agent = std::nullopt) {
    std::vector<const SessionFile*> sorted;
    // The pointers lead into `files`, so the result is good only as long as that vector stays as
    // it is.
    sorted.reserve(files.size());
    for (const SessionFile& file : files)
        if (!agent || file.agent == *agent) sorted.push_back(&file);
    std::stable_sort(sorted.begin(), sorted.end(), [](const SessionFile* a, const SessionFile* b) {
        // Nanoseconds decide only within the same second: 10 s and 900 ns comes before 10 s and 5
        // ns, but after 11 s and 0 ns.
        if (a->modified_seconds != b->modified_seconds) return a->modified_seconds > b->modified_seconds;
        return a->modified_nanos > b->modified_nanos;
    });
    return sorted;
}

// Marks the update and gives it its hold while the lock is still held.
void attach(WholeAnswer& answer, FollowerLock& follower, state::AppState& state, SessionUpdate update) {
    // Marking has to come before the move below, which leaves `update` empty.
    mark_for_window(follower, state, update);
    answer.update = std::move(update);
    answer.hold = hold_updates(follower);
}

// Writes the entries of a session read whole and keeps them, as sent, for
// as long as its record file stays as `stamp` found it; the model itself is
// let go at once.
void keep_answer(WholeAnswer& answer, FollowerLock& follower, const fs::path& path,
                 const std::optional<FileStamp>& stamp, std::string records_title) {
    // Needs an update in the answer and must run after attach, so that the text holds the entries
    // as they were marked for the window.
    answer.entries_json = std::make_shared<const std::string>(serialize_entries(answer.update->entries));
    const std::size_t count = answer.update->entries.size();
    // From here on the entries exist only as text, so the reply must be written together with
    // entries_json. The count was taken above because it would now be zero.
    answer.update->entries = {};
    // Without a stamp there is no way to tell later whether the file has changed, so the answer is
    // sent but not kept.
    if (!stamp) return;
    // Marked for the languages the marks were judged in just now.
    keep_whole_answer(follower, KeptAnswer{path,
                                           *stamp,
                                           std::move(records_title),
                                           count,
                                           follower->marks.ai_language(),
                                           follower->marks.native_language(),
                                           answer.entries_json,
                                           {},
                                           {}});
}

// The answer of open_session and follow_sessions. Updates made after the
// whole read wait until the answer is on its way, so the page never gets a
// later part before the whole it belongs to.
commands::CommandAnswer answer_whole(commands::CommandCall& call, shell::Desktop& desktop, state::AppState& state, WholeAnswer answer) {
    if (answer.hold) {
        // The callback runs after this function has returned, so it holds the slot by shared
        // ownership and the hold by value. The desktop and state are only referred to and must
        // outlive the call.
        std::shared_ptr<state::FollowerSlot> slot = state.follower;
        AnswerHold hold = *answer.hold;
        call.after_answer([&desktop, &state, slot, hold] { release_updates(desktop, state, *slot, hold); });
    }
    // Memory is handed back only after a large read, and after the answer. A session reopened from
    // a kept answer adds nothing to bytes_read, so it does not cause this.
    if (answer.bytes_read >= LARGE_READ_BYTES) call.after_answer(give_back_freed_memory);
    return write_session_update_reply(answer.update, answer.entries_json);
}

}  // namespace

Agent read_agent_arg(const commands::CommandCall& call, std::string_view key) {
    auto agent = read_agent(call.value(key));
    if (!agent) throw commands::ArgumentError(std::string(key), agent.error());
    return *agent;
}

commands::CommandValue write_session_update_reply(const std::optional<SessionUpdate>& update) {
    if (!update) return ordered_json(nullptr);
    return commands::RawJson{serialize_session_update(*update)};
}

commands::CommandValue write_session_update_reply(const std::optional<SessionUpdate>& update,
                                        const std::shared_ptr<const std::string>& entries_json) {
    // Without separate text the entries are still inside the update and are written with it.
    // follow_sessions answers this way, since it does not call keep_answer.
    if (!update || !entries_json) return write_session_update_reply(update);
    // The entries are not copied here: the answer is joined once, where it is sent.
    UpdateAround around = session_update_around(*update);
    // The reply is made of three pieces: the JSON before the entries, the shared entries text and
    // the JSON after it. Sharing lets the same text serve the kept answer too.
    return commands::RawJson{std::move(around.before), entries_json, std::move(around.after)};
}

ordered_json list_sessions(shell::Desktop& desktop, state::AppState& state, Agent agent, std::size_t* scanned) {
    ordered_json listed = ordered_json::array();
    with_follower(desktop, state, [&](FollowerLock& follower, const std::vector<SessionFile>& scan) {
        // Nothing changed since the last listing: the sidebar's refresh every
        // few seconds costs no sort of 100,000 files, and leaves nothing to
        // give back.
        std::optional<FileStamp> names_stamp;
        // Only Codex has an index of names. For another agent, or with no index found, the stamp
        // stays empty; two empty stamps are equal, so the scan version alone then decides whether
        // the listing still holds.
        if (agent == Agent::codex)
            if (auto index = codex_names_file(follower->roots)) names_stamp = file_stamp(*index);
        auto kept = std::find_if(follower->listings.begin(), follower->listings.end(),
                                 [&](const KeptListing& k) { return k.agent == agent; });
        if (kept != follower->listings.end() && kept->scan_version == follower->scan_version &&
            kept->names == names_stamp) {
            listed = kept->listed;
            return;
        }
        // Set only when the list is really built. A kept listing leaves the caller's zero in
        // place, so the command does not go on to give memory back.
        if (scanned) *scanned = scan.size();
        // The index is read after its stamp was taken. If it changes in between, the listing is
        // kept under the older stamp and the next call builds it again.
        std::map<std::string, std::string> names = read_codex_names(follower->roots, agent);
        for (const SessionFile* listed_file : newest_first(scan, agent)) {
            const SessionFile& file = *listed_file;
            // The limit counts sessions listed, not files looked at: automated sessions and files
            // without a summary take no place.
            if (listed.size() >= LIST_LIMIT) break;
            std::optional<FileSummary> summary = summarize_session_file(follower->summaries, file.path, file.size, agent);
            if (!summary || summary->automated) continue;
            Session session = std::move(summary->session);
            // A name from the index takes precedence over the title found in the records.
            if (auto named = names.find(session.id); named != names.end()) session.title = named->second;
            ordered_json item = ordered_json::object();
            item["session"] = session_json(session);
            item["conversationId"] = conversation_id(session);
            item["active"] = modified_millis(file);
            listed.push_back(std::move(item));
        }
        // Each agent has one kept listing, replaced when it is out of date. Inserting may move the
        // others, so the iterator is taken anew from insert.
        if (kept == follower->listings.end()) kept = follower->listings.insert(kept, KeptListing{});
        *kept = KeptListing{agent, follower->scan_version, names_stamp, listed};
    });
    return listed;
}

WholeAnswer open_session(shell::Desktop& desktop, state::AppState& state, Agent agent, const std::string& id) {
    WholeAnswer answer;
    with_follower(desktop, state, [&](FollowerLock& follower, const std::vector<SessionFile>& files) {
        std::optional<SessionFile> file = find_session_file(files, agent, id);
        if (!file) {
            log::warn(LOG_TARGET, "sessions: no record of {} session {}", agent_display_name(agent),
                      log::escape_controls(log_id(id)));
            return;
        }
        // A session opened lately, its file as the last whole read found it.
        const std::optional<FileStamp> stamp = file_stamp(file->path);
        const state::Settings settings = state::settings_snapshot(state);
        std::shared_ptr<const std::string> kept;
        // The languages are passed along because a kept answer's marks were judged for a certain
        // pair of them, which is stored with it.
        if (auto again = follow_again_from_kept(follower, file->path, stamp, FollowReason::opened,
                                                settings.ai_language, settings.native_language, kept)) {
            answer.update = std::move(*again);
            answer.entries_json = std::move(kept);
            // A reused answer needs its hold as well, or an update made after it could reach the
            // page first. attach is not called on this path, so the hold is taken here.
            answer.hold = hold_updates(follower);
            return;
        }
        // The stamp is older than this read. Should the file grow in between, the answer is kept
        // under a stamp that no longer fits, and the next opening reads the file again instead of
        // reusing it.
        std::optional<WholeRead> whole = read_whole_session(follower->roots, agent, file->path);
        if (!whole) return;
        answer.bytes_read = whole->offset;
        // Copied out first, because the whole read is moved into start_following on the next line
        // while keep_answer still needs the title.
        std::string records_title = whole->records_title;
        attach(answer, follower, state, start_following(follower, file->path, std::move(*whole), FollowReason::opened));
        keep_answer(answer, follower, file->path, stamp, std::move(records_title));
    });
    return answer;
}

WholeAnswer follow_sessions(shell::Desktop& desktop, state::AppState& state) {
    WholeAnswer answer;
    with_follower(desktop, state, [&](FollowerLock& follower, const std::vector<SessionFile>& scan) {
        std::vector<const SessionFile*> files = newest_first(scan);
        // Only the newest files are tried, which bounds how many records one call may read when
        // none of them fits.
        if (files.size() > ATTACH_WINDOW) files.resize(ATTACH_WINDOW);
        for (const SessionFile* newest : files) {
            const SessionFile& file = *newest;
            std::optional<FileSummary> summary =
                summarize_session_file(follower->summaries, file.path, file.size, file.agent);
            // The summary sorts out automated sessions before the costlier whole read. The whole
            // read is then tested again, and a session without entries is passed over too.
            if (!summary || summary->automated) continue;
            std::optional<WholeRead> whole = read_whole_session(follower->roots, file.agent, file.path);
            // Counts sessions that are then passed over as well, since reading them took memory
            // too. The sum decides in answer_whole whether freed memory is given back.
            if (whole) answer.bytes_read += whole->offset;
            if (!whole || whole->automated || whole->entries.empty()) continue;
            attach(answer, follower, state,
                   start_following(follower, file.path, std::move(*whole), FollowReason::attached));
            return;
        }
        // Reached only when no candidate was attached, as success returns from inside the loop.
        // The answer then has no update, and the page gets null.
        log::info(LOG_TARGET, "sessions: no session of a person among the {} most recent records", ATTACH_WINDOW);
    });
    return answer;
}

void register_session_commands(commands::CommandTable& table) {
    using Mode = commands::CommandTable::Mode;
    table.add("list_sessions", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Agent agent = read_agent_arg(call, "agent");
        // Stays zero when the list came from a kept listing or nothing was listed at all, so only
        // a real scan of many files leads to giving memory back.
        std::size_t scanned = 0;
        ordered_json listed = list_sessions(call.desktop(), call.state<state::AppState>(), agent, &scanned);
        if (scanned >= LARGE_SCAN_FILES) call.after_answer(give_back_freed_memory);
        return listed;
    });
    table.add("open_session", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Agent agent = read_agent_arg(call, "agent");
        std::string id = call.text("id");
        shell::Desktop& desktop = call.desktop();
        state::AppState& state = call.state<state::AppState>();
        // open_session has given up the lock by the time it returns, so the reply is put together
        // without it. The hold inside the answer keeps later updates back until then.
        return answer_whole(call, desktop, state, open_session(desktop, state, agent, id));
    });
    table.add("follow_sessions", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        shell::Desktop& desktop = call.desktop();
        state::AppState& state = call.state<state::AppState>();
        return answer_whole(call, desktop, state, follow_sessions(desktop, state));
    });
    table.add("session_picture", Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        Agent agent = read_agent_arg(call, "agent");
        std::string id = call.text("id");
        auto picture = read_picture_argument(call.value("picture"));
        // A picture argument that cannot be read ends the command here, with the argument's name
        // in the error, before session_picture is called.
        if (!picture) throw commands::ArgumentError("picture", picture.error());
        return session_picture(call.desktop(), call.state<state::AppState>(), agent, id, *picture);
    });
}

}  // namespace kavo::sessions
