// The session commands through the dispatcher: argument texts, the empty
// answers, listing, opening and attaching, and the order of a whole answer
// and the updates made meanwhile.
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "sessions/session_commands.h"
#include "record_folders.h"

namespace kavo::sessions::testing {
namespace {

using namespace std::chrono_literals;

// Runs the session commands as the page would call them, through the runner's command table,
// against record files the tests write. Follower, settings and desktop are shared between the
// calls of one test, so what an earlier call left behind counts in the next.
class SessionCommands : public RecordFolders {
protected:
    void SetUp() override {
        RecordFolders::SetUp();
        register_session_commands(runner.table);
        // Handed over by address: a test that later changes `desktop.window_exists` changes what
        // the commands see.
        runner.desktop = &desktop;
    }
    // The resolved answer as JSON; fails the test on a rejection.
    ordered_json answer(const std::string& name, ordered_json args = ordered_json::object()) {
        auto reply = runner.call(name, std::move(args));
        // A command must answer exactly once, whether it resolves or rejects.
        EXPECT_EQ(reply->answers, 1);
        if (!reply->resolved) {
            // The failure is recorded here because the null returned below looks the same as a
            // command that resolved with JSON null, which several tests expect.
            ADD_FAILURE() << name << " rejected: " << (reply->rejected ? reply->rejected->dump() : "nothing");
            return nullptr;
        }
        return ordered_json::parse(*reply->resolved);
    }
    // Gives an empty text when the command resolved or rejected with something other than a
    // string, so comparing with an expected message fails in both cases.
    std::string rejection(const std::string& name, ordered_json args) {
        auto reply = runner.call(name, std::move(args));
        return reply->rejected && reply->rejected->is_string() ? reply->rejected->get<std::string>() : "";
    }
    // Sets the modification time to `back` before now. Listings are ordered by that time, so a
    // larger value means an older session: 300s sorts after 200s.
    void age(const fs::path& path, std::chrono::seconds back) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - back);
    }

    test::CommandRunner runner{state};
};

TEST_F(SessionCommands, ArgumentTexts) {
    struct Case {
        const char* command;
        const char* args;
        std::string text;
    };
    // The texts are compared to the letter. Where two arguments could be wrong, `agent` is looked
    // at before `id`: with a good agent and no id, the message names `id`. A picture may also be
    // an array of its three fields in order, which is why one element and four elements get
    // messages about length, not about type.
    const Case cases[] = {
        {"list_sessions", "{}", "invalid args `agent` for command `list_sessions`: command list_sessions missing required key agent"},
        {"list_sessions", R"({"agent":"Codex"})",
         "invalid args `agent` for command `list_sessions`: unknown variant `Codex`, expected `claude-code` or `codex`"},
        {"list_sessions", R"({"agent":""})",
         "invalid args `agent` for command `list_sessions`: unknown variant ``, expected `claude-code` or `codex`"},
        {"list_sessions", R"({"agent":{"codex":1}})",
         "invalid args `agent` for command `list_sessions`: invalid type: integer `1`, expected unit"},
        {"list_sessions", R"({"agent":{}})",
         "invalid args `agent` for command `list_sessions`: invalid value: map, expected map with a single key"},
        {"list_sessions", R"({"agent":{"codex":null,"claude-code":null}})",
         "invalid args `agent` for command `list_sessions`: invalid value: map, expected map with a single key"},
        {"list_sessions", R"({"agent":null})",
         "invalid args `agent` for command `list_sessions`: invalid type: null, expected string or map"},
        {"list_sessions", R"({"agent":["codex"]})",
         "invalid args `agent` for command `list_sessions`: invalid type: sequence, expected string or map"},
        {"open_session", R"({"agent":"codex"})",
         "invalid args `id` for command `open_session`: command open_session missing required key id"},
        {"open_session", R"({"agent":true,"id":"x"})",
         "invalid args `agent` for command `open_session`: invalid type: boolean `true`, expected string or map"},
        {"open_session", R"({"agent":"codex","id":5})",
         "invalid args `id` for command `open_session`: invalid type: integer `5`, expected a string"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":"p"})",
         "invalid args `picture` for command `session_picture`: invalid type: string \"p\", expected struct Picture"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":[1]})",
         "invalid args `picture` for command `session_picture`: invalid length 1, expected struct Picture with 3 elements"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":[1,2,3,4]})",
         "invalid args `picture` for command `session_picture`: invalid length 4, expected fewer elements in array"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":{"block":1}})",
         "invalid args `picture` for command `session_picture`: missing field `at`"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":{"at":-1,"block":1}})",
         "invalid args `picture` for command `session_picture`: invalid value: integer `-1`, expected u64"},
        {"session_picture", R"({"agent":"codex","id":"x","picture":{"at":1,"block":1,"file":"a"}})",
         "invalid args `picture` for command `session_picture`: invalid type: string \"a\", expected u64"},
        {"session_picture", R"({"agent":"codex","id":"x"})",
         "invalid args `picture` for command `session_picture`: command session_picture missing required key picture"},
    };
    // Arguments are refused even without a window.
    desktop.window_exists = false;
    for (const Case& c : cases) EXPECT_EQ(rejection(c.command, ordered_json::parse(c.args)), c.text) << c.args;
}

