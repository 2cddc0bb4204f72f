// The keeper under faults: a log that does not read to its end, a thing
// planted at the log's name, a log too large to read, a full or read-only
// disk, a folder of many conversations.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include "conversations/conversation_commands.h"
#include "conversations/keeper.h"
#include "conversations/store.h"
#include "support/fake_desktop.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/temp_dir.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using namespace conversations;
using namespace std::chrono_literals;

// The text goes into both the original and the translation, so a message weighs a little over
// twice its length. The tests that need a large change or a slow write lean on that.
ordered_json reply(const std::string& id, const std::string& text) {
    return {{"id", id}, {"role", "ai"}, {"original", text}, {"translation", "[en→ko] " + text}, {"date", "2026-12-16T10:00:00.000Z"}};
}

ordered_json conversation(const std::string& id, const std::string& updated, ordered_json messages) {
    return {{"id", id}, {"title", "Shop"}, {"updated", updated}, {"messages", std::move(messages)}};
}

// Takes the value through the same decoder as a whole save, then keeps the head and the messages
// and leaves the last two members of Changes empty. A change made here can therefore only bring
// messages and a new head; what the conversation already holds need not be sent again.
Changes changes_of(const ordered_json& value) {
    Conversation c = decode_conversation_argument(value);
    return Changes{Head{c.id, c.title, c.updated, c.session}, c.messages, {}, std::nullopt};
}

// Asks the keeper it is handed, so the answer includes saves that still wait in that keeper. A
// failed load comes back as a list of one entry with the error text, so the comparison in the test
// fails and prints the reason.
std::vector<std::string> ids(Keeper& keeper, const std::string& id) {
    auto loaded = keeper.load(id);
    if (!loaded) return {"error: " + loaded.error().text};
    std::vector<std::string> out;
    const std::string text = loaded->joined();
    auto parsed = ordered_json::parse(text);
    // On a JSON object that is not const, operator[] adds a null for an absent key, and a loop
    // over null runs zero times. Without this check an answer lacking "messages" would pass for an
    // empty conversation.
    if (!parsed.contains("messages")) return {"no messages: " + text.substr(0, 300)};
    for (const auto& m : parsed["messages"]) out.push_back(m["id"]);
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a folder of its own. Each path is built from the member before it, so dir, data
// and folder must stay declared in this order.
class KeeperFaults : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::path folder = data / "conversations";

    // The log is kept in a file from the first test on.
    void SetUp() override { test::log_text(); }

    // "c" saved whole with "a", then changed with "b": a file and its log.
    void saved_with_log() {
        // This keeper ends with the helper, so a test that starts its own meets the files as after
        // a restart. The first flush puts the whole save on disk before the change comes, which
        // leaves the change to go to the log.
        Keeper keeper(data);
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("c", "t1", {reply("a", "1")}))));
        keeper.flush();
        ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t2", {reply("b", "2")}))));
        keeper.flush();
        ASSERT_TRUE(fs::exists(folder / "c.changes"));
    }
};

// What a write cut short, garbage or a line that does not read leaves after
// the last whole save.
struct Damage {
    const char* name;
    // Added to a good log as they stand, and expected back byte for byte in the file kept aside.
    std::string bytes;
};

// A save in the log is two lines, the messages and then the head, and it counts only when both
// read. The third case therefore has a good first line and a head whose title is a number, and the
// fourth has a good first line with no head after it. In both, the good line must go aside too,
// and message "x" must never show up in a load.
const Damage DAMAGE[] = {
    {"a write cut short", R"({"messages":[{"id":"x","role":"ai","original":"cut sho)"},
    {"garbage", "\x01\x02 not json at all\n"},
    {"a head that does not read",
     R"({"messages":[{"id":"x","role":"ai","original":"o","translation":"","date":"d"}]})"
     "\n"
     R"({"id":"c","title":7,"updated":"t3"})"
     "\n"},
    {"a save of one line", R"({"messages":[]})" "\n"},
};

