// The live follower: growth of followed and other files, attaching on a new
// prompt, the growth limit, scans of both agents' folders and the folders
// named by the environment.
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include <sys/stat.h>

#include "sessions/freed_memory.h"
#include "sessions/record_files.h"
#include "sessions/session_summaries.h"
#include "sessions/update_delivery.h"
#include "support/log_capture.h"
#include "record_folders.h"

namespace kavo::sessions::testing {
namespace {

using namespace std::chrono_literals;

// Tests call read_growth themselves with the follower's lock held, so each step is decided by the
// test and not by a watcher's timing; the tests that need the watcher use follower() and wait for
// what is emitted.
class Follow : public RecordFolders {
protected:
    // Opens `path` whole as open_session does.
    SessionUpdate attach(FollowerLock& f, const fs::path& path, Agent agent = Agent::claude_code) {
        // The session is read from its start and handed over to start_following, so growth read
        // afterwards holds just what was appended since.
        auto whole = read_whole_session(f->roots, agent, path);
        EXPECT_TRUE(whole);
        return start_following(f, path, std::move(*whole), FollowReason::opened);
    }
};

// Keeps the order of the entries, so a comparison checks order as well as content. In these tests
// the prompt u2 gives the key "u2" and the reply a2 gives "a2:0".
std::vector<std::string> keys_of(const SessionUpdate& update) {
    std::vector<std::string> keys;
    for (const Entry& entry : update.entries) keys.push_back(entry.key);
    return keys;
}

TEST_F(Follow, GrowthAcrossASplitLineIsReadOnceTheLineIsWhole) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, file);

    const std::string reply = claude_reply("a1", "I will look at the cart");
    // The file ends with a whole line here, so this size is also where the next line starts.
    const std::size_t before = fs::file_size(file);
    // Forty bytes without a line feed: the file has grown, but there is no line to give out. The
    // mark must stay at the line's start, or its first forty bytes would be missing from the next
    // read.
    append(file, reply.substr(0, 40));
    EXPECT_FALSE(read_growth(f, file));
    EXPECT_EQ(f->offsets.at(file), (ReadMark{before, true}));

    // The rest brings the line feed. Reading resumes at `before`, so the reply is parsed from its
    // first byte and appears once.
    append(file, reply.substr(40));
    auto update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_EQ(keys_of(*update), std::vector<std::string>{"a1:0"});
    EXPECT_EQ(update->reason, FollowReason::reply);
    // Not whole: the update carries the new entries alone, without the prompt u1 that was read on
    // attaching.
    EXPECT_FALSE(update->whole);
    EXPECT_EQ(f->offsets.at(file).offset, fs::file_size(file));
}

TEST_F(Follow, AFollowerBuiltWhileALineIsHalfWrittenStartsAfterTheLastCompleteLine) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    const std::string reply = claude_reply("a1", "I will look at the cart");
    append(file, reply.substr(0, 30));
    // Built while 30 bytes of a1 stand at the end of the file. Starting at the file's size would
    // cut that line in two and lose a1.
    quiet_follower();
    FollowerLock f = locked();
    // Set by hand and not through attach, so that the offset tested is the one the Follower took
    // when it was built.
    f->followed = FollowedSession{file, "s1", "t", std::nullopt, Agent::claude_code, {}, {}, {}};

    // One append ends the half line and adds another; both replies come out of a single read, in
    // file order.
    append(file, reply.substr(30) + claude_reply("a2", "Done"));
    auto update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_EQ(keys_of(*update), (std::vector<std::string>{"a1:0", "a2:0"}));
}

TEST_F(Follow, ANewPromptInAnotherFileAttachesTheWindow) {
    fs::path followed = claude_file("s1");
    append(followed, claude_prompt("u1", "First session"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, followed);

    // Created after the Follower was built: read from its start.
    fs::path other = claude_file("s2", "-work-other");
    append(other, claude_prompt("u2", "Now something else") + claude_reply("a2", "Sure"));
    // The file read is not the followed one, but it holds a prompt, so the window moves to it. The
    // update is therefore whole and has the prompt as well as the reply.
    auto update = read_growth(f, other);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->reason, FollowReason::prompt);
    EXPECT_TRUE(update->whole);
    EXPECT_EQ(update->session.id, "s2");
    EXPECT_EQ(keys_of(*update), (std::vector<std::string>{"u2", "a2:0"}));
    ASSERT_TRUE(f->followed);
    EXPECT_EQ(f->followed->path, other);
}