TEST_F(SessionCommands, AnAgentNamedByAnObjectWithANullMemberIsRead) {
    // The agent may be written as an object whose one key is the name. Its value must be null; the
    // table above has `{"codex":1}` refused for that reason.
    EXPECT_EQ(answer("list_sessions", {{"agent", {{"codex", nullptr}}}}), ordered_json::array());
}

TEST_F(SessionCommands, WithoutTheWindowOrWithFollowingOffTheAnswersAreEmptyAndNoFollowerIsBuilt) {
    append(claude_file("s1"), claude_prompt("u1", "Hello there"));
    // Each round takes away one condition and keeps the other: first no window with following on,
    // then a window with following off. Either alone must be enough to give the empty answers.
    for (bool window : {false, true}) {
        desktop.window_exists = window;
        state->settings.lock()->follows_sessions = window ? false : true;
        EXPECT_EQ(answer("list_sessions", {{"agent", "claude-code"}}), ordered_json::array());
        EXPECT_EQ(answer("open_session", {{"agent", "claude-code"}, {"id", "s1"}}), nullptr);
        EXPECT_EQ(answer("follow_sessions"), nullptr);
        // The pointer under the lock is still null, so none of the three commands built a Follower
        // on its way to the empty answer.
        EXPECT_EQ(*state->follower->lock(), nullptr);
    }
}

TEST_F(SessionCommands, ListSessionsGivesTheTwoHundredNewestSessionsOfAPerson) {
    for (int i = 0; i < 250; ++i) {
        fs::path file = claude_file(fmt::format("p{:03}", i));
        append(file, claude_prompt(fmt::format("u{}", i), fmt::format("Prompt number {}", i)));
        // p000 is 1000 seconds old and p249 is 751, so higher numbers are newer. The newest 200 of
        // the 250 are p249 down to p050, which are the two ends checked below.
        age(file, std::chrono::seconds(1000 - i));
    }
    // These keep their fresh modification times and so are newer than all the prompts above. If
    // automated sessions were dropped after the cut to 200 instead of before it, they would take
    // 30 places and the answer would hold 170.
    for (int i = 0; i < 30; ++i) {
        fs::path file = claude_file(fmt::format("sdk{:02}", i));
        append(file, claude_prompt("s", "Nightly run", R"(,"entrypoint":"sdk-py")"));
    }
    ordered_json listed = answer("list_sessions", {{"agent", "claude-code"}});
    ASSERT_EQ(listed.size(), 200u);
    EXPECT_EQ(listed[0]["session"]["id"], "p249");
    EXPECT_EQ(listed[0]["session"]["title"], "Prompt number 249");
    EXPECT_EQ(listed[0]["conversationId"], "claude-code-p249");
    EXPECT_EQ(listed[199]["session"]["id"], "p050");
    // `active` is the file's modification time in milliseconds since the Unix epoch. The file
    // clock may count from another epoch, hence the conversion to system time.
    EXPECT_EQ(listed[0]["active"].get<std::uint64_t>(),
              std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::file_clock::to_sys(fs::last_write_time(claude_file("p249"))).time_since_epoch())
                  .count());
    // `ordered_json` keeps members in the order they were written, so this checks the order of the
    // keys as well as their names.
    std::vector<std::string> keys;
    for (auto& [key, value] : listed[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"session", "conversationId", "active"}));
}

TEST_F(SessionCommands, AListingDoesNotReadUnchangedFilesAgain) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Original words"));
    EXPECT_EQ(answer("list_sessions", {{"agent", "claude-code"}})[0]["session"]["title"], "Original words");
    // Same size, other words: a file that was not read again keeps its title.
    const auto stamp = fs::last_write_time(file);
    // The file is made anew, not edited, and then given the old time. "Original words" and
    // "Replaced words" are both 14 characters long, so size and time match the first file.
    fs::remove(file);
    append(file, claude_prompt("u1", "Replaced words"));
    fs::last_write_time(file, stamp);
    EXPECT_EQ(answer("list_sessions", {{"agent", "claude-code"}})[0]["session"]["title"], "Original words");
    // The appended reply changes the size, which makes the file worth reading again, and the title
    // then comes from the replaced prompt.
    append(file, claude_reply("a1", "More"));
    EXPECT_EQ(answer("list_sessions", {{"agent", "claude-code"}})[0]["session"]["title"], "Replaced words");
}