// Runs each damage twice, because the log may be read first by a load or first by a change, and
// either way the keeper has to find where the last whole save ends. Were "d" written after the
// damage, a later read would stop before reaching it.
TEST_F(KeeperFaults, NothingIsAppendedAfterALineThatDoesNotRead) {
    for (bool load_first : {false, true}) {
        for (const auto& damage : DAMAGE) {
            SCOPED_TRACE(fmt::format("{}{}", damage.name, load_first ? ", loaded first" : ""));
            // Clears the file kept aside by the run before, so c.changes.damaged can hold this
            // run's bytes only.
            fs::remove_all(data);
            saved_with_log();
            const std::string whole = test::read_file(folder / "c.changes");
            test::write_file(folder / "c.changes", whole + damage.bytes);
            {
                // A restart, then a later change.
                Keeper keeper(data);
                if (load_first) EXPECT_EQ(ids(keeper, "c"), (std::vector<std::string>{"a", "b"}));
                ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t4", {reply("d", "4")}))));
                keeper.flush();
            }
            // A new keeper has nothing waiting in memory, so what it loads can only have come from
            // the disk.
            Keeper again(data);
            EXPECT_EQ(ids(again, "c"), (std::vector<std::string>{"a", "b", "d"}));
            // What did not read is kept aside, never deleted, and said.
            EXPECT_EQ(test::read_file(folder / "c.changes.damaged"), damage.bytes);
            // The count is that of the bytes set aside, not of the whole log: 19 for the garbage
            // line and 16 for the save of one line, line breaks included.
            EXPECT_NE(test::log_text().find(fmt::format("left out {} byte(s) of the change log of conversation c", damage.bytes.size())),
                      std::string::npos);
        }
    }
}

TEST_F(KeeperFaults, ALogCutAtAnyByteKeepsEveryWholeSaveBeforeItAndTheNextChange) {
    {
        Keeper keeper(data);
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("c", "t1", {reply("a", "1")}))));
        keeper.flush();
        // The flush after each change gives it a save of its own in the log, so there are three
        // places where a whole save ends.
        for (const char* id : {"b", "c", "d"}) {
            ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", std::string("t-") + id, {reply(id, id)}))));
            keeper.flush();
        }
    }
    // A log is applied only to the file whose token it carries, so the two are taken together and
    // put back together for every cut.
    const std::string file = test::read_file(folder / "c.json");
    const std::string log = test::read_file(folder / "c.changes");
    // Where each save ends: after the first line, two lines a save.
    std::vector<std::size_t> ends;
    for (std::size_t at = log.find('\n'), line = 0; at != std::string::npos; at = log.find('\n', at + 1), ++line)
        if (line % 2 == 0 && line > 0) ends.push_back(at + 1);
    ASSERT_EQ(ends.size(), 3u);
    // Around every line break (where a cut changes what reads) and amid each line.
    std::set<std::size_t> cuts;
    const std::size_t first = log.find('\n') + 1;
    // A cut is the length that is left: at drops the line break, at + 1 keeps it, and at + 2 lets
    // in one byte of the next line. In the loop's last part, from has to take its value before at
    // moves on.
    for (std::size_t at = log.find('\n', first), from = first; at != std::string::npos; from = at + 1, at = log.find('\n', at + 1)) {
        for (std::size_t near : {at - 1, at, at + 1, at + 2}) cuts.insert(near);
        cuts.insert((from + at) / 2);
    }
    for (std::size_t cut : cuts) {
        // After the last line break, at + 1 is the full length of the log and at + 2 lies past it;
        // neither cuts anything, so both are passed over.
        if (cut < first || cut >= log.size()) continue;
        SCOPED_TRACE(cut);
        fs::remove_all(folder);
        fs::create_directories(folder);
        test::write_file(folder / "c.json", file);
        test::write_file(folder / "c.changes", log.substr(0, cut));
        {
            Keeper keeper(data);
            ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t-e", {reply("e", "e")}))));
            keeper.flush();
        }
        std::vector<std::string> expected{"a"};
        // Save i brought the message 'b' + i and counts only if its closing line break survived. A
        // cut at ends[1] - 1 takes just the break of the second save, so "a", "b" and "e" are
        // expected and "c" is not.
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (ends[i] <= cut) expected.push_back(std::string(1, static_cast<char>('b' + i)));
        expected.push_back("e");
        Keeper again(data);
        ASSERT_EQ(ids(again, "c"), expected);
    }
}

