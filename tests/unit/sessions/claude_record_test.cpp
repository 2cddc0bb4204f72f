/*
 * Feeds single transcript lines to claude::read_claude_record and compares the ParsedLine that
 * comes back: its entries, its event and its common fields. The ConversationFixture tests address
 * the lines of conversation.jsonl by position, so inserting a line there shifts the indexes they
 * use. The ClaudeRecord tests build their lines in place or take them from other fixtures, and
 * cover malformed, deeply nested and very long input. A line's byte offset is passed along with
 * its bytes because keys and picture references are made from it. The last test calls
 * claude::person_text directly for the rules that decide which part of a prompt a person wrote.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sessions/claude/claude_record.h"
#include "sessions/model_json.h"
#include "claude_fixture.h"

namespace kavo::sessions {
namespace {

using testing::fixture_lines;

// Comparing serialized entries checks the optional parts as well, and a mismatch prints as
// readable JSON.
std::vector<std::string> entry_texts(const ParsedLine& line) {
    std::vector<std::string> out;
    for (const auto& e : line.entries) out.push_back(serialize_entry(e));
    return out;
}

// GoogleTest builds a new fixture object for each test, so the file is read and parsed again and
// no test sees changes made by another.
class ConversationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& line : fixture_lines("conversation.jsonl"))
            parsed.push_back(claude::read_claude_record(line.bytes, line.offset));
        // The second read yields the same lines in the same order, so lines[i] is the source of
        // parsed[i]; tests use it to look up offsets.
        lines = fixture_lines("conversation.jsonl");
    }
    std::vector<testing::FixtureLine> lines;
    std::vector<ParsedLine> parsed;
};

TEST_F(ConversationFixture, UnknownRecordTypesGiveOnlyCommonFields) {
    EXPECT_EQ(parsed[0], ParsedLine{});
    EXPECT_EQ(parsed[19], ParsedLine{});
    EXPECT_EQ(parsed[1].custom_title, "Cart fixes");
    EXPECT_EQ(parsed[1].cwd, "/home/mina/work/shop");
    EXPECT_EQ(parsed[1].event.timestamp, "2025-10-01T08:59:00.000Z");
    EXPECT_EQ(parsed[1].event.app, AppKind::terminal);
    EXPECT_TRUE(parsed[1].entries.empty());
}

TEST_F(ConversationFixture, PromptDropsRemindersAndPastedTags) {
    const auto& p = parsed[2];
    ASSERT_EQ(p.entries.size(), 1u);
    // The raw string needs its own delimiter j, because the text holds "sum(items)" followed by a
    // quote, which would end a plain raw string too early.
    EXPECT_EQ(serialize_entry(p.entries[0]),
              R"j({"key":"u-001","role":"me","text":"Please fix the cart total.\ntotal = sum(items)","translate":false})j");
    // turn_over has three states: true when the turn has ended, false while it is running, and no
    // value when the line says nothing about it. Comparing with false therefore also fails on a
    // missing value.
    EXPECT_EQ(p.event.turn_over, false);
    EXPECT_EQ(p.event.mode, "default");
    EXPECT_FALSE(p.automated);
}

// The number in a key is the block's position in the message content, not a running count of
// entries. Block 1 yields no entry here, and the keys go 0, 2, 3 instead of closing the gap.
TEST_F(ConversationFixture, AssistantBlocksKeepTheirIndexes) {
    const auto& p = parsed[3];
    EXPECT_EQ(entry_texts(p), (std::vector<std::string>{
        R"({"key":"a-001:0","role":"ai","text":"The total ignores discounts.","translate":false,"extra":{"kind":"thought"}})",
        R"({"key":"a-001:2","role":"ai","text":"I will look at the cart.","translate":false})",
        R"({"key":"a-001:3","role":"ai","text":"cart.ts","translate":false,"extra":{"kind":"step","action":"read","described":false}})",
    }));
    ASSERT_EQ(p.event.calls.size(), 1u);
    // The second value repeats the key of the entry "a-001:3", which ties the pending call to the
    // step on show. A call that never asks carries an empty subject.
    EXPECT_EQ(p.event.calls[0], (PendingCall{"toolu_01", "a-001:3", CallKind::never_asks, false, ""}));
    EXPECT_EQ(p.event.turn_over, false);
}

// A plain result closes its call by id and leaves both the entries and the turn state alone, so
// the missing turn_over must not be read as false.
TEST_F(ConversationFixture, ToolResultAnswersTheCall) {
    const auto& p = parsed[4];
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(p.event.answered, std::vector<std::string>{"toolu_01"});
    EXPECT_FALSE(p.event.turn_over.has_value());
}

// Lines that are not a person's words still move the turn. An interruption, an API error, a
// synthetic reply and a stop hook summary end it, while a task notification or another program's
// prompt keeps it running without an entry. Command tags, local output and meta lines leave it
// unset.
TEST_F(ConversationFixture, TurnsAndNonPersonLines) {
    struct Case {
        std::size_t line;
        std::optional<bool> turn_over;
        std::size_t entries;
    };
    const Case cases[] = {
        {5, true, 0},    // interrupted request
        {6, std::nullopt, 0},  // command tags
        {7, std::nullopt, 0},  // local command output
        {9, std::nullopt, 0},  // meta
        {11, true, 0},   // API error
        {12, true, 0},   // synthetic reply
        {13, true, 0},   // stop hook summary
        {15, false, 0},  // task notification: working, no entry
        {16, false, 0},  // another program's prompt: working, no entry
        {20, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parsed[c.line].event.turn_over, c.turn_over);
        EXPECT_EQ(parsed[c.line].entries.size(), c.entries);
    }
    EXPECT_EQ(parsed[20].event.app, AppKind::editor);
}

// A prompt with no words must still give an entry, or the picture would vanish from the
// conversation. The picture is stored as a reference: "at" is the byte offset of the line and
// "block" the position within its content.
TEST_F(ConversationFixture, PictureOnlyPromptStartsATurn) {
    const auto& p = parsed[8];
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(serialize_entry(p.entries[0]),
              fmt::format(R"({{"key":"u-006","role":"me","text":"","translate":false,"pictures":[{{"at":{},"block":1}}]}})",
                          lines[8].offset));
    EXPECT_EQ(p.event.turn_over, false);
}

// The whole ParsedLine is compared, so a sidechain line that leaked an entry or a turn state into
// the main conversation would fail here.
TEST_F(ConversationFixture, SidechainGivesTitleAndFolderOnly) {
    ParsedLine expected;
    expected.cwd = "/home/mina/work/shop";
    expected.custom_title = "Side";
    EXPECT_EQ(parsed[10], expected);
}

TEST_F(ConversationFixture, GrantedRulesAndAutomation) {
    EXPECT_EQ(parsed[14].event.granted_rules,
              (std::vector<std::string>{"Bash(npm test:*)", "WebFetch(domain:example.com)"}));
    const auto& sdk = parsed[17];
    EXPECT_TRUE(sdk.automated);
    EXPECT_FALSE(sdk.event.app.has_value());
    ASSERT_EQ(sdk.entries.size(), 1u);
    // Without a usable id in the record the key is built from the line's offset, which differs
    // from line to line within one file.
    EXPECT_EQ(sdk.entries[0].key, fmt::format("at{}", lines[17].offset));
    EXPECT_EQ(sdk.entries[0].text, "Thanks <b>a lot</b>");
    EXPECT_TRUE(parsed[18].entries.empty());  // wholly wrapped in one tag pair
}

TEST_F(ConversationFixture, PartialLastLineGivesNothing) {
    // Guards the fixture itself: a line feed added at the end of the file would become the last
    // byte and the line would no longer be a partial one.
    EXPECT_EQ(lines.back().bytes.back(), 'i');
    EXPECT_EQ(parsed.back(), ParsedLine{});
}

TEST(ClaudeRecord, MalformedLinesGiveEmptyResults) {
    auto lines = fixture_lines("malformed.jsonl");
    // The exact count stops the loop from passing with nothing to check if the fixture came back
    // empty or cut.
    ASSERT_EQ(lines.size(), 23u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.bytes);
        EXPECT_EQ(claude::read_claude_record(line.bytes, line.offset), ParsedLine{});
    }
}

// A null uuid leads to the offset key "at120", a null isMeta does not make the line meta, and a
// null cwd stays unset. Blanks around the object and a CR LF ending are accepted.
TEST(ClaudeRecord, NullCountsAsAbsentAndWhiteSpaceIsAllowed) {
    auto p = claude::read_claude_record(
        "  \t{\"type\":\"user\",\"uuid\":null,\"isMeta\":null,\"cwd\":null,\"message\":{\"content\":\"Hello\"}}  \r\n", 120);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].key, "at120");
    EXPECT_FALSE(p.cwd.has_value());
    auto none = claude::read_claude_record(R"({"type":"user","uuid":"x","message":null})", 0);
    EXPECT_TRUE(none.entries.empty());
}

// The app and the automated flag are decided separately: "sdk-py" sets only the flag, "sdk-ide"
// sets both, and "CLI" sets neither because case counts. The blank title in the template must come
// out as no title.
TEST(ClaudeRecord, EntrypointsAndTitles) {
    struct Case {
        const char* entrypoint;
        std::optional<AppKind> app;
        bool automated;
    };
    const Case cases[] = {
        {"cli", AppKind::terminal, false},         {"claude-desktop", AppKind::desktop, false},
        {"claude-vscode", AppKind::editor, false}, {"jetbrains", AppKind::editor, false},
        {"sdk-py", std::nullopt, true},            {"sdk-ide", AppKind::editor, true},
        {"CLI", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto p = claude::read_claude_record(
            fmt::format(R"({{"type":"system","entrypoint":"{}","customTitle":"   "}})", c.entrypoint), 0);
        EXPECT_EQ(p.event.app, c.app) << c.entrypoint;
        EXPECT_EQ(p.automated, c.automated) << c.entrypoint;
        EXPECT_FALSE(p.custom_title.has_value());
    }
}

// "tool_use" and a missing stop reason leave the turn running, since more is to follow; the other
// reasons listed end it. The synthetic model ends it without a reason, and its text gives no
// entry.
TEST(ClaudeRecord, StopReasons) {
    struct Case {
        const char* message;
        std::optional<bool> turn_over;
    };
    const Case cases[] = {
        {R"({"model":"m","stop_reason":"tool_use","content":[]})", false},
        {R"({"model":"m","stop_reason":"end_turn","content":[]})", true},
        {R"({"model":"m","stop_reason":"refusal","content":[]})", true},
        {R"({"model":"m","stop_reason":"stop_sequence","content":[]})", true},
        {R"({"model":"m","content":[]})", false},
        {R"({"model":"<synthetic>","content":[{"type":"text","text":"x"}]})", true},
    };
    for (const auto& c : cases) {
        auto p = claude::read_claude_record(fmt::format(R"({{"type":"assistant","message":{}}})", c.message), 0);
        EXPECT_EQ(p.event.turn_over, c.turn_over) << c.message;
        EXPECT_TRUE(p.entries.empty());
    }
    EXPECT_EQ(claude::read_claude_record(R"({"type":"assistant"})", 0).event.turn_over, false);
}

TEST(ClaudeRecord, EscapedKeysAreReadAsTheirText) {
    auto p = claude::read_claude_record(R"({"typ\u0065":"user","message":{"content":"caf\u00e9"}})", 9);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].text, "café");
}

TEST(ClaudeRecord, DeepNestingIsRefusedOnlyWhereATreeIsBuilt) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Both prefixes end in an open object, and each row adds the deep value and the closing
    // brackets that fit its prefix.
    const std::string prompt = R"({"type":"user","message":{"content":"hi"},)";
    const std::string call = R"({"type":"assistant","message":{"model":"m","content":[{"type":"tool_use","id":"t",)";
    struct Case {
        std::string line;
        bool kept;  // one entry; else the line is refused
    };
    const Case cases[] = {
        {prompt + R"("extra":)" + deep + "}", true},
        {prompt + R"("extra":)" + deep + "]}", false},  // one closing too many
        {prompt + R"("extra":)" + std::string(100000, '[') + "}", false},
        {prompt + R"("toolUseResult":{"stdout":)" + deep + "}}", true},
        {call + R"("name":"Bash","input":{"command":"ls","other":)" + deep + "}}]}}", true},
        {call + R"("input":{"command":"ls","other":)" + deep + R"(},"name":"Bash"}]}})", true},
        {call + R"("name":"Bash","input":{"command":"ls"},"caller":)" + deep + "}]}}", true},
        // Built into a tree: refused past the cap.
        {call + R"("name":"TodoWrite","input":{"todos":)" + deep + "}}]}}", false},
        {call + R"("name":"TodoWrite","input":{"todos":)" + std::string(200, '[') + std::string(200, ']') + "}}]}}",
         false},
    };
    for (const auto& c : cases) {
        // Cuts the trace to 120 characters, since the full lines can run to 200,000 brackets.
        SCOPED_TRACE(c.line.substr(0, 120));
        auto p = claude::read_claude_record(c.line, 0);
        if (c.kept) {
            EXPECT_EQ(p.entries.size(), 1u);
        } else {
            EXPECT_EQ(p, ParsedLine{});
        }
    }
}

// Values the reader never uses: deep ones and lone surrogate escapes keep the
// line; deep values that are built into a tree still refuse it.
TEST(ClaudeRecord, UnusedValuesKeepTheLine) {
    auto lines = fixture_lines("unused_values.jsonl");
    ASSERT_EQ(lines.size(), 8u);
    struct Case {
        std::size_t line;
        std::vector<std::string> entries;
        std::vector<PendingCall> calls;
        std::vector<std::string> answered;
    };
    // The middle part shared by answer entries; a row puts the key before it and the call id after
    // it.
    const std::string dismissed = R"(,"role":"ai","text":"","translate":false,"extra":{"kind":"answer","call":")";
    const Case cases[] = {
        {0, {R"({"key":"n-deep-extra","role":"me","text":"Deep extra","translate":false})"}, {}, {}},
        {1, {R"({"key":"n-deep-result")" + dismissed + R"(toolu_n2","chosen":[],"dismissed":true}})"}, {}, {"toolu_n2"}},
        {2,
         {R"({"key":"n-deep-input:0","role":"ai","text":"rm -rf build","translate":false,"extra":{"kind":"step","action":"command","detail":"rm -rf build","described":false}})"},
         {{"toolu_n3", "n-deep-input:0", CallKind::shell_command, false, "rm -rf build"}},
         {}},
        {3, {R"({"key":"n-lone-value","role":"me","text":"Cut value","translate":false})"}, {}, {}},
        {4, {R"({"key":"n-lone-key","role":"me","text":"Cut key","translate":false})"}, {}, {}},
        {5,
         {R"({"key":"n-lone-input:0","role":"ai","text":"ls","translate":false,"extra":{"kind":"step","action":"command","detail":"ls","described":false}})"},
         {{"toolu_n6", "n-lone-input:0", CallKind::shell_command, false, "ls"}},
         {}},
        {6, {}, {}, {}},
        {7, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto p = claude::read_claude_record(lines[c.line].bytes, lines[c.line].offset);
        EXPECT_EQ(entry_texts(p), c.entries);
        EXPECT_EQ(p.event.calls, c.calls);
        EXPECT_EQ(p.event.answered, c.answered);
    }
    // The refused lines give nothing at all, not even their timestamps.
    EXPECT_EQ(claude::read_claude_record(lines[6].bytes, 0), ParsedLine{});
    EXPECT_EQ(claude::read_claude_record(lines[7].bytes, 0), ParsedLine{});
}

TEST(ClaudeRecord, LoneSurrogatesInUsedTextReadAsReplacementCharacters) {
    const std::pair<std::string, std::string> prompts[] = {
        {R"("cut \udc00")", "cut \uFFFD"},
        {R"([{"type":"text","text":"\ud83d"}])", "\uFFFD"},
        {R"("\ud800\u0041 and \ud83d\ude00")", "\uFFFDA and \U0001F600"},
        {R"("\ud800\ud800\udc00")", "\uFFFD\U00010000"},
    };
    for (const auto& [content, text] : prompts) {
        auto p = claude::read_claude_record(R"({"type":"user","uuid":"u","message":{"content":)" + content + "}}", 0);
        ASSERT_EQ(p.entries.size(), 1u) << content;
        EXPECT_EQ(p.entries[0].text, text) << content;
    }
    auto call = claude::read_claude_record(
        R"({"type":"assistant","message":{"model":"m","content":[{"type":"tool_use","id":"t","name":"Bash","input":{"command":"ls \udc00"}}]}})",
        0);
    ASSERT_EQ(call.event.calls.size(), 1u);
    EXPECT_EQ(call.event.calls[0].subject, "ls \uFFFD");
}

TEST(ClaudeRecord, AdversarialPromptsStayLinear) {
    // Quadratic scanning would take hours on these; the test's time-out catches it.
    std::string openings;
    for (int i = 0; i < 200000; ++i) openings += "<system-reminder>";
    std::string tags = "see ";
    for (int i = 0; i < 200000; ++i) tags += "<pasted_content ";
    for (const auto& text : {openings, tags}) {
        auto p = claude::read_claude_record(R"({"type":"user","uuid":"u","message":{"content":")" + text + R"("}})", 0);
        // The text of nothing but unclosed reminders starts with a tag and gives no entry; the one
        // that starts with "see " counts as a person's prompt.
        ASSERT_EQ(p.entries.size(), text == tags ? 1u : 0u);
    }
    // 200,000 unused keys, each with a small array, check that skipping keys does not grow slower
    // with the number already passed.
    std::string many_keys = R"({"type":"user","message":{"content":"hi"})";
    for (int i = 0; i < 200000; ++i) many_keys += ",\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "]";
    many_keys += "}";
    EXPECT_EQ(claude::read_claude_record(many_keys, 0).entries.size(), 1u);
}

// Closed reminders are cut out and the rest is trimmed; no value means that nothing of the
// person's is left. A leading tag with a hyphen in its name drops the text even when words follow
// it, while "<b>" drops it only if the pair wraps the whole. The closing tag must match in case,
// so "<b>x</B>" stays.
TEST(PersonText, Rules) {
    struct Case {
        const char* text;
        std::optional<std::string> person;
    };
    const Case cases[] = {
        {"  hello  ", "hello"},
        {"<system-reminder>x</system-reminder>", std::nullopt},
        {"<system-reminder>a</system-reminder>keep<system-reminder>b</system-reminder>", "keep"},
        {"see <system-reminder>unclosed", "see <system-reminder>unclosed"},
        {"<system-reminder>unclosed", std::nullopt},  // a tag name with a hyphen
        {"<pasted_content>body</pasted_content>", "body"},
        {"[Request interrupted by user]", std::nullopt},
        {"<command-name>/x</command-name> trailing", std::nullopt},
        {"<b>bold</b>", std::nullopt},
        {"<b>bold</b> and more", "<b>bold</b> and more"},
        {"<b", "<b"},
        {"<>x", "<>x"},
        {"<b>x</B>", "<b>x</B>"},
        {"\u3000\u00a0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(claude::person_text(c.text), c.person) << c.text;
}

}  // namespace
}  // namespace kavo::sessions