TEST_F(SessionCommands, WhileTheWatcherSeesEveryChangeTheListingKeepsUpWithFilesMadeRemovedAndTouched) {
    append(claude_file("old"), claude_prompt("u1", "Older prompt"));
    age(claude_file("old"), 300s);
    append(claude_file("mid"), claude_prompt("u2", "Middle prompt"));
    age(claude_file("mid"), 200s);
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& item : answer("list_sessions", {{"agent", "claude-code"}})) out.push_back(item["session"]["id"]);
        return out;
    };
    // This first listing gives the later ones something to keep up to date; the cases below test
    // those updates.
    EXPECT_EQ(ids(), (std::vector<std::string>{"mid", "old"}));
    {
        FollowerLock f = locked();
        // Checked so that the cases below run in the mode they are meant for. If the watcher could
        // not report everything, listings might look through the folders afresh and pass without
        // using its reports. The block ends the lock before the next command needs the Follower.
        ASSERT_TRUE(f->watcher && f->watcher->reports_all(f->roots[0].path));
    }
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> listed;
    };
    // The cases build on one another: each starts from the files the one before left. After the
    // first, the ages are new 100s, mid 200s and old 300s; touching "old" to 10s then puts it
    // ahead of "new". Renaming a folder leaves the modification times of its files alone, so the
    // order survives the move.
    Case cases[] = {
        {"a session made in a known project",
         [&] {
             append(claude_file("new"), claude_prompt("u3", "Newer prompt"));
             age(claude_file("new"), 100s);
         },
         {"new", "mid", "old"}},
        {"a session removed", [&] { fs::remove(claude_file("mid")); }, {"new", "old"}},
        {"a session touched", [&] { age(claude_file("old"), 10s); }, {"old", "new"}},
        {"a session in a new project",
         [&] {
             append(claude_file("far", "-work-far"), claude_prompt("u4", "Far prompt"));
             age(claude_file("far", "-work-far"), 5s);
         },
         {"far", "old", "new"}},
        {"a project removed", [&] { fs::remove_all(projects() / "-work-far"); }, {"old", "new"}},
        {"a project renamed", [&] { fs::rename(projects() / "-work-shop", projects() / "-work-moved"); }, {"old", "new"}},
        {"a session made in the renamed project",
         [&] {
             // Writing into the project under its new name shows that changes are still noticed
             // there after the rename, not just that the move itself was seen.
             append(claude_file("late", "-work-moved"), claude_prompt("u5", "Late prompt"));
             age(claude_file("late", "-work-moved"), 1s);
         },
         {"late", "old", "new"}},
        {"a session removed from the renamed project", [&] { fs::remove(claude_file("new", "-work-moved")); },
         {"late", "old"}},
    };
    for (Case& c : cases) {
        c.change();
        EXPECT_EQ(ids(), c.listed) << c.what;
    }
}

TEST_F(SessionCommands, AListingWithNothingChangedBelowTheRootsListsNoFolderAgain) {
    append(claude_file("s1"), claude_prompt("u1", "First prompt"));
    const fs::path outside = dir.path() / "outside.jsonl";
    // Both names lead to the same file, so a time set through one is the time read through the
    // other. That lets the test change what a fresh look would find without a change in the
    // watched folder.
    fs::create_hard_link(claude_file("s1"), outside);
    auto active = [&](const std::string& id) {
        for (const auto& item : answer("list_sessions", {{"agent", "claude-code"}}))
            if (item["session"]["id"] == id) return item["active"].get<std::uint64_t>();
        // An id that is not in the listing gives 0.
        return std::uint64_t{0};
    };
    const std::uint64_t first = active("s1");
    // A new time given through a name outside the roots: nothing below them
    // reports it, and the kept listing stands.
    fs::last_write_time(outside, fs::file_time_type::clock::now() - 5000s);
    EXPECT_EQ(active("s1"), first);
    // Nor does a folder made inside a project, which no listing goes into.
    fs::create_directories(claude_file("s1").parent_path() / "s1" / "subagents");
    EXPECT_EQ(active("s1"), first);
    // A change in its folder that the system reports lists the folder again.
    append(claude_file("s2"), claude_prompt("u2", "Second prompt"));
    // The new file makes its folder be listed again, and this look finds the time set through the
    // outside name: 5000 seconds, or 5000000 ms, below `first`.
    EXPECT_LT(active("s1"), first);
}

// Changes made through a name outside the roots are never reported: what a
// listing shows of such a change tells whether it looked again.
class Unreported {
public:
    // Both paths must be on one file system, and `outside` must not exist yet, as a hard link
    // cannot be made otherwise. `outside` has to lie beyond the watched roots, or `touch` would be
    // reported.
    Unreported(const fs::path& file, const fs::path& outside) : outside_(outside) {
        fs::create_hard_link(file, outside);
    }
    void touch(std::chrono::seconds back) {
        fs::last_write_time(outside_, fs::file_time_type::clock::now() - back);
    }

private:
    fs::path outside_;
};