TEST_F(Follow, AProgrammaticSessionDoesNotAttachButItsOffsetAdvances) {
    fs::path followed = claude_file("s1");
    append(followed, claude_prompt("u1", "First session"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, followed);

    fs::path sdk = claude_file("s2");
    // The entrypoint marks the session as run by a program, so its prompt does not count as one
    // typed by a person and the window stays where it is.
    append(sdk, claude_prompt("u2", "Run the nightly job", R"(,"entrypoint":"sdk-ts")"));
    EXPECT_FALSE(read_growth(f, sdk));
    // The offset moves on although nothing was sent; otherwise the same lines would be read again
    // at the next change.
    EXPECT_EQ(f->offsets.at(sdk).offset, fs::file_size(sdk));
    EXPECT_EQ(f->followed->path, followed);

    // Lines without a prompt of the person do not attach either.
    fs::path quiet = claude_file("s3");
    append(quiet, claude_reply("a3", "Working on it"));
    EXPECT_FALSE(read_growth(f, quiet));
    EXPECT_EQ(f->followed->path, followed);
}

// A pasted picture makes a line of many megabytes: written at once with the
// replies around it, all of it is read, in pieces; only a line longer than a
// whole read takes is left out, as the whole read leaves it out.
TEST_F(Follow, GrowthOfAnySizeIsReadAndOnlyALineOverTheLimitIsLeftOut) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, file);

    // The 20 MiB line in the middle gives no entry but must not stop the read: a2 behind it
    // arrives in the same update, and the mark ends at the file's size.
    append(file, claude_reply("a1", "Here is the picture") + filler_line(20u << 20) + claude_reply("a2", "And the fix"));
    auto update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_EQ(keys_of(*update), (std::vector<std::string>{"a1:0", "a2:0"}));
    EXPECT_EQ(f->offsets.at(file), (ReadMark{fs::file_size(file), true}));

    // The log may hold earlier messages, so the search below starts at the length it has now.
    const auto logged = test::log_text().size();
    // One byte over the limit is enough for the line to be left out. The replies on both sides
    // still arrive and the mark passes the long line, so it is not met again.
    append(file, claude_reply("a3", "Before the long line") + filler_line(WHOLE_READ_LINE_LIMIT + 1) +
                     claude_reply("a4", "After it"));
    update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_EQ(keys_of(*update), (std::vector<std::string>{"a3:0", "a4:0"}));
    EXPECT_EQ(f->offsets.at(file), (ReadMark{fs::file_size(file), true}));
    EXPECT_NE(test::log_text().find(fmt::format("has a line of {} bytes, longer than is read; left out",
                                                WHOLE_READ_LINE_LIMIT + 1),
                                    logged),
              std::string::npos);

    // A last line still being written waits for its line feed.
    const std::string half = claude_reply("a5", "Written in two goes");
    // The 17 MiB line is complete but gives no entry, and a5 is cut after 30 bytes, so there is
    // nothing to send yet.
    append(file, filler_line(17u << 20) + half.substr(0, 30));
    update = read_growth(f, file);
    EXPECT_FALSE(update);
    append(file, half.substr(30));
    update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_EQ(keys_of(*update), std::vector<std::string>{"a5:0"});
}

TEST_F(Follow, ANewSessionFileThatAppearsWithALongReplyIsFollowed) {
    fs::path followed = claude_file("s1");
    append(followed, claude_prompt("u1", "First session"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, followed);

    fs::path other = claude_file("s2", "-work-other");
    // The file is new to the follower and its first reply alone is 50 MiB; its size must not keep
    // the prompt before it from being seen and followed.
    append(other, claude_prompt("u2", "Describe the whole code base") +
                      claude_reply("a2", std::string(50u << 20, 'w')));
    auto update = read_growth(f, other);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->reason, FollowReason::prompt);
    EXPECT_TRUE(update->whole);
    EXPECT_EQ(keys_of(*update), (std::vector<std::string>{"u2", "a2:0"}));
    ASSERT_TRUE(f->followed);
    EXPECT_EQ(f->followed->path, other);
}

