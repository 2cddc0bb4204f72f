/*
 * Checks how raw text is trimmed and cut, and how question and task lists held in JSON become
 * entries. The builders are judged through serialize_entry, so key, text, flag and extras are
 * compared as one string and a change in any of them, or in their order, fails here. The tables
 * run from ordinary lists to wrong types and blanks, which must give fewer entries or none instead
 * of an error.
 */
#include <gtest/gtest.h>

#include "sessions/model_json.h"
#include "sessions/question_entries.h"
#include "sessions/text_rules.h"

namespace kavo::sessions {
namespace {

// The limit is 4000 scalar values, not bytes: "é" takes two bytes in UTF-8, so the exact text is
// 8000 bytes long and still passes whole. One character more and the text is cut to 4000 with "…"
// added after them.
TEST(TextRules, ClipCountsScalarValues) {
    std::string exact;
    for (int i = 0; i < 4000; ++i) exact += "é";
    EXPECT_EQ(clip_text(exact), exact);
    EXPECT_EQ(clip_text(exact + "x"), exact + "…");
    EXPECT_EQ(clip_text(std::string(4001, 'a')), std::string(4000, 'a') + "…");
    EXPECT_EQ(clip_text(""), "");
}

TEST(TextRules, Lines) {
    struct Case {
        std::string_view (*rule)(std::string_view);
        const char* in;
        const char* out;
    };
    // A carriage return goes only when it stands right before the newline, so "a\rb\nc" gives
    // "a\rb". Both kinds of slash end a folder name, and the last one counts whichever it is:
    // "/a/b\\c/d.rs" gives "d.rs".
    const Case cases[] = {
        {first_line, "ls -la\r\nrm x", "ls -la"},
        {first_line, "\nrest", ""},
        {first_line, "", ""},
        {first_line, "one", "one"},
        {first_line, "a\rb\nc", "a\rb"},
        {file_name_of, "C:\\work\\a.txt", "a.txt"},
        {file_name_of, "src/", ""},
        {file_name_of, "README", "README"},
        {file_name_of, "/a/b\\c/d.rs", "d.rs"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule(c.in), c.out) << c.in;
}

// The placeholder is compared after trimming and with its case, so "(No content)" is kept as text.
// The em space U+2003 counts as blank too, which a trim of ASCII spaces alone would miss.
TEST(TextRules, Nonblank) {
    EXPECT_EQ(nonblank_text("  (no content) "), std::nullopt);
    EXPECT_EQ(nonblank_text(" (No content)"), "(No content)");
    EXPECT_EQ(nonblank_text("\u2003"), std::nullopt);
}

std::vector<std::string> entry_texts(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(serialize_entry(e));
    return out;
}

TEST(QuestionEntries, BuildsTextOptionsAndKeys) {
    struct Case {
        const char* questions;
        std::vector<std::string> entries;
    };
    // A blank label is dropped without using up a number, and runs of spaces inside a label shrink
    // to one. The ask is the trimmed id where there is one, otherwise the question. Only a real
    // boolean turns multiple on; the string "true" does not. The key takes the position in the
    // input, so the third item gives K:2 though the first two gave no entry.
    const Case cases[] = {
        {R"([{"header":" Scope ","question":"Which files?","options":[{"label":"All","description":"every file"},"Only  tests",{"label":"  "}],"multiSelect":true}])",
         {R"({"key":"K:0","role":"ai","text":"**Scope**\n\nWhich files?\n\n1. **All**: every file\n2. **Only tests**","translate":false,"extra":{"kind":"question","call":"c","ask":"Which files?","options":["All","Only tests"],"multiple":true}})"}},
        {R"([{"title":" Proceed? "}])",
         {R"({"key":"K:0","role":"ai","text":"Proceed?","translate":false,"extra":{"kind":"question","call":"c","ask":"Proceed?","options":[],"multiple":false}})"}},
        {R"([{"id":" q1 ","question":"Go?","multiSelect":"true"}])",
         {R"({"key":"K:0","role":"ai","text":"Go?","translate":false,"extra":{"kind":"question","call":"c","ask":"q1","options":[],"multiple":false}})"}},
        {R"([3,{"header":"H"},{"options":["Yes",5]}])",
         {R"({"key":"K:2","role":"ai","text":"1. **Yes**","translate":false,"extra":{"kind":"question","call":"c","ask":"","options":["Yes"],"multiple":false}})"}},
        {R"({"question":"not a list"})", {}},
        {R"([{"header":"Only header","options":[]}])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry_texts(question_entries("K", "c", json::parse(c.questions))), c.entries) << c.questions;
        // json sorts the members of an object while ordered_json keeps them as written, so equal
        // results show that the builder does not lean on member order.
        EXPECT_EQ(entry_texts(question_entries("K", "c", ordered_json::parse(c.questions))), c.entries) << c.questions;
    }
}

TEST(QuestionEntries, LongQuestionsAreClipped) {
    json questions = json::array({json{{"question", std::string(5000, 'q')}}});
    auto entries = question_entries("K", "", questions);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, std::string(4000, 'q') + "…");
}

TEST(TasksEntry, ItemsAndStates) {
    struct Case {
        const char* list;
        const char* item_key;
        std::optional<std::string> entry;
    };
    // The states run in step with the numbered lines, so an item dropped for blank text or a wrong
    // type leaves no state behind: four items give two lines and two states. "done" is read as
    // completed, and a number or an unknown word as pending. With no item left under the given key
    // there is no entry at all.
    const Case cases[] = {
        {R"([{"content":"Write  tests","status":"in_progress"},{"content":"  "},{"content":"Ship","status":"done"},"bare"])", "content",
         R"({"key":"T","role":"ai","text":"1. Write tests\n2. Ship","translate":false,"extra":{"kind":"tasks","change":{"to":"list","states":["in_progress","completed"]}}})"},
        {R"([{"step":"Plan","status":"completed"},{"step":"Build","status":1},{"step":"Test","status":"later"}])", "step",
         R"({"key":"T","role":"ai","text":"1. Plan\n2. Build\n3. Test","translate":false,"extra":{"kind":"tasks","change":{"to":"list","states":["completed","pending","pending"]}}})"},
        {R"([{"step":"x"}])", "content", std::nullopt},
        {R"([])", "content", std::nullopt},
        {R"({"content":"x"})", "content", std::nullopt},
    };
    for (const auto& c : cases) {
        auto entry = tasks_entry("T", json::parse(c.list), c.item_key);
        std::optional<std::string> got;
        if (entry) got = serialize_entry(*entry);
        EXPECT_EQ(got, c.entry) << c.list;
    }
}

}  // namespace
}  // namespace kavo::sessions