TEST_F(SessionCommands, WithoutCodexsFolderAListingWithNothingChangedListsNoFolderAgain) {
    // With one root missing, the watcher cannot cover both. The listing of the root that does
    // exist must still be kept, which the first touch below checks.
    fs::remove_all(codex_sessions());
    append(claude_file("s1"), claude_prompt("u1", "First prompt"));
    Unreported s1(claude_file("s1"), dir.path() / "outside.jsonl");
    auto active = [&] { return answer("list_sessions", {{"agent", "claude-code"}})[0]["active"].get<std::uint64_t>(); };
    const std::uint64_t first = active();
    s1.touch(5000s);
    EXPECT_EQ(active(), first);
    EXPECT_EQ(answer("list_sessions", {{"agent", "codex"}}), ordered_json::array());
    // The missing folder is still looked for, and its new session followed
    // live once it appears.
    const std::string id = "0199a0b1-1111-7222-8333-000000000010";
    fs::create_directories(codex_sessions());
    append(codex_file(id), codex_meta(id) + codex_prompt("Later"));
    ordered_json codex = answer("list_sessions", {{"agent", "codex"}});
    ASSERT_EQ(codex.size(), 1u);
    EXPECT_EQ(codex[0]["session"]["id"], id);
    // Takes the lock anew for each look and lets go of it between looks, so that the work that
    // sets `followed` gets its turn.
    const auto followed = [&] {
        FollowerLock f = locked();
        return f->followed && f->followed->id == id;
    };
    // No command here asks for this session to be followed; that happens on its own some time
    // after the folder appears. The loop gives it up to 10 seconds and ends as soon as it is done.
    for (auto until = std::chrono::steady_clock::now() + 10s; !followed() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(followed());
    // The other root's listing is still kept: a change it was not told of is not seen.
    const std::uint64_t kept = active();
    // Compared with a value read just before instead of `first`, so it does not matter whether the
    // folder was looked at again while Codex's root appeared. A new look now would show a time
    // 9000 seconds back.
    s1.touch(9000s);
    EXPECT_EQ(active(), kept);
}

TEST_F(SessionCommands, AFileWrittenInPlaceIsLookedAtAloneNotItsWholeFolder) {
    append(claude_file("s1"), claude_prompt("u1", "First prompt"));
    append(claude_file("s2"), claude_prompt("u2", "Second prompt"));
    age(claude_file("s2"), 100s);
    Unreported s1(claude_file("s1"), dir.path() / "outside.jsonl");
    // Maps each listed id to its time, so that one answer shows both which sessions are there and
    // which were looked at again.
    auto listed = [&] {
        std::map<std::string, std::uint64_t> active;
        for (const auto& item : answer("list_sessions", {{"agent", "claude-code"}}))
            active[item["session"]["id"]] = item["active"];
        return active;
    };
    const auto first = listed();
    s1.touch(5000s);
    // Only this change is reported. If it made the whole folder be listed again, s1 would turn up
    // with the time of 5000 seconds ago; as it is, s2 moves from 100 seconds ago to now and s1
    // stays.
    append(claude_file("s2"), claude_reply("a2", "Grown"));
    const auto second = listed();
    EXPECT_EQ(second.at("s1"), first.at("s1"));
    EXPECT_GT(second.at("s2"), first.at("s2"));
    // Removed, it goes from the listing, its folder still not listed again.
    fs::remove(claude_file("s2"));
    const auto third = listed();
    EXPECT_EQ(third.count("s2"), 0u);
    EXPECT_EQ(third.at("s1"), first.at("s1"));
}

TEST_F(SessionCommands, AListingAnsweredAgainFollowsCodexsNameIndex) {
    const std::string id = "0199a0b1-1111-7222-8333-944445555667";
    append(codex_file(id), codex_meta(id) + codex_prompt("Fix the build"));
    const fs::path index = codex_home() / "session_index.jsonl";
    // Asks for a fresh listing at each call while the session file itself stays untouched, so any
    // new title must come from the index.
    auto title = [&] { return answer("list_sessions", {{"agent", "codex"}})[0]["session"]["title"]; };
    EXPECT_EQ(title(), "Fix the build");
    append(index, R"({"id":")" + id + R"(","thread_name":"Build fix"})" "\n");
    EXPECT_EQ(title(), "Build fix");
    // A second line for the same id overrides the first. When the index is removed, the title
    // falls back to the session's first prompt, so names taken from it must not outlive it.
    append(index, R"({"id":")" + id + R"(","thread_name":"Build fixed"})" "\n");
    EXPECT_EQ(title(), "Build fixed");
    fs::remove(index);
    EXPECT_EQ(title(), "Fix the build");
}

TEST_F(SessionCommands, ARootMadeAfterTheFirstListingIsListed) {
    fs::remove_all(codex_sessions());
    const std::string id = "0199a0b1-1111-7222-8333-000000000009";
    // A missing root is an empty listing, not an error, and that empty result must not be kept
    // once the folder exists.
    EXPECT_EQ(answer("list_sessions", {{"agent", "codex"}}), ordered_json::array());
    fs::create_directories(codex_sessions());
    append(codex_file(id), codex_meta(id) + codex_prompt("Later"));
    ordered_json listed = answer("list_sessions", {{"agent", "codex"}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["session"]["id"], id);
}

TEST_F(SessionCommands, CodexListingsKeepUpWithFoldersAndFilesMoved) {
    const std::string first = "0199a0b1-1111-7222-8333-000000000001", second = "0199a0b1-1111-7222-8333-000000000002",
                      third = "0199a0b1-1111-7222-8333-000000000003";
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& item : answer("list_sessions", {{"agent", "codex"}})) out.push_back(item["session"]["id"]);
        return out;
    };
    // Listed once while empty, so that the sessions below reach an existing listing as changes.
    EXPECT_EQ(ids(), std::vector<std::string>{});
    {
        FollowerLock f = locked();
        // The same precondition as in the test of the other agent's listing, here for the second
        // root, where the Codex records lie.
        ASSERT_TRUE(f->watcher && f->watcher->reports_all(f->roots[1].path));
    }
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> listed;
    };
    // Again each case continues from the last. The ages are 30s for `first`, 20s for `second` and
    // 10s for `third`, so the newest made comes first. Moving files and folders keeps these times,
    // which is why `first` returns behind `third` after it was moved out and back.
    Case cases[] = {
        {"a session",
         [&] {
             append(codex_file(first, "2025/09/01"), codex_meta(first) + codex_prompt("First"));
             age(codex_file(first, "2025/09/01"), 30s);
         },
         {first}},
        {"a month folder moved", [&] { fs::rename(codex_sessions() / "2025/09", codex_sessions() / "2025/10"); }, {first}},
        {"a session in a new day of the moved month",
         [&] {
             // The month folder got this name in the case before. A new day below it has to be
             // noticed under the new path.
             append(codex_file(second, "2025/10/02"), codex_meta(second) + codex_prompt("Second"));
             age(codex_file(second, "2025/10/02"), 20s);
         },
         {second, first}},
        {"a session in a moved day",
         [&] {
             // The day folder 01 was not made under this month but came along when the month was
             // moved, so folders inside a moved one must be followed too.
             append(codex_file(third, "2025/10/01"), codex_meta(third) + codex_prompt("Third"));
             age(codex_file(third, "2025/10/01"), 10s);
         },
         {third, second, first}},
        {"a session removed from the moved month", [&] { fs::remove(codex_file(second, "2025/10/02")); }, {third, first}},
        {"a session moved out of the records",
         [&] { fs::rename(codex_file(first, "2025/10/01"), dir.path() / "away.jsonl"); },
         {third}},
        {"a session moved into another day", [&] { fs::rename(dir.path() / "away.jsonl", codex_file(first, "2025/10/02")); },
         {third, first}},
    };
    for (Case& c : cases) {
        c.change();
        EXPECT_EQ(ids(), c.listed) << c.what;
    }
}

