/*
 * Checks the keeping of conversations in normal use, through the commands the window calls and on
 * a Keeper directly, and then the readers of the stored text. A save or change passes from the
 * command to the keeper, waits there, and lands on disk when it is due, when another conversation
 * is saved or opened, or at a flush. A whole save becomes the .json file and a later change goes
 * to the .changes log beside it, while a load answers with file, log and waiting changes together.
 * Tests that look at the folder therefore flush or poll first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "base/json_document.h"
#include "conversations/conversation_commands.h"
#include "conversations/conversation_text.h"
#include "conversations/keeper.h"
#include "conversations/store.h"
#include "support/app_state_for_tests.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using namespace conversations;
using namespace std::chrono_literals;

ordered_json reply(const std::string& id, const std::string& text) {
    return {{"id", id}, {"role", "ai"}, {"original", text}, {"translation", "[en→ko] " + text}, {"date", "2026-12-16T10:00:00.000Z"},
            {"source", "k-" + id}};
}

ordered_json conversation(const std::string& id, const std::string& updated, ordered_json messages) {
    return {{"id", id}, {"title", "Shop"}, {"updated", updated}, {"messages", std::move(messages)},
            {"session", {{"agent", "claude-code"}, {"id", "s1"}, {"title", "Shop"}}}};
}

// The commands and the tests share one keeper, so keeper->flush() forces to disk what a command
// has just saved. dir has to be declared first, because the other members are built from it.
class Keeping : public ::testing::Test {
protected:
    test::TempDir dir;
    test::CommandRunner runner{test::make_app_state(dir.path())};
    fs::path folder = dir / "data" / "conversations";
    std::shared_ptr<Keeper> keeper = std::make_shared<Keeper>(dir / "data");

    void SetUp() override {
        register_conversation_commands(runner.table);
        runner.manage(keeper);
    }
    std::shared_ptr<test::RecordingReply> save(const ordered_json& c) { return runner.call("save_conversation", {{"conversation", c}}); }
    // With the defaults nothing is removed and the order stays as it is: messages with a known id
    // are replaced in place and new ones go to the end.
    std::shared_ptr<test::RecordingReply> update(const ordered_json& c, ordered_json removed = ordered_json::array(),
                                                 ordered_json order = nullptr) {
        return runner.call("update_conversation", {{"conversation", c}, {"removed", removed}, {"order", order}});
    }
    // A resolved load is JSON text and is parsed here. A rejection is wrapped under "rejected", so
    // a test can look at its code and detail in the same way.
    ordered_json load(const std::string& id) {
        auto answer = runner.call("load_conversation", {{"id", id}});
        if (!answer->resolved) return {{"rejected", *answer->rejected}};
        return ordered_json::parse(*answer->resolved);
    }
    std::vector<std::string> ids(const ordered_json& loaded) {
        std::vector<std::string> out;
        for (const auto& m : loaded["messages"]) out.push_back(m["id"]);
        return out;
    }
};

TEST_F(Keeping, ChangesAreKeptBesideTheFileAndLoadedWithIt) {
    ASSERT_TRUE(save(conversation("c", "2026-12-16T10:00:00.000Z", {reply("a", "one"), reply("b", "two")}))->resolved);
    keeper->flush();
    const std::string file = test::read_file(folder / "c.json");

    // One message the file already has and one it has not. The load must show "b" rewritten in its
    // old second place and "c" added after it.
    auto changed = reply("b", "two, again");
    auto answer = update(conversation("c", "2026-12-16T10:05:00.000Z", {changed, reply("c", "three")}));
    ASSERT_TRUE(answer->resolved) << answer->rejected->dump();
    keeper->flush();
    // The file stays as it was; the change went to its log.
    EXPECT_EQ(test::read_file(folder / "c.json"), file);
    EXPECT_TRUE(fs::exists(folder / "c.changes"));

    auto loaded = load("c");
    EXPECT_EQ(ids(loaded), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loaded["messages"][1]["original"], "two, again");
    EXPECT_EQ(loaded["updated"], "2026-12-16T10:05:00.000Z");
    // "journal" is the token that ties the file to its log. It belongs to the disk and must not
    // reach the window.
    EXPECT_FALSE(loaded.contains("journal"));
    // The listing reads the head after the last change.
    auto listed = ordered_json::parse(*runner.call("list_conversations")->resolved);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["updated"], "2026-12-16T10:05:00.000Z");
}

TEST_F(Keeping, ASaveWritesWhatChangedNotTheConversation) {
    ordered_json messages = ordered_json::array();
    // Each message holds its 300 characters twice, so the file is over 1.2 MB and sixty copies of
    // it would pass 72 MB. The sixty changes together are only some tens of kilobytes.
    for (int i = 0; i < 2000; ++i) messages.push_back(reply(fmt::format("m{}", i), std::string(300, 'x')));
    ASSERT_TRUE(save(conversation("big", "2026-12-16T10:00:00.000Z", messages))->resolved);
    keeper->flush();
    const auto file_size = fs::file_size(folder / "big.json");
    std::size_t sent = 0;
    for (int i = 0; i < 60; ++i) {
        auto one = conversation("big", fmt::format("2026-12-16T10:01:{:02d}.000Z", i), {reply(fmt::format("n{}", i), "a reply")});
        sent += to_json_text(one).size();
        ASSERT_TRUE(update(one)->resolved);
        // Flushing each time makes every change a write of its own; left waiting, they could land
        // together and show nothing about the cost of one save.
        keeper->flush();
    }
    EXPECT_EQ(fs::file_size(folder / "big.json"), file_size);
    // The log holds about what was sent, not 60 copies of the conversation.
    EXPECT_LT(fs::file_size(folder / "big.changes"), 2 * sent);
    EXPECT_EQ(load("big")["messages"].size(), 2060u);
}

// The first change is loaded while it may still be waiting, the second after a flush, so both ways
// of applying changes are covered. Removing "b" and adding "c" turns a, b, d into a, d, c; the
// second change sends no messages, only the order.
TEST_F(Keeping, RemovedAndOrderAreApplied) {
    ASSERT_TRUE(save(conversation("c", "t1", {reply("a", "1"), reply("b", "2"), reply("d", "4")}))->resolved);
    ASSERT_TRUE(update(conversation("c", "t2", {reply("c", "3")}), {"b"})->resolved);
    EXPECT_EQ(ids(load("c")), (std::vector<std::string>{"a", "d", "c"}));
    ASSERT_TRUE(update(conversation("c", "t3", ordered_json::array()), ordered_json::array(), {"c", "a", "d"})->resolved);
    keeper->flush();
    EXPECT_EQ(ids(load("c")), (std::vector<std::string>{"c", "a", "d"}));
}

// A change holds only part of a conversation, so without a whole one to apply it to it is refused,
// not stored as if it were complete.
TEST_F(Keeping, ChangesNeedASavedConversation) {
    auto answer = update(conversation("none", "t", {reply("a", "1")}));
    ASSERT_TRUE(answer->rejected);
    EXPECT_EQ((*answer->rejected)["code"], "missing");
    // A whole save still waiting to be written counts.
    ASSERT_TRUE(save(conversation("soon", "t1", {reply("a", "1")}))->resolved);
    EXPECT_TRUE(update(conversation("soon", "t2", {reply("b", "2")}))->resolved);
    EXPECT_EQ(ids(load("soon")), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Keeping, ALogLeftFromAnEarlierFileOrCutShortIsNotMisread) {
    ASSERT_TRUE(save(conversation("c", "t1", {reply("a", "1")}))->resolved);
    keeper->flush();
    ASSERT_TRUE(update(conversation("c", "t2", {reply("b", "2")}))->resolved);
    keeper->flush();
    ASSERT_TRUE(fs::exists(folder / "c.changes"));
    // A write cut short: the last line has no line break.
    const std::string log = test::read_file(folder / "c.changes");
    test::write_file(folder / "c.changes", log + R"({"messages":[{"id":"x","role":"ai","orig)");
    EXPECT_EQ(ids(load("c")), (std::vector<std::string>{"a", "b"}));
    // The file written again (another token): the old log is not applied.
    auto file = ordered_json::parse(test::read_file(folder / "c.json"));
    // The first line of the log still carries the old token. Its changes were made to another
    // file, so the load must answer with "a" alone.
    file["journal"] = "another";
    test::write_file(folder / "c.json", file.dump());
    EXPECT_EQ(ids(load("c")), (std::vector<std::string>{"a"}));
}

TEST_F(Keeping, AFileWrittenBeforeLogsTakesChanges) {
    fs::create_directories(folder);
    // Written without a "journal" key and indented, so there is no token yet that a log could
    // refer to. The change has to be kept all the same.
    test::write_file(folder / "old.json", conversation("old", "t1", {reply("a", "1")}).dump(2));
    ASSERT_TRUE(update(conversation("old", "t2", {reply("b", "2")}))->resolved);
    keeper->flush();
    EXPECT_EQ(ids(load("old")), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Keeping, SavesWaitUntilDueASwitchOrAFlush) {
    // With a delay of an hour nothing falls due during the test, so each file that appears was
    // brought there by the step just before it.
    auto slow = std::make_shared<Keeper>(dir / "slow", std::chrono::hours(1));
    const fs::path slow_folder = dir / "slow" / "conversations";
    ASSERT_TRUE(slow->save(decode_conversation_argument(conversation("a", "t1", {reply("a", "1")}))));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(slow_folder / "a.json"));
    // Another conversation saved: the first lands at once.
    ASSERT_TRUE(slow->save(decode_conversation_argument(conversation("b", "t1", {reply("b", "1")}))));
    // The write happens after the call has returned, so the test polls, for up to 5 seconds,
    // before it looks.
    for (int i = 0; i < 100 && !fs::exists(slow_folder / "a.json"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(slow_folder / "a.json"));
    // Only the conversation left behind is written; the one just saved goes on waiting.
    EXPECT_FALSE(fs::exists(slow_folder / "b.json"));
    // Another conversation opened: what waits lands right after it is answered.
    ASSERT_TRUE(slow->load("a"));
    for (int i = 0; i < 100 && !fs::exists(slow_folder / "b.json"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(slow_folder / "b.json"));
    // A change waits too, until the flush at quit.
    Conversation later = decode_conversation_argument(conversation("b", "t2", {reply("b2", "2")}));
    ASSERT_TRUE(slow->save_changes(Changes{Head{later.id, later.title, later.updated, later.session}, later.messages, {}, std::nullopt}));
    EXPECT_FALSE(fs::exists(slow_folder / "b.changes"));
    slow->flush();
    EXPECT_TRUE(fs::exists(slow_folder / "b.changes"));
    EXPECT_EQ(ids(ordered_json::parse(slow->load("b")->joined())), (std::vector<std::string>{"b", "b2"}));
    // Removed before it was written: nothing of it lands.
    ASSERT_TRUE(slow->save(decode_conversation_argument(conversation("c", "t1", {reply("c", "1")}))));
    // The waiting save must go with the conversation, or the flush below would bring the removed
    // conversation back.
    ASSERT_TRUE(slow->remove("c"));
    slow->flush();
    EXPECT_FALSE(fs::exists(slow_folder / "c.json"));
}

TEST_F(Keeping, ADamagedFileIsKeptAsideNeverDeleted) {
    fs::create_directories(folder);
    // Valid JSON with a role that the records do not know, so the refusal comes from reading the
    // records and not from the JSON parser.
    const std::string damaged = R"({"id":"bad","title":"t","updated":"u","messages":[{"id":"m","role":"robot"}]})";
    test::write_file(folder / "bad.json", damaged);
    auto loaded = load("bad");
    ASSERT_TRUE(loaded.contains("rejected"));
    EXPECT_EQ(loaded["rejected"]["code"], "storage");
    EXPECT_NE(loaded["rejected"]["detail"].get<std::string>().find("unknown variant `robot`"), std::string::npos);
    // The load that failed has itself moved the file aside, bytes unchanged, which frees the name
    // for the next save.
    EXPECT_FALSE(fs::exists(folder / "bad.json"));
    EXPECT_EQ(test::read_file(folder / "bad.json.damaged"), damaged);
    // Out of the listing's way; the next save of the session starts anew
    // and a second damaged file is kept beside the first.
    EXPECT_EQ(*runner.call("list_conversations")->resolved, "[]");
    ASSERT_TRUE(save(conversation("bad", "t2", {reply("a", "1")}))->resolved);
    keeper->flush();
    EXPECT_EQ(ids(load("bad")), (std::vector<std::string>{"a"}));
    // The aside name is taken by now. The second file must get a number, since writing over the
    // first would lose what it kept.
    test::write_file(folder / "bad.json", "{");
    EXPECT_TRUE(load("bad").contains("rejected"));
    EXPECT_EQ(test::read_file(folder / "bad.json.damaged-2"), "{");
    EXPECT_EQ(test::read_file(folder / "bad.json.damaged"), damaged);
}

// The quick reader answers what the strict one does, for files in the written
// form and for files that are not (pretty, nulls, keys unknown or unsorted).
TEST(ConversationText, ReadsAsTheRecordsReaderDoes) {
    // The cases are the written form; indented text with escapes, nulls and unknown keys;
    // non-ASCII text with unsorted keys in "extra"; a head in another key order with no messages;
    // and the store's own form with its token. The last must stay last, as files.back() is used
    // below.
    const std::vector<std::string> files = {
        R"({"id":"c","title":"t","updated":"u","messages":[{"id":"a","role":"ai","original":"o","translation":"t","date":"d","source":"k","extra":{"a":1,"b":[{"x":true,"y":null}]}}],"session":{"agent":"codex","id":"s","title":"T","project":"p"}})",
        R"({ "id": "c", "title": "t", "updated": "u",
             "messages": [ { "id": "a", "role": "me", "original": "o\n\"q\"", "date": "d", "source": null, "extra": null, "pictures": [1] } ],
             "session": null, "other": 1 })",
        R"({"id":"c","title":"t","updated":"u","messages":[{"id":"a","role":"ai","original":"한국어 é","translation":"","date":"d","extra":{"z":1,"a":{"d":2,"c":1}}}]})",
        R"({"updated":"u","messages":[],"title":"t","id":"c","session":{"project":null,"title":"T","id":"s","agent":"claude-code"}})",
        // As the store writes it, naming its change log: read as it stands.
        R"({"id":"c","title":"t","updated":"u","messages":[{"id":"a\"b","role":"ai","original":"o","translation":"t","date":"d","source":"k","extra":{"a":[1]}},{"id":"m2","role":"me","original":"","translation":"x","date":"d"}],"session":{"agent":"codex","id":"s","title":"T"},"journal":"0123456789abcdef"})",
    };
    for (const auto& text : files) {
        SCOPED_TRACE(text);
        auto quick = read_conversation_text(text);
        ASSERT_TRUE(quick) << quick.error();
        auto doc = parse_json_document(text);
        ASSERT_TRUE(doc);
        auto strict = read_conversation(*doc);
        ASSERT_TRUE(strict);
        // The two readers give different types, so they are compared by what is written from them.
        // The next line sets the quick result against the writer of the records, as JSON values.
        EXPECT_EQ(write_conversation_text(*quick, false), write_conversation_text(conversation_text(*strict), false));
        EXPECT_EQ(ordered_json::parse(write_conversation_text(*quick, false)), write_conversation(*strict));
        EXPECT_EQ(read_head_text(text)->head.updated, "u");
    }
    // Read where it stands, with bytes past it that are no part of it, as a
    // copy of it is read; and kept as a load keeps the file, the same again,
    // the messages that stand in the store's form viewed in it.
    auto in_place = [](const std::string& text) {
        // The bytes past the end are closing brackets, which mean something in JSON, so a reader
        // that took them for part of the text would go wrong visibly. The buffer ends with this
        // call, so the result must not point into it.
        const std::string buffer = text + std::string(READ_PADDING, ']');
        return read_conversation_text(std::string_view(buffer.data(), text.size()), buffer.size());
    };
    auto kept = [](const std::string& text) {
        // Growing the string and cutting it back leaves the room allocated, so the reader may look
        // past the end of the text. The capacity is taken before the move, and the shared pointer
        // keeps the buffer alive for the messages that view it.
        std::string file = text;
        file.append(READ_PADDING, '\0');
        file.resize(text.size());
        const std::size_t readable = file.capacity();
        return read_conversation_file(std::make_shared<const std::string>(std::move(file)), readable);
    };
    for (const auto& text : files) {
        SCOPED_TRACE(text);
        auto copied = read_conversation_text(text);
        auto placed = in_place(text);
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ(write_conversation_text(*placed, true), write_conversation_text(*copied, true));
        EXPECT_EQ(write_conversation_text(*placed, false), write_conversation_text(*copied, false));
        auto viewed = kept(text);
        ASSERT_TRUE(viewed) << viewed.error();
        EXPECT_EQ(write_conversation_text(*viewed, true), write_conversation_text(*copied, true));
        // Joined, the pieces must give the same bytes as the text written in one go, whether a
        // message is a copy or a view.
        EXPECT_EQ(write_conversation_pieces(*viewed).joined(), write_conversation_text(*copied, false));
    }
    {
        auto viewed = kept(files.back());
        ASSERT_TRUE(viewed && viewed->file);
        // Equal text would not show a copy, so the addresses are checked: each message must lie
        // wholly inside the buffer of the file.
        for (const auto& m : viewed->messages) {
            const auto* start = viewed->file->data();
            EXPECT_TRUE(m.text().data() >= start && m.text().data() + m.text().size() <= start + viewed->file->size()) << m.id;
        }
    }
    auto written = read_conversation_text(files.back());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->change_log_id, "0123456789abcdef");
    // The id is given unescaped, although the message's text may stay in the file with its
    // backslash.
    EXPECT_EQ(written->messages[0].id, "a\"b");
    // Each error is matched by a part of its text. Column 38 in the first is the closing brace,
    // the point where it is certain that no title will come. A repeated key is refused in the head
    // and in a message alike, instead of the last one winning.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {R"({"id":"c","updated":"u","messages":[]})", "missing field `title` at line 1 column 38"},
        {R"({"id":"c","id":"d","title":"t","updated":"u","messages":[]})", "duplicate field `id`"},
        {R"({"id":"c","title":"t","updated":"u","messages":[{"id":"a","id":"b","role":"ai","original":"o","date":"d"}]})", "duplicate field `id`"},
        {R"({"id":"c","title":"t","updated":"u","messages":[],"session":{"agent":"gpt","id":"1","title":""}})", "unknown variant `gpt`"},
        {R"({"id":"c","title":"t","updated":"u","messages":[]} x)", "trailing"},
    };
    for (const auto& [text, error] : broken) {
        auto quick = read_conversation_text(text);
        ASSERT_FALSE(quick) << text;
        EXPECT_NE(quick.error().find(error), std::string::npos) << quick.error();
        auto placed = in_place(text);
        ASSERT_FALSE(placed) << text;
        // The whole error must match, position included, so the bytes past the end may not change
        // where or why the reading stops.
        EXPECT_EQ(placed.error(), quick.error());
    }
}

}  // namespace
}  // namespace kavo