TEST_F(Follow, AFileThatShrinksIsNotReadAndItsOffsetBecomesItsSize) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart") + claude_reply("a1", "On it"));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, file);
    // Cut to 10 bytes, in the middle of the first line. The old offset now lies past the end, so
    // the mark is set to the new size, and what is left is not read again.
    fs::resize_file(file, 10);
    EXPECT_FALSE(read_growth(f, file));
    EXPECT_EQ(f->offsets.at(file).offset, 10u);
}

TEST_F(Follow, TheFollowedFileChangingOnlyItsStandingSendsAnUpdateWithoutEntries) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    FollowerLock f = locked();
    SessionUpdate first = attach(f, file);
    // A prompt without an end of turn after it leaves the session working.
    EXPECT_TRUE(first.standing.working);

    // This line gives no entry but ends the turn. The window has to hear of that, so an update is
    // sent for the change of standing alone.
    append(file, R"({"type":"system","subtype":"stop_hook_summary","uuid":"x1"})" "\n");
    auto update = read_growth(f, file);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->entries.empty());
    EXPECT_FALSE(update->standing.working);
    EXPECT_EQ(update->reason, FollowReason::reply);

    // A second such line changes neither entries nor standing, so no update is sent, even though
    // the file has grown.
    append(file, R"({"type":"system","subtype":"stop_hook_summary","uuid":"x2"})" "\n");
    EXPECT_FALSE(read_growth(f, file));
}

TEST_F(Follow, CodexFilesAreFoundDownToThreeFoldersDeep) {
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    append(codex_file(id), codex_meta(id) + codex_prompt("Fix the build"));
    // One folder down is within the depth and is found; the next file, four folders down, is not.
    // notes.jsonl lies at an allowed depth but is left out all the same, as it is not named like a
    // rollout file.
    append(codex_file("0199a0b1-1111-7222-8333-000000000001", "2025"), codex_meta("x"));
    append(codex_file("0199a0b1-1111-7222-8333-000000000002", "2025/09/01/deeper"), codex_meta("y"));
    append(fs::canonical(codex_sessions()) / "2025" / "notes.jsonl", codex_meta("z"));

    std::vector<SessionFile> files = scan_roots(session_roots());
    std::vector<std::string> found;
    for (const SessionFile& file : files) found.push_back(file.path.filename().string());
    // Sorted so that the test does not depend on the order in which the folders are listed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"rollout-2025-09-01T10-00-00-0199a0b1-1111-7222-8333-000000000001.jsonl",
                                               "rollout-2025-09-01T10-00-00-" + id + ".jsonl"}));

    // The file is found by the id at the end of its name; the time stamp before the id is not part
    // of what is asked for.
    auto file = find_session_file(files, Agent::codex, id);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, codex_file(id));
    EXPECT_FALSE(find_session_file(files, Agent::codex, "666"));  // shorter than 8 bytes
}

TEST_F(Follow, TheRecordsFoldersComeFromClaudeConfigDirAndCodexHome) {
    std::vector<SessionRoot> roots = session_roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].path, fs::canonical(projects()));
    EXPECT_EQ(roots[0].agent, Agent::claude_code);
    EXPECT_EQ(roots[1].path, fs::canonical(codex_sessions()));
    EXPECT_EQ(roots[1].agent, Agent::codex);

    // Empty values count as unset: the folders in the home folder.
    ::setenv("CLAUDE_CONFIG_DIR", "", 1);
    ::setenv("CODEX_HOME", "", 1);
    // The environment is read at each call, so the new values count without building anything
    // anew.
    roots = session_roots();
    ASSERT_EQ(roots.size(), 2u);
    const fs::path home = std::getenv("HOME");
    // weakly_canonical, because the folders in the home folder need not exist; plain canonical
    // would throw for a missing path.
    EXPECT_EQ(roots[0].path.lexically_normal(), fs::weakly_canonical(home / ".claude" / "projects"));
    EXPECT_EQ(roots[1].path.lexically_normal(), fs::weakly_canonical(home / ".codex" / "sessions"));

    // A folder that does not exist stays as it was built.
    ::setenv("CODEX_HOME", (dir.path() / "nowhere").c_str(), 1);
    EXPECT_EQ(session_roots()[1].path, dir.path() / "nowhere" / "sessions");
}