TEST_F(SessionCommands, CodexSessionsAreListedUnderTheNamesOfTheIndex) {
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    append(codex_file(id), codex_meta(id) + codex_prompt("Fix the build"));
    // Both lines are there before the first listing, so this checks that the later name wins
    // within one read of the index, not just when a line is appended afterwards.
    append(codex_home() / "session_index.jsonl",
           R"({"id":")" + id + R"(","thread_name":"Old"})" "\n" R"({"id":")" + id + R"(","thread_name":"Build fix"})" "\n");
    ordered_json listed = answer("list_sessions", {{"agent", "codex"}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["session"]["title"], "Build fix");
    EXPECT_EQ(answer("list_sessions", {{"agent", "claude-code"}}), ordered_json::array());
}

TEST_F(SessionCommands, OpenSessionFollowsTheSessionAlsoWhenAutomated) {
    // An automated session stays out of the listings, but naming its id is enough to open it.
    append(claude_file("s1"), claude_prompt("u1", "Nightly run", R"(,"entrypoint":"sdk-ts")"));
    ordered_json update = answer("open_session", {{"agent", "claude-code"}, {"id", "s1"}});
    EXPECT_EQ(update["reason"], "opened");
    EXPECT_EQ(update["whole"], true);
    EXPECT_EQ(update["entries"][0]["key"], "u1");
    EXPECT_EQ(update["entries"][0]["translate"], true);

    // An id without a record leaves the followed session as it was.
    EXPECT_EQ(answer("open_session", {{"agent", "claude-code"}, {"id", "missing"}}), nullptr);
    // Locked after the last command has answered, since the commands need the same lock.
    FollowerLock f(*state->follower);
    EXPECT_EQ(f->followed->id, "s1");
}

TEST_F(SessionCommands, FollowSessionsAttachesToTheNewestSessionOfAPersonOfEitherAgent) {
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    append(claude_file("old"), claude_prompt("u1", "Older prompt"));
    age(claude_file("old"), 100s);
    append(codex_file(id), codex_meta(id) + codex_prompt("Newer prompt"));
    age(codex_file(id), 50s);
    // Left at its fresh time, this is the newest record of all, and it must be passed over because
    // it is automated. Of the two that remain, the Codex one at 50s is newer than the other at
    // 100s.
    append(claude_file("sdk"), claude_prompt("u2", "Automated", R"(,"entrypoint":"sdk-ts")"));
    ordered_json update = answer("follow_sessions");
    EXPECT_EQ(update["reason"], "attached");
    EXPECT_EQ(update["whole"], true);
    EXPECT_EQ(update["session"]["agent"], "codex");
    EXPECT_EQ(update["session"]["id"], id);
}

TEST_F(SessionCommands, FollowSessionsLooksAtTheEightNewestRecordsOnly) {
    append(claude_file("person"), claude_prompt("u1", "A person wrote this"));
    age(claude_file("person"), 100s);
    // These eight are newer than the person's session, which makes that one the ninth and out of
    // reach, although it would qualify. Removing one of them moves it up to eighth place.
    for (int i = 0; i < 8; ++i) append(claude_file(fmt::format("sdk{}", i)), claude_prompt("s", "Run", R"(,"entrypoint":"sdk-ts")"));
    EXPECT_EQ(answer("follow_sessions"), nullptr);
    fs::remove(claude_file("sdk0"));
    EXPECT_EQ(answer("follow_sessions")["session"]["id"], "person");
}

TEST_F(SessionCommands, FollowSessionsWithoutRecordsAnswersNull) { EXPECT_EQ(answer("follow_sessions"), nullptr); }

// A reply slot that, the moment the answer arrives, has the watcher report a
// line appended meanwhile, and notes how many events had left before.
class InterleavingReply : public test::RecordingReply {
public:
    std::function<void()> on_resolve;
    // The hook runs before the base class stores the answer. Whatever it does therefore happens
    // while the answer text is already made but not yet delivered, the moment in which an update
    // could overtake it.
    void resolve(std::string json_text) override {
        if (on_resolve) on_resolve();
        test::RecordingReply::resolve(std::move(json_text));
    }
};

TEST_F(SessionCommands, UpdatesMadeBeforeTheWholeAnswerLeavesReachThePageAfterIt) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();

    auto slot = std::make_shared<InterleavingReply>();
    // Starts at a number the test cannot accept, so that a hook that never ran is not mistaken for
    // no events.
    std::size_t emitted_before_answer = 99;
    slot->on_resolve = [&] {
        append(file, claude_reply("a1", "On it"));
        // Reports the change directly instead of waiting for the system to do so, which fixes the
        // moment exactly.
        on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
        emitted_before_answer = emitted().size();
    };
    // Built by hand because the reply needs the special slot above; `runner.call` makes its own
    // reply.
    commands::Invocation invocation = test::make_invocation("open_session", {{"agent", "claude-code"}, {"id", "s1"}}, nullptr);
    invocation.reply = std::make_shared<commands::Reply>("open_session", slot);
    StateRegistry states;
    states.manage(state);
    runner.table.dispatch(invocation, &desktop, states);
    ASSERT_TRUE(slot->wait(10s));
    // The answer is handed over first; the held update follows it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(emitted_before_answer, 0u);
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0].payload["entries"][0]["key"], "a1:0");
    // The answer holds u1 alone, as its text was made before the reply was appended. The reply
    // arrives just once, in the update, so nothing is lost or sent twice between the two.
    EXPECT_EQ(ordered_json::parse(*slot->resolved)["entries"].size(), 1u);
}