// Opening a pipe to read waits for a writer, and reading /dev/zero never ends, so a keeper that
// simply opened the log by name could hang on either.
TEST_F(KeeperFaults, APlantedThingAtTheLogsNameNeverBlocksAndIsReplaced) {
    // "nothing" stands for a device node here.
    for (auto kind : {test::Planted::fifo, test::Planted::link_to_dev_zero, test::Planted::link_to_regular_file,
                      test::Planted::dangling_link, test::Planted::folder, test::Planted::nothing}) {
        SCOPED_TRACE(kind == test::Planted::nothing ? "a device" : test::name_of(kind));
        fs::remove_all(data);
        saved_with_log();
        fs::remove(folder / "c.changes");
        if (kind == test::Planted::nothing) {
            // A device node itself (as root only: mknod needs it).
            if (::geteuid() != 0) continue;
            ASSERT_EQ(::mknod((folder / "c.changes").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << std::strerror(errno);
        } else {
            test::plant(kind, folder / "c.changes", "the link's own file\n", 0);
        }
        // Two limits tell two failures apart. A writer that is stuck makes flush give up after 3
        // seconds and the answer is false; a call that never returns leaves no answer after 5. "b"
        // is not expected, because it lived only in the log removed above.
        auto answered = test::within_seconds(5, [&] {
            Keeper keeper(data);
            bool taken = bool(keeper.save_changes(changes_of(conversation("c", "t3", {reply("d", "4")}))));
            bool flushed = keeper.flush(3s);
            return taken && flushed && ids(keeper, "c") == std::vector<std::string>{"a", "d"};
        });
        ASSERT_TRUE(answered.has_value()) << "the keeper blocked";
        EXPECT_TRUE(*answered);
        // A link is replaced, never written through.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "c.changes")));
        if (kind == test::Planted::link_to_regular_file)
            EXPECT_EQ(test::read_file(folder / "linked-c.changes.target"), "the link's own file\n");
    }
}

// The log begins with a save that would read, yet "b" is not expected back: past the limit nothing
// of the log is applied, and the whole of it goes aside at its full size.
TEST_F(KeeperFaults, ALogTooLargeToReadIsKeptAsideNotDeleted) {
    saved_with_log();
    // Past the read limit (sparse: nothing is written).
    fs::resize_file(folder / "c.changes", CONVERSATION_FILE_MAX_BYTES + 10);
    {
        Keeper keeper(data);
        ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t3", {reply("d", "4")}))));
        keeper.flush();
    }
    EXPECT_EQ(fs::file_size(folder / "c.changes.damaged"), CONVERSATION_FILE_MAX_BYTES + 10);
    Keeper again(data);
    EXPECT_EQ(ids(again, "c"), (std::vector<std::string>{"a", "d"}));
}

TEST_F(KeeperFaults, AFoldedLogThatDoesNotReadToItsEndIsKeptAside) {
    saved_with_log();
    const std::string tail = "garbage\n";
    test::write_file(folder / "c.changes", test::read_file(folder / "c.changes") + tail);
    {
        // A change as large as the file: the log is folded into it.
        Keeper keeper(data);
        // 2 << 20 is 2,097,152 characters, held twice in the message, against a file of a few
        // hundred bytes. The fold must carry "b" over from the part of the log that reads, and
        // only the tail may go aside.
        ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t3", {reply("d", std::string(2 << 20, 'x'))}))));
        keeper.flush();
    }
    EXPECT_FALSE(fs::exists(folder / "c.changes"));
    EXPECT_EQ(test::read_file(folder / "c.changes.damaged"), tail);
    Keeper again(data);
    EXPECT_EQ(ids(again, "c"), (std::vector<std::string>{"a", "b", "d"}));
}

TEST_F(KeeperFaults, TheKeptCountIsOfConversationsNotOfFiles) {
    // 200 conversations, each with a log: 400 entries.
    fs::create_directories(folder);
    // These files carry no token, so the logs beside them belong to no file here; they are there
    // to be counted. Counting entries would give more than 400, past the limit of 300, while the
    // conversations come to 201 with the new one.
    for (int i = 0; i < 200; ++i) {
        const std::string id = fmt::format("c{}", i);
        test::write_file(folder / (id + ".json"), conversation(id, "t1", {reply("a", "1")}).dump(2));
        test::write_file(folder / (id + ".changes"), "{\"journal\":\"x\"}\n");
    }
    Keeper keeper(data);
    ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("new", "t2", {reply("a", "1")}))));
    keeper.flush();
    EXPECT_EQ(test::log_text().find("beyond the 300 kept"), std::string::npos);
    EXPECT_EQ(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                            [](const fs::directory_entry& e) { return e.path().extension() == ".json"; }),
              201);
}

// The short flush gives up the waiting, not the write: the save goes on, and the second flush
// returns true once the file is there.
TEST_F(KeeperFaults, AFlushWaitsForTheWriterABoundedTimeOnly) {
    Keeper keeper(data);
    ordered_json messages = ordered_json::array();
    for (int i = 0; i < 800; ++i) messages.push_back(reply(fmt::format("m{}", i), std::string(20000, 'x')));
    ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("big", "t1", messages))));
    // Some 16 MB to write and sync: not within a millisecond.
    EXPECT_FALSE(keeper.flush(1ms));
    EXPECT_TRUE(keeper.flush());
    EXPECT_TRUE(fs::exists(folder / "big.json"));
}

TEST(SaveFailureReason, NamesWhatTheUserCanMend) {
    struct Case {
        int error;
        const char* reason;
    };
    for (auto [error, reason] : {Case{ENOSPC, "full"}, Case{EDQUOT, "full"}, Case{EROFS, "read_only"}, Case{EACCES, "permission"},
                                 Case{EPERM, "permission"}, Case{EIO, "other"}}) {
        EXPECT_EQ(save_failure_reason(std::error_code(error, std::system_category())), reason) << error;
    }
}