TEST_F(Follow, OffsetsAndSummariesOfFilesThatAreGoneAreDroppedAtTheNextScan) {
    fs::path kept = claude_file("s1"), gone = claude_file("s2");
    append(kept, claude_prompt("u1", "Kept"));
    append(gone, claude_prompt("u2", "Gone"));
    quiet_follower();
    FollowerLock f = locked();
    // The offsets were filled when the Follower was built, but the summaries are not, so they are
    // made here; without them the check that a summary is dropped would prove nothing.
    for (const fs::path& path : {kept, gone}) summarize_session_file(f->summaries, path, fs::file_size(path), Agent::claude_code);
    ASSERT_EQ(f->offsets.size(), 2u);

    fs::remove(gone);
    // The scan finds s1 alone and drops what is kept under s2 in both maps, so they do not grow
    // with files long removed.
    scan_follower_roots(f);
    EXPECT_EQ(f->offsets.count(gone), 0u);
    EXPECT_EQ(f->summaries.count(gone), 0u);
    EXPECT_EQ(f->offsets.count(kept), 1u);
    EXPECT_EQ(f->summaries.count(kept), 1u);
}

TEST_F(Follow, APassReadsTheGrownFilesOldestFirstAndTheNewerStaysFollowed) {
    fs::path older = claude_file("s1"), newer = claude_file("s2");
    append(older, claude_prompt("u0", "Existing"));
    append(newer, claude_prompt("v0", "Existing"));
    quiet_follower();
    FollowerLock f = locked();

    // The newer file is written first on purpose: if the order of writing counted, s2 would come
    // first and the window would end on s1.
    append(newer, claude_prompt("v1", "Second prompt"));
    append(older, claude_prompt("u1", "First prompt"));
    // Modification times decide the order, not the writes.
    auto now = fs::file_time_type::clock::now();
    // Ten seconds apart, so that the order does not hang on the precision of the file system's
    // times.
    fs::last_write_time(older, now - 10s);
    fs::last_write_time(newer, now);

    // Both prompts attach the window, one after the other, so the file read last stays followed.
    // Reading oldest first is what makes that the session used most recently.
    std::vector<SessionUpdate> updates = look_over_records(f);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].session.id, "s1");
    EXPECT_EQ(updates[1].session.id, "s2");
    EXPECT_EQ(f->followed->path, newer);
    // The first pass moved both offsets to the end, so a second one finds no growth and sends
    // nothing twice.
    EXPECT_TRUE(look_over_records(f).empty());
}

TEST_F(Follow, TheWatcherSendsTheFollowedSessionsGrowthToTheWindow) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    // follower() and not quiet_follower(): nothing below calls read_growth, so the update has to
    // come from the watcher's own thread.
    follower();
    {
        // The lock is held for this block alone. The watcher's thread needs it to read the growth,
        // so keeping it through the wait below would keep the update from being sent.
        FollowerLock f = locked();
        attach(f, file);
    }
    append(file, claude_reply("a1", "I will look at the cart"));
    // The update comes from another thread, so the test polls until something is emitted. The
    // deadline makes a missing update fail the checks below instead of hanging the test.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    auto events = emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "session-update");
    EXPECT_EQ(events[0].payload["reason"], "reply");
    EXPECT_EQ(events[0].payload["entries"][0]["key"], "a1:0");
}

TEST_F(Follow, TheWatcherFindsFilesInFoldersMadeAfterItStarted) {
    // Started before the folders exist. inotify does not watch folders below a watched one by
    // itself, and a file can be written before its new folder is watched, so new folders also have
    // to be searched for files already in them.
    follower();
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    // Three new folder levels at once, then a session with a prompt.
    append(codex_file(id, "2026/01/02"), codex_meta(id) + codex_prompt("Fix the build please"));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    auto events = emitted();
    ASSERT_FALSE(events.empty());
    // The session was not followed before, so it reaches the window because of its prompt, as an
    // attachment and not as growth.
    EXPECT_EQ(events[0].payload["reason"], "prompt");
    EXPECT_EQ(events[0].payload["session"]["id"], id);
}