TEST_F(SessionCommands, AReopenedSessionKeepsItsMarksAndOnlyNewEntriesAreJudged) {
    state->settings.lock()->native_language = "ko";
    quiet_follower();
    fs::path file = claude_file("s1");
    // With Korean as the native language, the two English sentences are marked for translation,
    // while the single letter "x" is not.
    append(file, claude_prompt("u1", "Please fix the cart total") +
                     claude_reply("a1", "I will look at the discount code now") + claude_reply("a2", "x"));
    const ordered_json opened = answer("open_session", {{"agent", "claude-code"}, {"id", "s1"}});
    ASSERT_EQ(opened["entries"].size(), 3u);
    EXPECT_EQ(opened["entries"][0]["translate"], true);
    EXPECT_EQ(opened["entries"][1]["translate"], true);
    EXPECT_EQ(opened["entries"][2]["translate"], false);
    EXPECT_EQ(answer("open_session", {{"agent", "claude-code"}, {"id", "s1"}})["entries"], opened["entries"]);
    // Opening the session a second time added no marks: there are three for three entries. The
    // growth below brings the count to five, so the old entries are not marked anew.
    EXPECT_EQ(locked()->marks.size(), 3u);

    // The first of these is already in the native language and must not be marked for translation;
    // the English one must.
    append(file, claude_reply("a3", "안녕하세요 여러분 반갑습니다") + claude_reply("a4", "The total is right now"));
    on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
    // Held until the second answer's hold is released, after its reply.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(emitted().size(), 1u);
    const ordered_json grown = emitted()[0].payload["entries"];
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(grown[0]["translate"], false);
    EXPECT_EQ(grown[1]["translate"], true);
    EXPECT_EQ(locked()->marks.size(), 5u);
}

// The text of an open_session answer, as the page gets it.
std::string answer_text(test::CommandRunner& runner, const std::string& id) {
    auto reply = runner.call("open_session", {{"agent", "claude-code"}, {"id", id}});
    // Returned unparsed, so that two answers can be compared byte by byte. A rejected call gives
    // an empty text.
    return reply->resolved.value_or("");
}

