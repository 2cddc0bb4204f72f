/*
 * Reads conversation files from text and checks what is refused, what form a message is kept in,
 * and how the store writes it out again. One faulty message or head makes the whole read fail. A
 * message that is accepted is kept as text in the store's written form, and after a load from a
 * file it can also be a view of its place in that file. The answer to a load uses those views: it
 * takes the longest unbroken run of messages straight from the file and copies the rest, so edits
 * made in between decide how much can be shared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversations/conversation_text.h"
#include "conversations/store.h"
#include "support/temp_dir.h"

namespace kavo::conversations {
namespace {

namespace fs = std::filesystem;

// Already in the written form, so it serves as both the input and the expected text.
constexpr const char* GOOD = R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","date":"2026-12-16T10:00:00.000Z"})";

// A file holding `message` as its only message; `journal`: it ends as the
// store writes its own files, naming a change log.
std::string file_with(const std::string& message, bool journal) {
    std::string out = R"({"id":"c","title":"Shop","updated":"2026-12-16T10:00:00.000Z","messages":[)" + message + "]";
    // The journal is the last key of the file; its value comes back from the reader as the change
    // log's id.
    if (journal) out += R"(,"journal":"0123456789abcdef")";
    return out + "}";
}

TEST(ConversationText, EveryFileIsHeldToTheRulesOfTheRecords) {
    struct Case {
        const char* name;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a role not listed", R"({"id":"m1","role":"robot","original":"hi","translation":"","date":"d"})"},
        {"a role that is a number", R"({"id":"m1","role":5,"original":"hi","translation":"","date":"d"})"},
        {"original twice, once a number", R"({"id":"m1","role":"ai","original":"hi","original":7,"translation":"","date":"d"})"},
        {"no date", R"({"id":"m1","role":"ai","original":"hi","translation":""})"},
        {"no original", R"({"id":"m1","role":"ai","translation":"","date":"d"})"},
        {"an object original", R"({"id":"m1","role":"ai","original":{"a":1},"translation":"","date":"d"})"},
        {"a number translation", R"({"id":"m1","role":"ai","original":"hi","translation":3,"date":"d"})"},
        {"a number language", R"({"id":"m1","role":"ai","original":"hi","translation":"","language":3,"date":"d"})"},
        {"an extra twice", R"({"id":"m1","role":"ai","original":"hi","translation":"","date":"d","extra":1,"extra":2})"},
        {"not an object", R"("m1")"},
        {"a colon after a text", R"({"id":"m1","role":"ai","original":"hi","translation":"","date":"d":[{"a":1}]})"},
        {"a colon after an unknown key's value", R"({"id":"m1","role":"ai","original":"hi","translation":"","date":"d","pictures":1:[2]})"},
        {"a colon inside an extra", R"({"id":"m1","role":"ai","original":"hi","translation":"","date":"d","extra":["{a":1]})"},
        {"a lone surrogate in a text", R"({"id":"m1","role":"ai","original":"a\ud800b","translation":"","date":"d"})"},
        {"a lone low surrogate in an id", R"({"id":"m\udc00","role":"ai","original":"a","translation":"","date":"d"})"},
        {"a lone surrogate in an extra", R"({"id":"m1","role":"ai","original":"a","translation":"","date":"d","extra":{"k":["\ud800"]}})"},
        {"a colon after the translation", R"({"id":"m1","role":"ai","original":"hi","translation":"":"date","date":"d"})"},
    };
    for (const auto& c : cases) {
        // Both endings are tried, so that a file that looks like the store's own is read no less
        // strictly than another.
        for (bool journal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (journal ? ", naming a change log" : ""));
            auto read = read_conversation_text(file_with(c.message, journal));
            // The failure is of the whole file: the reader does not drop the bad message and
            // return the rest.
            EXPECT_FALSE(read.has_value());
        }
    }
}

TEST(ConversationText, HeadsAreHeldToTheRulesToo) {
    // Each file has one fault: a title that is a number, the id twice, an agent not listed, the
    // journal twice, and no updated. The messages are empty, so nothing but the head can be the
    // cause.
    const std::vector<std::string> files = {
        R"({"id":"c","title":7,"updated":"u","messages":[],"journal":"t"})",
        R"({"id":"c","id":"d","title":"T","updated":"u","messages":[],"journal":"t"})",
        R"({"id":"c","title":"T","updated":"u","messages":[],"session":{"agent":"gpt","id":"s","title":""},"journal":"t"})",
        R"({"id":"c","title":"T","updated":"u","messages":[],"journal":"t","journal":"u"})",
        R"({"id":"c","title":"T","messages":[],"journal":"t"})",
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(read_conversation_text(file).has_value());
        // The reader of heads alone has to refuse the same files as the full reader; otherwise a
        // head could be shown for a conversation that does not open.
        EXPECT_FALSE(read_head_text(file).has_value());
    }
}

// What the reader keeps of a message is the text the store writes.
TEST(ConversationText, MessagesAreKeptInTheWrittenForm) {
    struct Case {
        const char* name;
        std::string message;
        std::string written;
    };
    // A null language, source or extra is left out, but a null inside an extra is kept as part of
    // its value. Escapes stay as they came: the surrogate pair is checked for being whole and is
    // not turned into its character.
    const std::vector<Case> cases = {
        {"already written", GOOD, GOOD},
        {"keys in another order", R"({"date":"d","original":"hi","role":"me","id":"m1","translation":"t"})",
         R"({"id":"m1","role":"me","original":"hi","translation":"t","date":"d"})"},
        {"no translation", R"({"id":"m1","role":"me","original":"hi","date":"d"})",
         R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d"})"},
        {"nulls", R"({"id":"m1","role":"me","original":"hi","translation":"","language":null,"date":"d","source":null,"extra":null})",
         R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d"})"},
        {"an unknown key", R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d","pictures":[1]})",
         R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d"})"},
        {"an unsorted extra", R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d","extra":{"b":[{"y":1,"x":2}],"a":null}})",
         R"({"id":"m1","role":"me","original":"hi","translation":"","date":"d","extra":{"a":null,"b":[{"x":2,"y":1}]}})"},
        {"a language", R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","language":"ja","date":"d","source":"s"})",
         R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","language":"ja","date":"d","source":"s"})"},
        {"a surrogate pair", R"({"id":"m1","role":"ai","original":"\ud83d\ude00","translation":"","date":"d","extra":["\ud83d\ude00"]})",
         R"({"id":"m1","role":"ai","original":"\ud83d\ude00","translation":"","date":"d","extra":["\ud83d\ude00"]})"},
        {"a language out of place", R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","date":"d","language":"ja"})",
         R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","language":"ja","date":"d"})"},
    };
    for (const auto& c : cases) {
        for (bool journal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (journal ? ", naming a change log" : ""));
            auto read = read_conversation_text(file_with(c.message, journal));
            ASSERT_TRUE(read.has_value()) << read.error();
            ASSERT_EQ(read->messages.size(), 1u);
            EXPECT_EQ(read->messages[0].id, "m1");
            // The kept text is compared, not the fields, since this text is what goes back into a
            // file.
            EXPECT_EQ(read->messages[0].text(), c.written);
            // Without a journal the id is empty, not an error.
            EXPECT_EQ(read->change_log_id, journal ? "0123456789abcdef" : "");
        }
    }
}

// A message as the store writes it, numbered.
std::string numbered(int n) {
    // For 3 this gives the id m3 and the original o3. It has to match the written form exactly,
    // because the kept messages are compared as bytes of the file.
    return R"({"id":"m)" + std::to_string(n) + R"(","role":"ai","original":"o)" + std::to_string(n) +
           R"(","translation":"t","date":"d"})";
}

// The file of `count` numbered messages as the store writes it, read as a
// load reads it: kept, its messages parts of it.
ConversationText kept_file(int count, const std::string& between = ",") {
    std::string text = R"({"id":"c","title":"Shop","updated":"u","messages":[)";
    // The separator goes in front of each message but the first, so a caller can choose one that
    // the store would not write.
    for (int i = 0; i < count; ++i) text += (i ? between : "") + numbered(i);
    text += R"(],"session":{"agent":"codex","id":"s","title":"T"},"journal":"0123456789abcdef"})";
    // Growing by the padding and shrinking back leaves the text as it was but keeps the room
    // behind it, since making a string shorter does not reduce its capacity. The reader may then
    // look past the end of the text without leaving the buffer.
    text.append(READ_PADDING, '\0');
    text.resize(text.size() - READ_PADDING);
    // Taken before the move below; afterwards the capacity of text would no longer tell of this
    // buffer.
    const std::size_t readable = text.capacity();
    auto read = read_conversation_file(std::make_shared<const std::string>(std::move(text)), readable);
    if (!read) {
        // ASSERT macros need a function that returns void, so the failure is recorded by hand and
        // an empty conversation is returned.
        ADD_FAILURE() << read.error();
        return {};
    }
    return std::move(*read);
}

// Changed as a change log changes it: the message's text its own.
void change(ConversationText& c, std::size_t at) {
    // The id stays and the text is new, with the last field left empty: the message no longer has
    // a place in the file and so breaks the run that an answer can view.
    MessageText changed{c.messages[at].id, R"({"id":")" + c.messages[at].id + R"(","role":"ai","original":"o","translation":"new","date":"d"})", {}};
    c.messages[at].take_text(std::move(changed));
}

TEST(ConversationText, TheLoadAnswerViewsTheLongestRunOfMessagesInTheFile) {
    struct Case {
        const char* name;
        int count;
        std::string between;
        std::function<void(ConversationText&)> edit;
        // The messages the file's part holds, as [first, end); none: all copied.
        std::pair<int, int> viewed;
    };
    // Messages form a run only if they follow each other in the file as they do in the answer,
    // with a bare comma between. After the swap the order is 0, 2, 1, 3, 4, where only 3 and 4
    // still do, giving [3, 5). With spaces around the commas no two messages join, and of the
    // equal runs of one the first is taken.
    const std::vector<Case> cases = {
        {"as the file stands", 6, ",", [](ConversationText&) {}, {0, 6}},
        {"one message", 1, ",", [](ConversationText&) {}, {0, 1}},
        {"no messages", 0, ",", [](ConversationText&) {}, {0, 0}},
        {"a message appended", 4, ",",
         [](ConversationText& c) { c.messages.push_back({"m9", numbered(9), {}}); }, {0, 4}},
        {"the first changed", 4, ",", [](ConversationText& c) { change(c, 0); }, {1, 4}},
        {"one in the middle changed: the longer side", 7, ",", [](ConversationText& c) { change(c, 2); }, {3, 7}},
        {"every one changed", 3, ",",
         [](ConversationText& c) {
             // Every message has a text of its own now, so no run is left although the file is
             // still held.
             for (std::size_t i = 0; i < c.messages.size(); ++i) change(c, i);
         },
         {0, 0}},
        {"two moved", 5, ",", [](ConversationText& c) { std::swap(c.messages[1], c.messages[2]); }, {3, 5}},
        {"one removed", 5, ",", [](ConversationText& c) { c.messages.erase(c.messages.begin() + 3); }, {0, 3}},
        {"spaces between them in the file", 4, " , ", [](ConversationText&) {}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationText conversation = kept_file(c.count, c.between);
        c.edit(conversation);
        const ConversationPieces pieces = write_conversation_pieces(conversation);
        // However the answer is divided, its pieces joined have to be byte for byte the text
        // written in one go.
        EXPECT_EQ(pieces.joined(), write_conversation_text(conversation, false));
        const auto [first, end] = c.viewed;
        if (first == end) {
            // With nothing to view, the answer does not hold on to the file either.
            EXPECT_FALSE(pieces.file);
            EXPECT_TRUE(pieces.in_file.empty());
            continue;
        }
        ASSERT_TRUE(pieces.file);
        const std::string& file = *pieces.file;
        EXPECT_TRUE(pieces.in_file.data() >= file.data() && pieces.in_file.data() + pieces.in_file.size() <= file.data() + file.size());
        // Pointers are compared here, not characters: a copy with the same text would pass a
        // comparison of contents but not this one.
        EXPECT_EQ(pieces.in_file.data(), conversation.messages[first].in_file.data());
        // end is one past the run, so its last message is at end - 1. The view has to stop where
        // that message does, before any comma or bracket.
        const auto& last = conversation.messages[end - 1].in_file;
        EXPECT_EQ(pieces.in_file.data() + pieces.in_file.size(), last.data() + last.size());
    }
}

TEST(ConversationText, TheLanguageIsWrittenAfterTheTranslationAndOnlyWhenKnown) {
    Message m;
    m.id = "m1";
    m.role = sessions::Role::ai;
    m.original = "hi";
    m.translation = "やあ";
    m.date = "d";
    // No language has been set, so the key is left out altogether; it is not written as null or as
    // an empty text.
    EXPECT_EQ(message_json(m), R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","date":"d"})");
    m.language = "ja";
    EXPECT_EQ(message_json(m), R"({"id":"m1","role":"ai","original":"hi","translation":"やあ","language":"ja","date":"d"})");
}

// Files written by the last release open in this one, their change log applied.
TEST(ConversationText, AFileOfTheLastReleaseLoadsWithItsChangeLog) {
    test::TempDir dir;
    // The store is given the data folder and looks for conversations below it, so the copies have
    // to lie in this subfolder under their own names.
    const fs::path folder = dir / "data" / "conversations";
    fs::create_directories(folder);
    for (const char* name : {"claude-code-5f1c.json", "claude-code-5f1c.changes"})
        fs::copy_file(fs::path(KAVO_FIXTURES_DIR) / "conversations" / name, folder / name);
    // The id is the file name without its ending, and the change log beside it is found by the
    // same id.
    auto loaded = load_conversation(dir / "data", "claude-code-5f1c");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
    EXPECT_EQ(loaded->head.updated, "2026-12-10T08:01:00.000Z");
    ASSERT_TRUE(loaded->head.session.has_value());
    EXPECT_EQ(loaded->head.session->project, std::optional<std::string>("kavo"));
    // Asserted, since the lines below index into the messages and a shorter list would be read
    // past its end.
    ASSERT_EQ(loaded->messages.size(), 3u);
    // The escaped quotes stay escaped, and source and extra follow the date: a message of the
    // older file comes out in the form that is written today.
    EXPECT_EQ(loaded->messages[1].text(),
              R"({"id":"m2","role":"ai","original":"Done: \"make\" passes.","translation":"完了しました。make が通ります。","date":"2026-12-10T08:00:00.000Z","source":"a-1","extra":{"kind":"reply","tools":[{"name":"Bash","path":"/src"}]}})");
    EXPECT_EQ(loaded->messages[2].id, "m3");
}

}  // namespace
}  // namespace kavo::conversations