// An agent not run yet: its records folder (and maybe the agent's own folder)
// comes after the Follower was built. It is followed live from when it
// appears, with no pass to look it over, and the log says it was not there.
TEST_F(Follow, ARecordsFolderMadeLaterIsFollowedLiveFromWhenItAppears) {
    // `removed` is taken away before the follower is built, and `file` is then written below it.
    // In the first case it is the parent of the records folder, in the second the records folder
    // itself.
    struct Case {
        const char* name;
        fs::path removed;
        fs::path file;
        std::string prompt;
        std::string reply;
    };
    const std::string claude_id = "3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8";
    const std::string codex_id = "0199c1d2-3333-7444-8555-966667777888";
    const std::vector<Case> cases = {
        {"the agent's whole folder", claude_home(), projects() / "-work-shop" / (claude_id + ".jsonl"),
         claude_prompt("u1", "Please fix the cart"), claude_reply("a1", "I will look at the cart")},
        {"the records folder in the agent's folder", codex_sessions(),
         codex_sessions() / "2026/01/02" / ("rollout-2026-01-02T10-00-00-" + codex_id + ".jsonl"),
         codex_meta(codex_id) + codex_prompt("Fix the build please"),
         R"({"timestamp":"2025-09-01T10:00:02.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"On it"}]}})"
         "\n"},
    };
    (void)test::log_text();  // the log is written from its first reading on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The follower from the setup or from the case before is stopped first, so it neither sees
        // the folder vanish nor emits into this case.
        state::stop_following(*state->follower);
        {
            // `emitted` is shared with the watcher's thread and guarded by this mutex. It is
            // emptied so that the counts of 1 and 2 below start anew for each case.
            std::lock_guard lock(desktop.mutex);
            desktop.emitted.clear();
        }
        // Removed before the follower is built: the folder must be missing at that moment for the
        // log to name it as not there yet.
        fs::remove_all(c.removed);
        follower();
        const std::string log = test::log_text();
        // The log names the records folder, which in the first case is not the folder removed, so
        // it is worked out from the file's path: below projects() it is that folder, else the
        // Codex one.
        const fs::path root = c.file.string().find(projects().string()) == 0 ? projects() : codex_sessions();
        EXPECT_NE(log.find(root.string() + " does not exist yet; its records are followed from when it appears"),
                  std::string::npos)
            << log;
        // A folder that is merely missing must not be reported as one the system refuses to watch.
        EXPECT_EQ(log.find("the system will not report changes"), std::string::npos);

        // Returns what has been emitted once `count` is reached or 5 seconds have passed. It can
        // return fewer, so callers check the size before they index.
        const auto wait_for = [&](std::size_t count) {
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (emitted().size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
            return emitted();
        };
        append(c.file, c.prompt);
        auto events = wait_for(1);
        ASSERT_EQ(events.size(), 1u) << "the session in the new folder reached no window";
        EXPECT_EQ(events[0].payload["reason"], "prompt");
        // Written after the prompt's update has arrived, so the reply comes as growth of its own.
        // Both in one read would give a single update and the second wait would run out.
        append(c.file, c.reply);
        events = wait_for(2);
        ASSERT_EQ(events.size(), 2u) << "the reply reached no window";
        EXPECT_EQ(events[1].payload["reason"], "reply");
        EXPECT_EQ(events[1].payload["whole"], false);
    }
}

TEST_F(Follow, ARecordsFolderTheSystemWillNotWatchIsNamedInTheLog) {
    (void)test::log_text();  // the log is written from its first reading on
    fs::remove_all(projects());
    // A plain file stands where the folder should be: the path exists, so it is not "not there
    // yet", but it cannot be watched as a folder.
    test::write_file(projects(), "not a folder");
    follower();
    const std::string log = test::log_text();
    EXPECT_NE(log.find("the system will not report changes in " + projects().string() + "; its records are looked over every 5 seconds"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(projects().string() + " does not exist yet"), std::string::npos);
}

TEST_F(Follow, AfterTheWatchersQueueOverflowedEveryFileIsLookedOver) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    // Overflowing the queue takes more files than the limit, so the test is skipped where the
    // limit cannot be read or is above 100000.
    if (!(limit_file >> limit) || limit > 100000) GTEST_SKIP() << "the kernel queues too many events to overflow here";
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    follower();
    {
        // Held through all the writes below: while the watcher's thread waits for this lock it
        // takes no events out of the kernel's queue, which is what lets the queue fill.
        FollowerLock f = locked();
        attach(f, file);
        // The watcher's thread waits for the lock on a first change...
        append(file.parent_path() / "first.txt", "x");
        // Gives the thread time to take the first change and come to a stop at the lock; nothing
        // tells the test when it has.
        std::this_thread::sleep_for(200ms);
        // ...while more changes than the kernel keeps pile up; the append
        // to the followed file comes after the overflow and is lost.
        for (long i = 0; i <= limit; ++i) {
            // The loop runs from 0 up to and including the limit, so a limit of 100 makes 101
            // files. Each creation queues at least one event, which is more than the queue holds.
            std::ofstream(file.parent_path() / fmt::format("n{}.txt", i));
        }
        append(file, claude_reply("a1", "On it"));
    }
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    auto events = emitted();
    // The lost reply arrives by looking over the files after the overflow, and just once; the many
    // n*.txt files give no update.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["entries"][0]["key"], "a1:0");
}