// Rewrites a record file in place with other bytes of the same length and
// the same modification time: a file that looks unchanged.
void rewrite_unseen(const fs::path& path, const std::string& from, const std::string& to) {
    // A failed ASSERT here leaves just this helper, not the test that called it. Equal lengths are
    // required since another size would give the change away.
    ASSERT_EQ(from.size(), to.size());
    // Taken before the file is written, because writing sets a new time.
    const auto modified = fs::last_write_time(path);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    // The stream is a temporary and closes at the end of this statement. The bytes are thus
    // written out before the next line puts the old time back; a later flush would change it
    // again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(path, modified);
}

TEST_F(SessionCommands, TheFollowedSessionOpenedAgainIsAnsweredFromItsLastWholeAnswerWhileItsFileIsUnchanged) {
    state->settings.lock()->native_language = "ko";
    quiet_follower();
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart total") + claude_reply("a1", "I will look at the discount"));
    const std::string first = answer_text(runner, "s1");
    ASSERT_FALSE(first.empty());
    // Unchanged to all appearances: the kept answer, not the file, is sent.
    rewrite_unseen(file, "discount", "shipping");
    EXPECT_EQ(answer_text(runner, "s1"), first);

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* expected;  // a text the answer must hold
    };
    // Run in order on the same file, which already says "shipping" on disk while the kept answer
    // still says "discount". A case that should lead to a new read or a new judgement therefore
    // has to show words from the file.
    Case cases[] = {
        {"the file grew: read whole",
         [&] {
             append(file, claude_reply("a2", "Done with the shipping"));
             on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
         },
         "Done with the shipping"},
        {"other languages: judged again",
         [&] { state->settings.lock()->native_language = "ja"; },
         "Done with the shipping"},
        {"another session followed meanwhile: both answers kept",
         [&] {
             append(claude_file("s2"), claude_prompt("u9", "Another session"));
             EXPECT_EQ(answer("open_session", {{"agent", "claude-code"}, {"id", "s2"}})["session"]["id"], "s2");
             // The other session's answer first, the one left after it.
             FollowerLock f = locked();
             // Opening s2 adds its answer in front without dropping that of s1, so the list runs
             // from the latest followed to the one before.
             ASSERT_EQ(f->kept_answers.size(), 2u);
             EXPECT_EQ(f->kept_answers[0].path.stem(), "s2");
             EXPECT_EQ(f->kept_answers[1].path.stem(), "s1");
         },
         "I will look at the shipping"},
    };
    // Each session is opened twice after its change. The first opening must hold the expected
    // text, and the second must repeat it byte for byte.
    for (Case& c : cases) {
        c.change();
        const std::string again = answer_text(runner, "s1");
        EXPECT_NE(again.find(c.expected), std::string::npos) << c.what;
        // What a whole read of the file as it is now gives.
        EXPECT_EQ(again, answer_text(runner, "s1")) << c.what;
    }
    EXPECT_EQ(locked()->followed->id, "s1");
}