// The data folder on a small tmpfs of its own.
class SmallDisk : public KeeperFaults {
protected:
    // Set only after the mount succeeded. TearDown runs after a skip in SetUp as well, and must
    // then leave the folder alone.
    bool mounted = false;
    void SetUp() override {
        KeeperFaults::SetUp();
        fs::create_directories(data);
        // Small enough to fill quickly, yet with room for the saves below: four replies of 3,000
        // characters, each held twice, come to about 24 KB.
        if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno) << "); run as root to test a full disk";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(data.c_str(), MNT_DETACH);
    }
    // Fills what is left of the disk.
    void fill() {
        std::ofstream out(data / "filler", std::ios::binary);
        // The flush after each block makes a full disk show on the stream at once; the next write
        // then fails and ends the loop.
        std::string block(4096, 'f');
        while (out.write(block.data(), block.size())) out.flush();
    }
};

TEST_F(SmallDisk, AFailedSaveStaysUntilItLandsAndTheWindowIsTold) {
    // Declared outside the keeper's block, so both outlive the keeper that calls back into them.
    // The mutex is needed because the call may come from the keeper's own thread.
    std::vector<SaveState> told;
    std::mutex told_mutex;
    {
        // The last argument is the pause between tries after a failed write, short here so that
        // the retry comes soon once there is space.
        Keeper keeper(data, 2s, 100ms);
        keeper.on_save_state([&](const SaveState& state) {
            std::lock_guard lock(told_mutex);
            told.push_back(state);
        });
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("c", "t1", {reply("a", "1")}))));
        keeper.flush();
        fill();
        // Answered at once while nothing can be written.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", fmt::format("t{}", 2 + i), {reply(fmt::format("r{}", i), std::string(3000, 'y'))}))));
        // Saving another conversation normally sends the first one to disk. Here that cannot land,
        // so the keeper has to hold the changes to "c" and the new conversation side by side.
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("new", "t9", {reply("n", "1")}))));
        keeper.flush();
        EXPECT_TRUE(keeper.save_state().failing);
        EXPECT_EQ(keeper.save_state().reason, "full");
        {
            std::lock_guard lock(told_mutex);
            ASSERT_FALSE(told.empty());
            EXPECT_TRUE(told.back().failing);
            EXPECT_EQ(told.back().reason, "full");
        }
        // What waits is still what is loaded and listed.
        EXPECT_EQ(ids(keeper, "c"), (std::vector<std::string>{"a", "r0", "r1", "r2", "r3"}));
        const ordered_json listed = keeper.list();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0]["id"], "new");
        EXPECT_EQ(listed[1]["id"], "c");
        // Space returns: the retry lands without another save.
        fs::remove(data / "filler");
        // Polls for up to 5 seconds, many times the 100 ms between tries, and stops as soon as a
        // save lands.
        for (int i = 0; i < 100 && keeper.save_state().failing; ++i) std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(keeper.save_state().failing);
        // Declared after the keeper, so the lock is let go before the keeper is destroyed.
        std::lock_guard lock(told_mutex);
        EXPECT_FALSE(told.back().failing);
    }
    Keeper again(data);
    EXPECT_EQ(ids(again, "c"), (std::vector<std::string>{"a", "r0", "r1", "r2", "r3"}));
    EXPECT_EQ(ids(again, "new"), (std::vector<std::string>{"n"}));
}

TEST_F(SmallDisk, AReadOnlyDiskIsToldAndTheSaveWrittenAtQuit) {
    test::FakeDesktop desktop;
    {
        // With an hour between tries no retry comes on its own during the test, so the second
        // event can only be the work of the flush.
        Keeper keeper(data, 2s, 1h);
        tell_window_of_saves(keeper, desktop);
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("c", "t1", {reply("a", "1")}))));
        keeper.flush();
        // A remount changes the flags and keeps the contents, so the file of "c" is still there to
        // be read.
        ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
        ASSERT_TRUE(keeper.save_changes(changes_of(conversation("c", "t2", {reply("b", "2")}))));
        keeper.flush();
        ASSERT_EQ(desktop.emitted.size(), 1u);
        EXPECT_EQ(desktop.emitted[0].event, "conversations-save-state");
        EXPECT_EQ(desktop.emitted[0].payload,
                  (ordered_json{{"failing", true}, {"reason", "read_only"}, {"detail", "Read-only file system"}}));
        ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
        // The flush at quit writes it again.
        keeper.flush();
        ASSERT_EQ(desktop.emitted.size(), 2u);
        EXPECT_EQ(desktop.emitted[1].payload, (ordered_json{{"failing", false}, {"reason", nullptr}, {"detail", nullptr}}));
    }
    Keeper again(data);
    EXPECT_EQ(ids(again, "c"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kavo
