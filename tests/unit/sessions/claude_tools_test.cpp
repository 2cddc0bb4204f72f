/*
 * Checks how tool calls and their results in transcript lines turn into entries, pending calls and
 * answers. The ToolsFixture tests parse tools.jsonl through claude::read_claude_record and look at
 * the same lines from different sides: what is shown, what waits for approval, and what a later
 * result answers. A call id links these views, for example "toolu_22", which appears in a question
 * entry and again in the lines that answer it. The ClaudeTools tests call the helpers directly,
 * for name and path rules, task numbers, wrap-up actions and clipping. Rows address fixture lines
 * by index, so new lines belong at the end of that file.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "claude_fixture.h"
#include "sessions/claude/claude_record.h"
#include "sessions/claude/claude_tools.h"
#include "sessions/model_json.h"

namespace kavo::sessions {
namespace {

using testing::fixture_lines;

// The unnamed namespace gives this helper internal linkage, so the function of the same name in
// the record tests does not clash with it at link time.
std::vector<std::string> entry_texts(const ParsedLine& line) {
    std::vector<std::string> out;
    for (const auto& e : line.entries) out.push_back(serialize_entry(e));
    return out;
}

class ToolsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        lines = fixture_lines("tools.jsonl");
        // Parsing in file order keeps parsed[i] next to lines[i]; the picture row needs both, as
        // its expected entry contains the offset of its line.
        for (const auto& line : lines) parsed.push_back(claude::read_claude_record(line.bytes, line.offset));
    }
    std::vector<testing::FixtureLine> lines;
    std::vector<ParsedLine> parsed;
};

// The shown text is a short form of the input. File tools show the last part of the path, so a
// path that ends in a slash gives an empty text, and Bash shows its description or, without one,
// the first line of the command. "cd src && make\r\nmake test" is shown as "cd src && make", while
// the detail keeps both lines and "described" is false.
TEST_F(ToolsFixture, EveryToolOfTheTable) {
    struct Case {
        std::size_t line;
        // One block can give no entry, one or several: the wrap-up call in row 12 gives a finish
        // mark under "K:0" and a question under "K:0:ask". The order is part of the check.
        std::vector<std::string> entries;
    };
    const std::string clipped_write = "";  // the path ends with "/"
    // A plan or question call with nothing usable falls back to a plain tool step named after the
    // tool, as rows 15 and 17 show. Question keys keep the position in the input: row 16 yields
    // ":0:0" and ":0:2", because the one between them gives no entry. Files in row 18 are counted
    // the same way, and the caption comes after them.
    const Case cases[] = {
        {0, {R"({"key":"t-bash:0","role":"ai","text":"Run the cart tests","translate":false,"extra":{"kind":"step","action":"command","detail":"npm test -- cart\nnpm run lint","described":true}})"}},
        {1, {R"({"key":"t-bash2:0","role":"ai","text":"cd src && make","translate":false,"extra":{"kind":"step","action":"command","detail":"cd src && make\r\nmake test","described":false}})"}},
        {2, {R"({"key":"t-read:0","role":"ai","text":"cart.ts","translate":false,"extra":{"kind":"step","action":"read","described":false}})"}},
        {3, {R"({"key":"t-edit:0","role":"ai","text":"cart.ts","translate":false,"extra":{"kind":"step","action":"edit","described":false}})"}},
        {4, {R"({"key":"t-write:0","role":"ai","text":"","translate":false,"extra":{"kind":"step","action":"edit","described":false}})"}},
        {5, {R"({"key":"t-multi:0","role":"ai","text":"a.ts","translate":false,"extra":{"kind":"step","action":"edit","described":false}})"}},
        {6, {R"({"key":"t-nb:0","role":"ai","text":"analysis.ipynb","translate":false,"extra":{"kind":"step","action":"edit","described":false}})"}},
        {7, {R"({"key":"t-grep:0","role":"ai","text":"discount\\s*=","translate":false,"extra":{"kind":"step","action":"search","described":false}})",
             R"({"key":"t-grep:1","role":"ai","text":"**/*.test.ts","translate":false,"extra":{"kind":"step","action":"search","described":false}})"}},
        {8, {R"({"key":"t-web:0","role":"ai","text":"https://example.com/docs","translate":false,"extra":{"kind":"step","action":"web","described":false}})",
             R"({"key":"t-web:1","role":"ai","text":"cart discount rounding","translate":false,"extra":{"kind":"step","action":"web","described":false}})"}},
        {9, {R"({"key":"t-todo:0","role":"ai","text":"1. Write tests\n2. Ship","translate":false,"extra":{"kind":"tasks","change":{"to":"list","states":["in_progress","completed"]}}})"}},
        {10, {}},
        {11, {R"({"key":"t-plan:0","role":"ai","text":"","translate":false,"extra":{"kind":"tasks","change":{"to":"advance"}}})",
              R"({"key":"t-plan:1","role":"ai","text":"","translate":false,"extra":{"kind":"tasks","change":{"to":"mark","done":[2,4],"start":5}}})",
              R"({"key":"t-plan:2","role":"ai","text":"","translate":false,"extra":{"kind":"tasks","change":{"to":"mark","done":[]}}})",
              R"({"key":"t-plan:3","role":"ai","text":"1. Fix total","translate":false,"extra":{"kind":"tasks","change":{"to":"list","states":["completed"]}}})"}},
        {12, {R"({"key":"K:0","role":"ai","text":"","translate":false,"extra":{"kind":"tasks","change":{"to":"finish"}}})",
              R"({"key":"K:0:ask","role":"ai","text":"Tests pass.\n\n**What next?**\n\n1. **Commit**\n2. **Deploy**: deploy it","translate":false,"extra":{"kind":"question","call":"toolu_18","ask":"What next?","options":["Commit","Deploy"],"multiple":false,"replies":["","deploy it"]}})"}},
        {13, {R"({"key":"t-wrap0:0","role":"ai","text":"","translate":false,"extra":{"kind":"tasks","change":{"to":"finish"}}})"}},
        {14, {R"({"key":"t-exit:0","role":"ai","text":"## Plan\n1. Fix the total\n2. Add tests","translate":false,"extra":{"kind":"plan","call":"toolu_20"}})"}},
        {15, {R"({"key":"t-exit0:0","role":"ai","text":"ExitPlanMode","translate":false,"extra":{"kind":"step","action":"tool","described":false}})"}},
        {16, {R"({"key":"t-ask:0:0","role":"ai","text":"**Scope**\n\nWhich files?\n\n1. **All**: every file\n2. **Only tests**","translate":false,"extra":{"kind":"question","call":"toolu_22","ask":"Which files?","options":["All","Only tests"],"multiple":true}})",
              R"({"key":"t-ask:0:2","role":"ai","text":"Deploy now?","translate":false,"extra":{"kind":"question","call":"toolu_22","ask":"q3","options":[],"multiple":false}})"}},
        {17, {R"({"key":"t-ask0:0","role":"ai","text":"AskUserQuestion","translate":false,"extra":{"kind":"step","action":"tool","described":false}})"}},
        {18, {fmt::format(R"({{"key":"K2:0:0","role":"ai","text":"A.PNG","translate":false,"extra":{{"kind":"picture","picture":{{"at":{},"block":0,"file":0}}}}}})", lines[18].offset),
              R"({"key":"K2:0:2","role":"ai","text":"report.pdf","translate":false,"extra":{"kind":"step","action":"tool","described":false}})",
              R"({"key":"K2:0:caption","role":"ai","text":"Here","translate":true})"}},
        {19, {R"({"key":"t-mcp:0","role":"ai","text":"db: run query","translate":false,"extra":{"kind":"step","action":"tool","described":false}})",
              R"({"key":"t-mcp:1","role":"ai","text":"ccd session: x","translate":false,"extra":{"kind":"step","action":"tool","described":false}})",
              R"({"key":"t-mcp:2","role":"ai","text":"bash","translate":false,"extra":{"kind":"step","action":"tool","described":false}})",
              R"({"key":"t-mcp:3","role":"ai","text":"Task","translate":false,"extra":{"kind":"step","action":"tool","described":false}})"}},
        {20, {R"({"key":"t-noinput:0","role":"ai","text":"","translate":false,"extra":{"kind":"step","action":"command","detail":"","described":false}})",
              R"({"key":"t-noinput:1","role":"ai","text":"","translate":false,"extra":{"kind":"step","action":"tool","described":false}})"}},
        {21, {R"({"key":"t-late:0","role":"ai","text":"late.txt","translate":false,"extra":{"kind":"step","action":"edit","described":false}})"}},
        {28, {R"({"key":"t-unknownblock:1","role":"ai","text":"After.","translate":false})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Compares whole lists, so a surplus entry fails as surely as a missing one.
        EXPECT_EQ(entry_texts(parsed[c.line]), c.entries);
    }
}

// The subject holds what an approval has to judge, unlike the shortened text of the entry: the
// full path instead of "cart.ts", both lines of the command, and the raw name
// "mcp__mcp__db__run_query" instead of "db: run query". Shortening it would make different calls
// look alike.
TEST_F(ToolsFixture, PendingCallsForApproval) {
    struct Case {
        std::size_t line;
        // Values are given in the order call id, entry key, kind, flag and subject. A call without
        // an id is still listed, with an empty first value, and calls that never ask have an empty
        // subject.
        std::vector<PendingCall> calls;
    };
    const Case cases[] = {
        {0, {{"toolu_01", "t-bash:0", CallKind::shell_command, false, "npm test -- cart\nnpm run lint"}}},
        {2, {{"toolu_03", "t-read:0", CallKind::never_asks, false, ""}}},
        {3, {{"toolu_04", "t-edit:0", CallKind::file_change, false, "/home/mina/work/shop/src/cart.ts"}}},
        {4, {{"toolu_05", "t-write:0", CallKind::file_change, true, "/home/mina/work/shop/docs/"}}},
        {6, {{"toolu_07", "t-nb:0", CallKind::file_change, false, "/home/mina/nb/analysis.ipynb"}}},
        {8, {{"toolu_10", "t-web:0", CallKind::web_fetch, false, "https://example.com/docs"},
             {"toolu_11", "t-web:1", CallKind::web_search, false, ""}}},
        {19, {{"toolu_25", "t-mcp:0", CallKind::other_tool, false, "mcp__mcp__db__run_query"},
              {"toolu_26", "t-mcp:1", CallKind::never_asks, false, ""},
              {"toolu_27", "t-mcp:2", CallKind::never_asks, false, ""},
              {"toolu_28", "t-mcp:3", CallKind::never_asks, false, ""}}},
        {20, {{"toolu_29", "t-noinput:0", CallKind::shell_command, false, ""}, {"", "t-noinput:1", CallKind::never_asks, false, ""}}},
        {21, {{"toolu_30", "t-late:0", CallKind::file_change, true, "/a/b/late.txt"}}},
        {28, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parsed[c.line].event.calls, c.calls);
    }
}

// A result's ids are reported in "answered" whether or not an entry follows. Questions and plans
// get an answer entry, and so does a rejection, even of a file change such as "toolu_05". The
// ordinary results of "toolu_01", "toolu_08" and "toolu_09" produce none.
TEST_F(ToolsFixture, AnswersToQuestionsAndPlans) {
    struct Case {
        std::size_t line;
        std::vector<std::string> answered;
        std::vector<std::string> entries;
    };
    // An empty "chosen" list has two meanings, and "dismissed" tells them apart: true in the
    // rejected rows, false for the accepted plan in row 26, where there was nothing to pick.
    const Case cases[] = {
        {22, {"toolu_22"}, {R"({"key":"r-ask","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_22","chosen":[{"ask":"Another","picked":["B1","B2"]},{"ask":"Which files?","picked":["All"]}],"dismissed":false}})"}},
        {23, {"toolu_22"}, {R"({"key":"r-dismiss","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_22","chosen":[],"dismissed":true}})"}},
        {24, {"toolu_05"}, {R"({"key":"r-reject","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_05","chosen":[],"dismissed":true}})"}},
        {25, {"toolu_01"}, {}},
        {26, {"toolu_20"}, {R"({"key":"r-plan","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_20","chosen":[],"dismissed":false}})"}},
        {27, {"toolu_08", "toolu_09"}, {}},
        // The CLI writes a rejection as string content, in either key order.
        {29, {"toolu_31"}, {R"({"key":"r-reject-text","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_31","chosen":[],"dismissed":true}})"}},
        {30, {"toolu_32"}, {R"({"key":"r-reject-late","role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":"toolu_32","chosen":[],"dismissed":true}})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parsed[c.line].event.answered, c.answered);
        EXPECT_EQ(entry_texts(parsed[c.line]), c.entries);
        // A result must leave the turn state unset; a value here would override what earlier lines
        // said about the turn.
        EXPECT_FALSE(parsed[c.line].event.turn_over.has_value());
    }
}

// A leading "mcp__" is removed, even twice, then the first "__" becomes a colon and a space, and
// the remaining underscores become spaces. "a___b" splits into "a" and "_b", which is why the
// result has two spaces after the colon.
TEST(ClaudeTools, GenericToolText) {
    const std::pair<const char*, const char*> cases[] = {
        {"mcp__tracker__create_issue", "tracker: create issue"},
        {"mcp__mcp__db__run_query", "db: run query"},
        {"Task", "Task"},
        {"", ""},
        {"a___b", "a:  b"},
        {"mcp__", ""},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(claude::generic_tool_text(name), text) << name;
}

// The extension is compared without regard to case and must be complete, so "jpgx" fails. A name
// with no dot is taken as a whole, which lets "png" pass, and a dot in a folder name such as
// "dir.png" does not count.
TEST(ClaudeTools, PicturePaths) {
    const std::pair<const char*, bool> cases[] = {
        {"/tmp/shot.JPeG", true}, {"/tmp/dir.png/notes", false}, {"png", true}, {"webp", true},
        {"/tmp/a.gif", true},     {"/tmp/a.pdf", false},         {"jpgx", false}, {"", false},
    };
    for (const auto& [path, picture] : cases) EXPECT_EQ(claude::is_picture_path(path), picture) << path;
}

TEST(ClaudeTools, TaskNumbersAndWrapUpActions) {
    // Keeps non-negative numbers written as integers, up to the largest 64-bit value. The string
    // "3" is dropped, and so are 1.5, 2.0 and 1e2: a fraction or an exponent makes a number
    // floating point, even when its value is whole.
    EXPECT_EQ(claude::task_numbers(json::parse(R"([2,-1,1.5,"3",4,2.0,1e2,18446744073709551615])")),
              (std::vector<std::uint64_t>{2, 4, 18446744073709551615ull}));
    EXPECT_TRUE(claude::task_numbers(json::parse("5")).empty());
    // Four items give three actions, as the bare 7 is skipped. White space in a label is trimmed
    // and joined, so " Say\n hi " becomes "Say hi", and a missing or blank message takes the
    // label. An item with just an action uses that as its label, with a capital, and its message
    // stays empty.
    auto actions = claude::wrap_up_actions(json::parse(R"([{"label":"Open PR"},{"action":" merge "},{"label":" Say\n hi ","message":"  "},7])"));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].label, "Open PR");
    EXPECT_EQ(actions[0].message, "Open PR");
    EXPECT_EQ(actions[1].label, "Merge");
    EXPECT_EQ(actions[1].message, "");
    EXPECT_EQ(actions[2].label, "Say hi");
    EXPECT_EQ(actions[2].message, "Say hi");
    auto entries = claude::claude_tool_entries("K", 0, 0, "c", "mcp__ccd_turn__wrap_up",
                                       json::parse(R"({"ask":"Next?","actions":[{"label":"Open PR"}]})"));
    // The first entry is the finish mark and the second the question, whose text begins with the
    // bold ask because no summary was given.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, "**Next?**\n\n1. **Open PR**");
}

// A search pattern of 5,000 letters is cut to 4,000 plus an ellipsis, but a plan of 10,000 stays
// whole, since a person has to read it in full before approving it.
TEST(ClaudeTools, LongTextsAreClippedButPlansAreNot) {
    std::string pattern(5000, 'p');
    auto grep = claude::claude_tool_entries("K", 0, 0, "c", "Grep", json{{"pattern", pattern}});
    EXPECT_EQ(grep[0].text, std::string(4000, 'p') + "…");
    std::string plan(10000, 'x');
    auto exit = claude::claude_tool_entries("K", 0, 0, "c", "ExitPlanMode", json{{"plan", plan}});
    EXPECT_EQ(exit[0].text, plan);
    // With no input at all the command step must still appear, with empty text and detail. The key
    // comes back as passed in, so the block number seen in fixture keys is added by the caller.
    auto bash = claude::claude_tool_entries("K", 0, 0, "c", "Bash", json());
    EXPECT_EQ(serialize_entry(bash[0]),
              R"({"key":"K","role":"ai","text":"","translate":false,"extra":{"kind":"step","action":"command","detail":"","described":false}})");
}

TEST(ClaudeTools, LargeUnusedInputIsNotKept) {
    // A Write call's content is never shown: the reader must still accept it.
    std::string content(3 << 20, 'a');
    // The content of 3 MiB stands before the path, so the reader has to get past it to find
    // "file_path" and cannot stop early.
    std::string line = R"({"type":"assistant","uuid":"w","message":{"model":"m","content":[{"type":"tool_use","id":"t","name":"Write","input":{"content":")" +
                       content + R"(","file_path":"/x/big.bin"}}]}})";
    auto p = claude::read_claude_record(line, 0);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].text, "big.bin");
    // The full path must reach the pending call although the entry shows just "big.bin".
    EXPECT_EQ(p.event.calls[0].subject, "/x/big.bin");
}

}  // namespace
}  // namespace kavo::sessions