TEST_F(Follow, UpdatesMadeWhileAWholeAnswerIsOnItsWayWaitForIt) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    // Declared outside the block because the hold outlasts the lock: it is taken under the lock
    // and given back after it.
    AnswerHold hold;
    {
        FollowerLock f = locked();
        attach(f, file);
        // Taken under the same lock as the attachment, so no update can slip out between the two
        // and reach the window before the whole answer.
        hold = hold_updates(f);
    }
    append(file, claude_reply("a1", "On it"));
    // The change is reported by hand, in the form the watcher would use, so the moment it falls
    // within the hold is certain.
    on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
    EXPECT_TRUE(emitted().empty());
    // The update was kept, not dropped: releasing the hold sends it, with the reply that was
    // appended in the meantime.
    release_updates(desktop, *state, *state->follower, hold);
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0].payload["entries"][0]["key"], "a1:0");
}

TEST(LogId, FirstEightBytesUnlessShortOrSplitting) {
    EXPECT_EQ(log_id("abcdef"), "abcdef");
    // The first eight bytes end just before the first hyphen.
    EXPECT_EQ(log_id("5b0c2f4e-9d1a-4c7e-8f21-3a6b9e0d7c11"), "5b0c2f4e");
    // é takes the eighth and ninth bytes, so the id is kept whole instead of being cut elsewhere.
    // In the next case é starts at the ninth byte and the cut falls cleanly before it.
    EXPECT_EQ(log_id("abcdefg\xC3\xA9xyz"), "abcdefg\xC3\xA9xyz");  // a cut would split é
    EXPECT_EQ(log_id("abcdefgh\xC3\xA9"), "abcdefgh");
}

TEST_F(Follow, MovingOnFromALargeSessionGivesTheMemoryBackOnAPassAWhileLater) {
    fs::path large = claude_file("s1");
    std::string lines = claude_prompt("u1", "Please read the logs");
    const std::string log(64 * 1024, 'x');
    // Adds replies of 64 KiB until the text reaches LARGE_READ_BYTES, so the session counts as
    // large whatever that constant is set to.
    for (int i = 0; lines.size() < LARGE_READ_BYTES; ++i) lines += claude_reply(fmt::format("a{}", i), log);
    append(large, lines);
    fs::path small = claude_file("s2");
    append(small, claude_prompt("u2", "A small one"));
    fs::path other = claude_file("s3");
    append(other, claude_prompt("u3", "Another small one"));
    quiet_follower();
    FollowerLock f = locked();

    attach(f, large);
    // Attaching to the large session schedules nothing; its memory is in use until the window
    // moves on.
    EXPECT_FALSE(f->give_back_from);
    attach(f, small);
    ASSERT_TRUE(f->give_back_from);
    // Not at once: the move's own freeing is still to come.
    EXPECT_FALSE(give_back_due(f));
    EXPECT_TRUE(f->give_back_from);
    // Moved into the past so the test need not wait for the real delay.
    f->give_back_from = std::chrono::steady_clock::now() - 1s;
    // Answers true once and clears the time, so the memory is given back a single time for each
    // move.
    EXPECT_TRUE(give_back_due(f));
    EXPECT_FALSE(f->give_back_from);
    EXPECT_FALSE(give_back_due(f));

    // From a small session, nothing to give back.
    attach(f, other);
    EXPECT_FALSE(f->give_back_from);
}

}  // namespace
}  // namespace kavo::sessions::testing