TEST_F(SessionCommands, ASessionOpenedAgainAfterOthersIsAnsweredFromWhatWasKeptWhileItsFileIsUnchanged) {
    quiet_follower();
    // Several cases open b1 to b4, and the file is written just the first time. Appending on each
    // use would grow it and leave a different session behind for the next case. The check makes
    // sure the session really was opened, as an unanswered one would push nothing out.
    auto session = [&](const std::string& id, const std::string& more = "") {
        if (!fs::exists(claude_file(id))) append(claude_file(id), claude_prompt("p-" + id, "Please fix " + id) + more);
        EXPECT_NE(answer_text(runner, id).find("Please fix " + id), std::string::npos) << id;
    };
    // A reply whose entry alone takes `mib` MiB of the answer.
    auto long_reply = [](const std::string& uuid, std::size_t mib) { return claude_reply(uuid, std::string(mib << 20, 'w')); };
    struct Case {
        const char* what;
        std::string language;
        std::string more;  // written into the session after its prompt
        std::function<void(const fs::path& file)> meanwhile;
        bool kept;
    };
    // `kept` says whether the first answer must survive what happens in `meanwhile`. Three other
    // sessions leave it in place and a fourth pushes it out, so four answers are held at once. The
    // budget limits them by size as well: two sessions of 17 MiB come to 34 MiB and do not fit
    // together, far below the limit by number.
    Case cases[] = {
        {"another session opened", "ko", "", [&](const fs::path&) { session("b1"); }, true},
        {"three others opened", "ko", "", [&](const fs::path&) { for (const char* id : {"b1", "b2", "b3"}) session(id); }, true},
        {"four others opened: the oldest answer goes", "ko", "",
         [&](const fs::path&) { for (const char* id : {"b1", "b2", "b3", "b4"}) session(id); }, false},
        {"grown while another was followed: read whole", "ko", "",
         [&](const fs::path& file) {
             session("b1");
             append(file, claude_reply("m1", "Grown meanwhile"));
             on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
         },
         false},
        {"grown unseen by the watcher: read whole", "ko", "",
         [&](const fs::path& file) {
             // The append is not reported by a call here, so the change has to be noticed from the
             // file itself when the session is opened again.
             session("b1");
             append(file, claude_reply("m1", "Grown meanwhile"));
         },
         false},
        {"other languages: read whole", "ko", "",
         [&](const fs::path&) {
             session("b1");
             state->settings.lock()->native_language = "ja";
         },
         false},
        // Judged in no language, so that the long texts cost no judging.
        {"an answer over the budget is not kept", "en", long_reply("l1", 33), [&](const fs::path&) { session("b1"); },
         false},
        {"two answers together over the budget: the older goes", "en", long_reply("l1", 17),
         [&](const fs::path&) {
             // This answer is as large as the first one and newer, so the first has to make way
             // for it.
             session("big", long_reply("l2", 17));
             session("b1");
         },
         false},
    };
    int n = 0;
    for (Case& c : cases) {
        state->settings.lock()->native_language = c.language;
        // Each case gets its own id, a0, a1 and so on, so an answer kept by an earlier case cannot
        // be taken for this one's.
        const std::string id = "a" + std::to_string(n++);
        const fs::path file = claude_file(id);
        // The searched words stand in the last reply, after the long text of the budget cases, so
        // finding them shows that the answer reaches the end of the file.
        append(file, claude_prompt("p-" + id, "Please fix the cart") + c.more + claude_reply("r-" + id, "I will look at the discount"));
        const std::string first = answer_text(runner, id);
        ASSERT_NE(first.find("discount"), std::string::npos) << c.what;
        c.meanwhile(file);
        // Unchanged to all appearances: only a whole read finds the new words.
        rewrite_unseen(file, "discount", "shipping");
        const std::string again = answer_text(runner, id);
        if (c.kept) {
            EXPECT_EQ(again, first) << c.what;
        } else {
            EXPECT_NE(again.find("I will look at the shipping"), std::string::npos) << c.what;
            // In these two cases the file also grew, and the new read must bring that line along
            // with the changed words.
            if (std::string(c.what).starts_with("grown")) EXPECT_NE(again.find("Grown meanwhile"), std::string::npos);
        }
        // Followed again from where the file ends: what is appended now
        // arrives once, alone.
        {
            FollowerLock f = locked();
            ASSERT_TRUE(f->followed) << c.what;
            EXPECT_EQ(f->followed->id, id) << c.what;
            // The read position must be the end of the file as it is now, also when the answer
            // came from memory and the file was not read. From an earlier position, old entries
            // would be sent again; from a later one, new ones would be missed.
            EXPECT_EQ(f->offsets.at(file.native()), (ReadMark{fs::file_size(file), true})) << c.what;
        }
        const std::size_t before = emitted().size();
        append(file, claude_reply("g-" + id, "Appended after"));
        on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
        // Reported twice on purpose: the first report reads up to the end of the file, so the
        // second finds nothing new and must send nothing.
        on_record_change(desktop, *state, *state->follower, {FileWatcher::Event::Kind::changed, {file}});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (emitted().size() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        const auto now = emitted();
        // Counted from `before`, because events from earlier cases and from `meanwhile` stay in
        // the list.
        ASSERT_EQ(now.size(), before + 1) << c.what;
        // An update with the new entry alone, not the whole session again. The checks below
        // confirm that it belongs to the reopened session and not to the one followed in between.
        EXPECT_EQ(now.back().payload["whole"], false) << c.what;
        EXPECT_EQ(now.back().payload["session"]["id"], id) << c.what;
        ASSERT_EQ(now.back().payload["entries"].size(), 1u) << c.what;
        EXPECT_EQ(now.back().payload["entries"][0]["key"], "g-" + id + ":0") << c.what;
    }
}

TEST_F(SessionCommands, AnAnswerFromTheKeptTextIsTheTextOfAWholeRead) {
    state->settings.lock()->native_language = "ko";
    quiet_follower();
    append(claude_file("s1"), claude_prompt("u1", "Please fix the cart total") +
                                  claude_reply("a1", "I will look at the discount code now") + claude_reply("a2", "x"));
    // The first opening reads the file and the second finds it unchanged. Both are taken as raw
    // text, so a difference in member order or marks would show.
    const std::string kept_first = answer_text(runner, "s1");
    const std::string kept_again = answer_text(runner, "s1");
    // Without the kept answer: the Follower built anew reads the file whole.
    state::stop_following(*state->follower);
    quiet_follower();
    // The third text comes from a Follower that kept nothing from before, so it has to be read and
    // judged from the start. Its equality with the first shows that judging the same entries again
    // gives the same marks, and the next line ties the kept answer to both.
    EXPECT_EQ(answer_text(runner, "s1"), kept_first);
    EXPECT_EQ(kept_again, kept_first);
}

}  // namespace
}  // namespace kavo::sessions::testing
