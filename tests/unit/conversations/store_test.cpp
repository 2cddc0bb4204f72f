/*
 * Runs the conversation commands through a command runner against a temporary data folder and
 * checks both the replies and the files left on disk. The fixture registers the commands and gives
 * the runner a keeper, which does the writing after a save has been answered. Because of that gap,
 * a test must flush the keeper before it looks at files, and the save helper does so. States that
 * would take many saves, or that a save would refuse, are written straight into the folder
 * instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <sys/stat.h>

#include "conversations/conversation_commands.h"
#include "conversations/keeper.h"
#include "conversations/store.h"
#include "support/app_state_for_tests.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavo::conversations {
namespace {

namespace fs = std::filesystem;
using namespace conversations;

// The doubled braces are format escapes for literal ones. The id is pasted in without JSON
// escaping, so an id holding a quote or a backslash would break the parse here, before any command
// runs.
ordered_json conversation_json(const std::string& id, const std::string& updated) {
    return ordered_json::parse(fmt::format(
        R"({{"id":"{}","title":"T {}","updated":"{}","messages":[{{"id":"m1","role":"me","original":"hi","date":"2026-01-01T00:00:00.000Z"}}]}})",
        id, id, updated));
}

// Turns a count of seconds into a time of day: 75 gives 00:01:15. Zero padding makes text order
// equal time order, which the newest-first and pruning tests depend on. That holds up to 5999; at
// 6000 the minutes take three digits and sort too early.
std::string stamp(int n) { return fmt::format("2026-01-01T00:{:02d}:{:02d}.000Z", n / 60, n % 60); }

class Store : public ::testing::Test {
protected:
    // Must stay the first member: the others are built from its path, and since members are
    // destroyed in reverse order it also outlives them.
    test::TempDir dir;
    test::CommandRunner runner{test::make_app_state(dir.path())};
    fs::path folder = dir / "data" / "conversations";
    std::shared_ptr<Keeper> keeper = std::make_shared<Keeper>(dir / "data");

    void SetUp() override {
        register_conversation_commands(runner.table);
        runner.manage(keeper);
    }

    // A save is answered at once and written by the keeper: these tests look
    // at the files once it is written.
    std::shared_ptr<test::RecordingReply> save(const ordered_json& conversation) {
        auto answer = runner.call("save_conversation", {{"conversation", conversation}});
        keeper->flush();
        return answer;
    }
    // Writes a conversation file directly, as an earlier save would have.
    void plant(const std::string& id, const std::string& updated) {
        // No save may have run yet, so the folder may not exist; creating one that is already
        // there does nothing. The text is indented, unlike what a save writes, so planted files
        // also show that layout does not matter to the reader.
        fs::create_directories(folder);
        test::write_file(folder / (id + ".json"), conversation_json(id, updated).dump(2));
    }
    // Counts every entry, temporary files and subfolders included, and throws when the folder does
    // not exist, so something must have been written first.
    std::size_t files() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
        return n;
    }
};

// The input differs on purpose from what comes back. Unknown keys such as `pictures` are dropped,
// null `source` and `project` are left out, a missing translation becomes an empty string, and the
// keys inside `extra` come back sorted. The result is compared as text so that key order counts
// too.
TEST_F(Store, SaveAndLoadRoundTrip) {
    auto conversation = ordered_json::parse(R"({
      "id": "codex-0190", "title": "Fix", "updated": "2026-10-12T09:00:00.000Z", "unknown": 1,
      "messages": [
        {"id": "a", "role": "ai", "original": "o", "date": "d", "pictures": [1], "source": null,
         "extra": {"kind": "step", "b": {"z": 1, "a": 2}, "a": [true]}},
        {"id": "b", "role": "me", "original": "p", "translation": "t", "date": "d", "source": "k1"}
      ],
      "session": {"agent": "codex", "id": "0190", "title": "Fix", "project": null}
    })");
    auto saved = save(conversation);
    ASSERT_TRUE(saved->resolved) << saved->rejected->dump();
    // A resolved reply holds JSON text, so a command with nothing to return resolves to the word
    // null.
    EXPECT_EQ(*saved->resolved, "null");
    // The text goes to a temporary name first and is renamed into place, so after the flush only
    // the final name may remain. The closing brace as last character shows that no newline is
    // added.
    EXPECT_FALSE(fs::exists(folder / "codex-0190.json.tmp"));
    EXPECT_EQ(test::read_file(folder / "codex-0190.json").back(), '}');

    auto loaded = runner.call("load_conversation", {{"id", "codex-0190"}});
    ASSERT_TRUE(loaded->resolved);
    EXPECT_EQ(*loaded->resolved,
              R"({"id":"codex-0190","title":"Fix","updated":"2026-10-12T09:00:00.000Z","messages":[)"
              R"({"id":"a","role":"ai","original":"o","translation":"","date":"d","extra":{"a":[true],"b":{"a":2,"z":1},"kind":"step"}},)"
              R"({"id":"b","role":"me","original":"p","translation":"t","date":"d","source":"k1"}],)"
              R"("session":{"agent":"codex","id":"0190","title":"Fix"}})");
}

// The language a translation was made into is kept when known, after the
// translation, and left out when not.
TEST_F(Store, TheTranslationsLanguageIsKept) {
    auto conversation = ordered_json::parse(R"({
      "id": "c", "title": "T", "updated": "u",
      "messages": [
        {"id": "a", "role": "ai", "original": "o", "date": "d", "translation": "t", "language": "ja"},
        {"id": "b", "role": "me", "original": "p", "language": null, "date": "d"}
      ]})");
    auto saved = save(conversation);
    ASSERT_TRUE(saved->resolved) << saved->rejected->dump();
    // The update carries only the new message. With nothing removed and no order given, the stored
    // `a` and `b` stay as they were and `c` goes after them. This call bypasses the save helper,
    // so the test flushes the keeper itself.
    auto changed = runner.call("update_conversation",
                               {{"conversation", ordered_json::parse(R"({"id": "c", "title": "T", "updated": "u2", "messages": [
                                   {"id": "c", "role": "ai", "original": "q", "translation": "r", "language": "zh-Hans", "date": "d"}]})")},
                                {"removed", ordered_json::array()},
                                {"order", nullptr}});
    ASSERT_TRUE(changed->resolved) << changed->rejected->dump();
    keeper->flush();
    auto loaded = runner.call("load_conversation", {{"id", "c"}});
    ASSERT_TRUE(loaded->resolved);
    EXPECT_EQ(*loaded->resolved, R"({"id":"c","title":"T","updated":"u2","messages":[)"
                                 R"({"id":"a","role":"ai","original":"o","translation":"t","language":"ja","date":"d"},)"
                                 R"({"id":"b","role":"me","original":"p","translation":"","date":"d"},)"
                                 R"({"id":"c","role":"ai","original":"q","translation":"r","language":"zh-Hans","date":"d"}]})");
    // Null counts as absent, but a value of another type is refused.
    conversation["messages"][0]["language"] = 5;
    EXPECT_FALSE(save(conversation)->resolved);
}

TEST_F(Store, PrivateFolderAndFiles) {
    ASSERT_TRUE(save(conversation_json("a", stamp(1)))->resolved);
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mode also holds the file type bits; the mask leaves the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "a.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The two long ids sit on either side of the limit: 64 characters pass, 65 do not. Refusing
// slashes and dots keeps an id from naming a path outside the folder, and the last refused id
// shows that non-ASCII letters are out as well.
TEST_F(Store, IdRule) {
    for (const std::string& id : std::vector<std::string>{"a", "new-session", "codex-0190", std::string(64, 'x')}) {
        auto answer = save(conversation_json(id, stamp(1)));
        EXPECT_TRUE(answer->resolved) << id;
    }
    for (const std::string& id : std::vector<std::string>{"", "a/b", "../x", "a.b", std::string(65, 'x'), "caf\xC3\xA9"}) {
        // The word `save` here is only a marker for the helper, since saving takes a whole
        // conversation where the other two commands take an id.
        for (const char* command : {"save", "load_conversation", "remove_conversation"}) {
            auto answer = std::string(command) == "save" ? save(conversation_json(id, stamp(1)))
                                                          : runner.call(command, {{"id", id}});
            ASSERT_TRUE(answer->rejected) << id << " " << command;
            EXPECT_EQ(*answer->rejected, ordered_json::parse(R"({"code":"storage","detail":"invalid conversation id"})"))
                << id << " " << command;
        }
    }
    // One file for each accepted id; the 18 refused calls added none.
    EXPECT_EQ(files(), 4u);
}

// Nothing has created the folder yet. Loading an absent conversation is an error with its own
// code, while removing one succeeds and listing gives an empty list.
TEST_F(Store, MissingFiles) {
    auto loaded = runner.call("load_conversation", {{"id", "gone"}});
    ASSERT_TRUE(loaded->rejected);
    EXPECT_EQ((*loaded->rejected)["code"], "missing");
    auto removed = runner.call("remove_conversation", {{"id", "gone"}});
    ASSERT_TRUE(removed->resolved);
    EXPECT_EQ(*removed->resolved, "null");
    auto listed = runner.call("list_conversations");
    EXPECT_EQ(*listed->resolved, "[]");
}

TEST_F(Store, UnreadableFilesAreSkippedAndLoadSaysStorage) {
    plant("good", stamp(1));
    test::write_file(folder / "notitle.json", R"({"id":"notitle","updated":"x","messages":[]})");
    test::write_file(folder / "badagent.json",
                     R"({"id":"badagent","title":"t","updated":"x","messages":[],"session":{"agent":"gpt","id":"1","title":""}})");
    test::write_file(folder / "twice.json", R"({"id":"twice","id":"again","title":"t","updated":"x","messages":[]})");
    // These three hold complete conversations, so only their names keep them out of the list. They
    // are also newer than `good` and would come before it if they were taken.
    test::write_file(folder / "upper.JSON", conversation_json("upper", stamp(9)).dump());
    test::write_file(folder / ".json", conversation_json("dot", stamp(9)).dump());
    test::write_file(folder / "left.json.tmp", conversation_json("left", stamp(9)).dump());
    auto listed = ordered_json::parse(*runner.call("list_conversations")->resolved);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], ordered_json::parse(R"({"id":"good","title":"T good","updated":")" + stamp(1) +
                                             R"(","agent":null,"project":null})"));
    auto loaded = runner.call("load_conversation", {{"id", "notitle"}});
    // Column 44 is the closing brace, the point where the object ends and the title is known to be
    // missing.
    EXPECT_EQ(*loaded->rejected, ordered_json::parse(R"({"code":"storage","detail":"missing field `title` at line 1 column 44"})"));
    loaded = runner.call("load_conversation", {{"id", "twice"}});
    EXPECT_EQ((*loaded->rejected)["code"], "storage");
    EXPECT_NE((*loaded->rejected)["detail"].get<std::string>().find("duplicate field `id`"), std::string::npos);
    loaded = runner.call("load_conversation", {{"id", "badagent"}});
    EXPECT_NE((*loaded->rejected)["detail"].get<std::string>().find("unknown variant `gpt`"), std::string::npos);
}

// The argument is read before the command does any work, so the rejection is a plain string and
// not the object with a code that storage errors use. Not even the folder gets created.
TEST_F(Store, ArgumentThatDoesNotReadIsRefusedBeforeWriting) {
    auto bad = conversation_json("a", stamp(1));
    bad["messages"][0]["role"] = "robot";
    auto answer = save(bad);
    ASSERT_TRUE(answer->rejected);
    EXPECT_TRUE(answer->rejected->is_string());
    EXPECT_EQ(answer->rejected->get<std::string>(),
              "invalid args `conversation` for command `save_conversation`: unknown variant `robot`, expected `me` or `ai`");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Store, ListsThirtyNewestInStableOrder) {
    for (int i = 0; i < 45; ++i) plant(fmt::format("c{}", i), stamp(i));
    auto listed = ordered_json::parse(*runner.call("list_conversations")->resolved);
    // Of c0 to c44 the 30 newest remain, so the last one listed is 44 - 29 = 15.
    ASSERT_EQ(listed.size(), 30u);
    EXPECT_EQ(listed[0]["id"], "c44");
    EXPECT_EQ(listed[29]["id"], "c15");

    // Equal times keep the folder listing's order.
    test::TempDir other;
    // The order in which a folder lists its entries is unspecified, so the test records it instead
    // of expecting s0 to s4.
    std::vector<std::string> listing;
    fs::create_directories(other / "conversations");
    for (int i = 0; i < 5; ++i)
        test::write_file(other / "conversations" / fmt::format("s{}.json", i), conversation_json(fmt::format("s{}", i), "same").dump());
    for (const auto& e : fs::directory_iterator(other / "conversations")) listing.push_back(e.path().stem().string());
    auto summaries = list_conversation_summaries(other.path());
    ASSERT_EQ(summaries.size(), 5u);
    for (std::size_t i = 0; i < listing.size(); ++i) EXPECT_EQ(summaries[i]["id"], listing[i]);
}

// The save makes 301 conversations, one over the limit, and c0 with the earliest time goes. The
// leftover temporary file is neither counted nor removed, which is why the total comes from the
// scan and not from files(), which would give 301.
TEST_F(Store, PrunesToThreeHundred) {
    for (int i = 0; i < 300; ++i) plant(fmt::format("c{}", i), stamp(i + 1));
    test::write_file(folder / "left.json.tmp", "partial");
    ASSERT_TRUE(save(conversation_json("newest", stamp(1000)))->resolved);
    EXPECT_FALSE(fs::exists(folder / "c0.json"));  // the oldest
    EXPECT_TRUE(fs::exists(folder / "c1.json"));
    EXPECT_TRUE(fs::exists(folder / "newest.json"));
    EXPECT_TRUE(fs::exists(folder / "left.json.tmp"));
    EXPECT_EQ(scan_conversations(dir / "data").size(), 300u);
}

TEST_F(Store, NeverRemovesTheConversationJustSaved) {
    for (int i = 0; i < 300; ++i) plant(fmt::format("c{}", i), stamp(i + 1));
    // Stamp 0 is earlier than all the planted times, so pruning by age alone would delete the file
    // just written.
    ASSERT_TRUE(save(conversation_json("oldest", stamp(0)))->resolved);
    EXPECT_TRUE(fs::exists(folder / "oldest.json"));
    EXPECT_FALSE(fs::exists(folder / "c0.json"));  // the oldest of the others goes instead
    EXPECT_EQ(scan_conversations(dir / "data").size(), 300u);
}

TEST_F(Store, FailedWriteLeavesNoTemporaryFile) {
    ASSERT_TRUE(save(conversation_json("a", stamp(1)))->resolved);
    // A folder in the way of the final name makes the rename fail: the save
    // was taken, and its write fails later, in the log.
    fs::create_directories(folder / "b.json" / "inside");
    // The log may already hold the same message from before, so the search starts at its present
    // length.
    const auto logged = test::log_text().size();
    auto answer = save(conversation_json("b", stamp(2)));
    ASSERT_TRUE(answer->resolved);
    EXPECT_NE(test::log_text().find("could not save the conversation", logged), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "b.json.tmp"));
}

TEST_F(Store, SameIdTwiceKeepsSecond) {
    ASSERT_TRUE(save(conversation_json("a", stamp(1)))->resolved);
    auto second = conversation_json("a", stamp(2));
    second["title"] = "second";
    ASSERT_TRUE(save(second)->resolved);
    EXPECT_EQ(files(), 1u);
    auto loaded = ordered_json::parse(*runner.call("load_conversation", {{"id", "a"}})->resolved);
    EXPECT_EQ(loaded["title"], "second");
}

// A message whose `extra` is a list nested `depth` deep.
ordered_json with_nested_extra(int depth) {
    ordered_json extra = ordered_json::array();
    // Starts from one empty list and wraps it depth - 1 times: a depth of 3 gives [[[]]].
    for (int i = 1; i < depth; ++i) extra = ordered_json::array({extra});
    auto conversation = conversation_json("deep", stamp(1));
    conversation["messages"][0]["extra"] = extra;
    return conversation;
}

TEST_F(Store, RefusesAConversationItCouldNotLoadAgain) {
    // The file holds three levels above `extra` and the reader takes 128: 125
    // levels of `extra` read back, 126 do not.
    auto kept = save(with_nested_extra(125));
    ASSERT_TRUE(kept->resolved) << kept->rejected->dump();
    EXPECT_TRUE(runner.call("load_conversation", {{"id", "deep"}})->resolved);

    // The three outer levels are the conversation, its message list and the message, so this makes
    // 3 + 126 = 129. The refusal comes in the answer itself, not later in the log, and the file
    // from the first save must not have been replaced by then.
    auto refused = save(with_nested_extra(126));
    ASSERT_TRUE(refused->rejected);
    EXPECT_EQ((*refused->rejected)["code"], "storage");
    EXPECT_NE((*refused->rejected)["detail"].get<std::string>().find("could not be read back: recursion limit exceeded"),
              std::string::npos);
    // The earlier save of the same id is untouched.
    EXPECT_TRUE(runner.call("load_conversation", {{"id", "deep"}})->resolved);
}

TEST_F(Store, WritesCompactFiles) {
    // Indented, 120 nested lists would take tens of thousands of bytes, as each level adds lines
    // with ever deeper margins; compact, they take a few hundred. The search is for a bracket
    // followed by a space because the title contains a space of its own.
    ASSERT_TRUE(save(with_nested_extra(120))->resolved);
    const std::string text = test::read_file(folder / "deep.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("[ "), std::string::npos);
    EXPECT_LT(text.size(), 1000u);
}

}  // namespace
}  // namespace kavo::conversations
