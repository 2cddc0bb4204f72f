// One Codex record line at a time: what it adds and what it changes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sessions/codex/codex_record.h"

namespace kavo::sessions {
namespace {

// Feeds single record lines to codex::read_codex_record and checks the ParsedLine that comes back:
// session facts, an event with changes such as mode, turn state and pending or answered calls, and
// entries to show. Each test calls the reader afresh, so no state passes from one line to the
// next. The number given beside the line comes back in entry keys ("at40") and in the place of a
// picture, which ties an entry to its record. Most tests are tables whose rows carry a line, or a
// fragment spliced into a fixed one by a helper such as meta, with the expected result.
std::string meta(const std::string& payload_tail) {
    return R"({"timestamp":"T","type":"session_meta","payload":{"id":"S","cwd":"/w/app")" + payload_tail + "}}\n";
}

TEST(CodexRecord, SessionMetaSources) {
    struct Case {
        std::string tail;
        bool automated;
        // Empty when the source names no app; automated is checked apart from it, because an
        // unknown source has no app and is not automated either.
        std::optional<AppKind> app;
    };
    // The originator matters for "vscode": "Codex Desktop" makes it the desktop app, and another
    // or missing originator leaves it the editor. A source that is neither a string nor null
    // counts as automated whatever its shape, so 7, true and ["a"] end up beside "exec" and "mcp".
    // Null, a missing source and an unknown word like "web" decide nothing.
    const Case cases[] = {
        {R"(,"source":"cli")", false, AppKind::terminal},
        {R"(,"source":"vscode","originator":"Codex Desktop")", false, AppKind::desktop},
        {R"(,"source":"vscode","originator":"codex_vscode")", false, AppKind::editor},
        {R"(,"source":"vscode")", false, AppKind::editor},
        {R"(,"source":"exec")", true, std::nullopt},
        {R"(,"source":"mcp")", true, std::nullopt},
        {R"(,"source":{"subagent":"review"})", true, std::nullopt},
        {R"(,"source":["a"])", true, std::nullopt},
        {R"(,"source":true)", true, std::nullopt},
        {R"(,"source":7)", true, std::nullopt},
        {R"(,"source":null)", false, std::nullopt},
        {"", false, std::nullopt},
        {R"(,"source":"web")", false, std::nullopt},
    };
    for (const auto& c : cases) {
        ParsedLine line = codex::read_codex_record(meta(c.tail), 0);
        EXPECT_EQ(line.session_id, "S") << c.tail;
        EXPECT_EQ(line.cwd, "/w/app");
        EXPECT_EQ(line.automated, c.automated) << c.tail;
        EXPECT_EQ(line.event.app, c.app) << c.tail;
        EXPECT_EQ(line.event.timestamp, "T");
        EXPECT_TRUE(line.entries.empty());
    }
}

TEST(CodexRecord, PoliciesAndTurns) {
    struct Case {
        const char* line;
        std::optional<std::string> mode;
        // Three outcomes: false when a turn begins, true when it ends, and none when the line says
        // nothing about turns. A caller that took none for false would see a token_count line as
        // the start of a turn.
        std::optional<bool> turn_over;
    };
    // A policy is taken when it is a string; an object or a number gives no mode but does no other
    // harm. For thread_settings_applied it is read inside thread_settings, so the same key
    // directly in the payload is ignored. The outer type is checked first: "task_started" under
    // "compacted" starts no turn.
    const Case cases[] = {
        {R"({"type":"turn_context","payload":{"approval_policy":"on-request"}})", "on-request", std::nullopt},
        {R"({"type":"turn_context","payload":{"approval_policy":{"granular":true}}})", std::nullopt, std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"task_started"}})", std::nullopt, false},
        {R"({"type":"event_msg","payload":{"type":"task_complete"}})", std::nullopt, true},
        {R"({"type":"event_msg","payload":{"type":"turn_aborted","reason":"interrupted"}})", std::nullopt, true},
        {R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"approval_policy":"never"}}})",
         "never", std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"approval_policy":1}}})",
         std::nullopt, std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"thread_settings_applied","approval_policy":"never"}})", std::nullopt,
         std::nullopt},
        {R"({"type":"event_msg","payload":{"type":"token_count"}})", std::nullopt, std::nullopt},
        {R"({"type":"event_msg","payload":{"message":"x"}})", std::nullopt, std::nullopt},
        {R"({"type":"compacted","payload":{"type":"task_started"}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ParsedLine line = codex::read_codex_record(c.line, 0);
        EXPECT_EQ(line.event.mode, c.mode) << c.line;
        EXPECT_EQ(line.event.turn_over, c.turn_over) << c.line;
    }
}

TEST(CodexRecord, UnreadableLinesGiveNothing) {
    // Most of these hold a valid task_started somewhere, so a reader that stopped at the first
    // useful value would wrongly accept them. Known keys must have the right type even where the
    // record makes no use of them (role 5), and must not occur twice; nothing but blank space may
    // follow the closing brace. The broken `tru` shows that unknown values are still checked for
    // syntax, and the last line holds a byte that is not valid UTF-8.
    const char* lines[] = {
        "",
        "not json",
        "42",
        "[]",
        R"({"timestamp":"T","type":"event_msg"})",
        R"({"timestamp":"T","type":"event_msg","payload":null})",
        R"({"timestamp":"T","type":null,"payload":{"type":"task_started"}})",
        R"({"timestamp":1,"type":"event_msg","payload":{"type":"task_started"}})",
        R"({"timestamp":"T","type":"event_msg","type":"event_msg","payload":{"type":"task_started"}})",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started","type":"task_started"}})",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started"}} {})",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started"},"extra":tru})",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started","role":5}})",
        R"({"timestamp":"T","type":"response_item","payload":{"type":"message","role":"user","content":"hi"}})",
        R"({"timestamp":"T","type":"response_item","payload":{"type":"message","role":"user","content":[null]}})",
        R"({"timestamp":"T","type":"response_item","payload":{"type":"message","role":"user","content":[{"text":1}]}})",
        R"({"timestamp":"T","type":"event_msg","payload":[]})",
        "{\"timestamp\":\"\xff\",\"type\":\"event_msg\",\"payload\":{\"type\":\"task_started\"}}",
    };
    // Compared whole with an empty ParsedLine, because a bad record is dropped entirely: not even
    // its readable timestamp "T" may remain.
    for (const char* text : lines) EXPECT_EQ(codex::read_codex_record(text, 9), ParsedLine{}) << text;
    // Keys it does not know are passed over, whatever they hold; null is absent.
    ParsedLine ok = codex::read_codex_record(
        R"({"timestamp":null,"ty\u0070e":"event_msg","x":{"a":[1,2.5e3,null,{"b":"\u00e9"}]},"payload":{"type":"task_started","cwd":null}}  )"
        "\n",
        0);
    // An empty optional does not equal false, so this also proves that the record was accepted.
    EXPECT_EQ(ok.event.turn_over, false);
    EXPECT_EQ(ok.event.timestamp, std::nullopt);
}

// The content is spliced in as raw JSON, not quoted, so a caller can pass an array of blocks or a
// bare null.
std::string user_message(const std::string& content) {
    return R"({"timestamp":"T","type":"response_item","payload":{"type":"message","role":"user","content":)" + content +
           "}}\n";
}

TEST(CodexRecord, UnusedValuesKeepTheLine) {
    // One value nested 100,000 deep. Skipping it with one recursive call per bracket could exhaust
    // the stack, and a depth limit would lose the line although the value is not needed.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string lines[] = {
        R"({"timestamp":"T","type":"event_msg","x":)" + deep + R"(,"payload":{"type":"task_started"}})",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started","x":)" + deep + "}}",
        R"({"timestamp":"T","type":"event_msg","payload":{"type":"task_started","source":{"x":)" + deep + "}}}",
        R"({"timestamp":"T","type":"event_msg","x":"cut \udc00","payload":{"type":"task_started","x":["\ud800"]}})",
        R"({"timestamp":"T","\udc00":1,"type":"event_msg","payload":{"\ud800\u0041":{"\udbff":2},"type":"task_started"}})",
    };
    // The message is cut to 100 characters, since a failure would otherwise print some 200,000
    // brackets.
    for (const auto& line : lines) EXPECT_EQ(codex::read_codex_record(line, 0).event.turn_over, false) << line.substr(0, 100);
}

TEST(CodexRecord, PersonMessages) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> text;  // none: no entry
        // Places of the pictures within the content array, counted from 0 over blocks of every
        // type: in "image tags" the picture stands between two texts and so is block 1.
        std::vector<std::uint64_t> blocks;
    };
    // A request header is a line of its own with one to three hashes, blanks allowed after the
    // colon, and the text after the last one is kept: in "last header" A is dropped and B remains.
    // Four hashes, or words after the colon, make it ordinary text. Texts are joined with a blank
    // line, so "a" and "b" give "a\n\nb" and the unknown block between them leaves no trace.
    // AGENTS.md instructions and environment reminders are removed, yet a picture beside them
    // still makes an entry.
    const Case cases[] = {
        {"plain", R"([{"type":"input_text","text":"  Fix it  "}])", "Fix it", {}},
        {"header", R"([{"type":"input_text","text":"context\n## My request for Codex:\nDo X"}])", "Do X", {}},
        {"last header",
         R"([{"type":"input_text","text":"# My request:\nA\n### My request for Codex: \t\nB"}])", "B", {}},
        {"four hashes", R"([{"type":"input_text","text":"#### My request:\nB"}])", "#### My request:\nB", {}},
        {"header then text on its line", R"([{"type":"input_text","text":"# My request: now\nB"}])",
         "# My request: now\nB", {}},
        {"agents", R"([{"type":"input_text","text":"\n\n  # AGENTS.md instructions for /w\nx"}])", std::nullopt, {}},
        {"agents with picture",
         R"([{"type":"input_text","text":"# AGENTS.md instructions for /w"},{"type":"input_image","image_url":"data:"}])",
         "", {1}},
        {"picture only", R"([{"type":"input_text"},{"type":"input_image","image_url":"data:image/png;base64,AA"}])", "",
         {1}},
        {"image tags", R"([{"type":"input_text","text":"<image name=[Image #1]>"},{"type":"input_image"},{"type":"input_text","text":"</image>Look"}])",
         "Look", {1}},
        {"joined texts", R"([{"type":"input_text","text":"a"},{"type":"x"},{"type":"input_text","text":"b"}])", "a\n\nb",
         {}},
        {"reminder only", R"([{"type":"input_text","text":"<environment_context>x</environment_context>"}])",
         std::nullopt, {}},
        {"no content", "null", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        ParsedLine line = codex::read_codex_record(user_message(c.content), 40);
        // No entry differs from an entry with empty text: "picture only" expects the latter.
        if (!c.text) {
            EXPECT_TRUE(line.entries.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(line.entries.size(), 1u) << c.name;
        const Entry& e = line.entries[0];
        EXPECT_EQ(e.key, "at40");
        EXPECT_EQ(e.role, Role::me);
        EXPECT_EQ(e.text, *c.text) << c.name;
        EXPECT_FALSE(e.extra);
        std::vector<std::uint64_t> blocks;
        for (const Picture& p : e.pictures) {
            // A picture is noted by record and block, here 40 and 1, with no file set, so its data
            // can be found again in the record.
            EXPECT_EQ(p.at, 40u);
            EXPECT_FALSE(p.file);
            blocks.push_back(p.block);
        }
        EXPECT_EQ(blocks, c.blocks) << c.name;
    }
}

TEST(CodexRecord, AssistantAndOtherRoles) {
    // An assistant's text is split at its proposed plan, which gets a key of its own, so one
    // record yields two entries. The input_image block is ignored here, while in a user message it
    // would be kept.
    auto assistant = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Hi <proposed_plan>P</proposed_plan>"},{"type":"input_image"}]}})",
        7);
    ASSERT_EQ(assistant.entries.size(), 2u);
    EXPECT_EQ(assistant.entries[0].key, "at7");
    EXPECT_EQ(assistant.entries[0].role, Role::ai);
    EXPECT_TRUE(assistant.entries[0].pictures.empty());
    EXPECT_EQ(assistant.entries[1].key, "at7:plan");
    auto developer = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"message","role":"developer","content":[{"type":"input_text","text":"x"}]}})",
        7);
    EXPECT_TRUE(developer.entries.empty());
}

TEST(CodexRecord, ToolCallsAndOutputs) {
    // The arguments are JSON inside a JSON string, so they are decoded twice: once with the
    // record, then again to find the command, whose array parts are joined with spaces. The
    // pending call carries the key of its first step, "at100:0", so the two can be matched later.
    auto call = codex::read_codex_record(
        R"({"timestamp":"T","type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\"cat README.md\"],\"with_escalated_permissions\":true}","call_id":"c1"}})",
        100);
    ASSERT_EQ(call.entries.size(), 1u);
    EXPECT_EQ(call.entries[0].text, "bash -lc cat README.md");
    ASSERT_EQ(call.event.calls.size(), 1u);
    EXPECT_EQ(call.event.calls[0],
              (PendingCall{"c1", "at100:0", CallKind::shell_command, true, "bash -lc cat README.md"}));

    // A custom call has its text in input. With no call_id it is still recorded as pending, under
    // an empty id.
    auto custom = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"custom_tool_call","name":"apply_patch","input":"*** Update File: a.rs\n"}})",
        5);
    ASSERT_EQ(custom.entries.size(), 1u);
    EXPECT_EQ(custom.entries[0].text, "a.rs");
    EXPECT_EQ(custom.event.calls[0], (PendingCall{"", "at5:0", CallKind::never_asks, false, ""}));

    // Arguments of the wrong type are not replaced by input: they yield no command, and the entry
    // falls back to the tool's name.
    auto object_args = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":{"cmd":"ls"},"input":"{\"cmd\":\"ls\"}"}})",
        5);
    EXPECT_EQ(object_args.entries[0].text, "shell");
    // Null counts as absent, so here input is used and the command is found.
    auto null_args = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":null,"input":"{\"cmd\":\"ls\"}"}})",
        5);
    EXPECT_EQ(null_args.entries[0].text, "ls");

    // The output looks like answers to questions, but for a custom call it is not read as such;
    // the call is just marked as answered.
    auto custom_out = codex::read_codex_record(
        R"({"type":"response_item","payload":{"type":"custom_tool_call_output","call_id":"c2","output":"{\"answers\":{\"a\":{\"answers\":[\"x\"]}}}"}})",
        5);
    EXPECT_TRUE(custom_out.entries.empty());
    EXPECT_EQ(custom_out.event.answered, std::vector<std::string>{"c2"});
}

TEST(CodexRecord, AnswersToQuestions) {
    struct Case {
        const char* name;
        std::string output;  // JSON text of the "output" value
        bool with_call;
        std::optional<AnswerExtra> answer;
    };
    auto out = [](const char* json_text) { return std::string(json_text); };
    const Case cases[] = {
        {"two members", out(R"("{\"answers\":{\"b\":{\"answers\":[\"yes\",3]},\"a\":{\"answers\":[]}}}")"), true,
         AnswerExtra{"c", {{"a", {}}, {"b", {"yes"}}}, false}},
        {"all empty", out(R"("{\"answers\":{\"a\":{\"answers\":[]},\"b\":{}}}")"), true,
         AnswerExtra{"c", {{"a", {}}, {"b", {}}}, true}},
        {"no members", out(R"("{\"answers\":{}}")"), true, AnswerExtra{"c", {}, true}},
        {"escaped key", out(R"("{\"\\u0061nswers\":{\"q\":{\"answers\":[\"x\"]}}}")"), true,
         AnswerExtra{"c", {{"q", {"x"}}}, false}},
        {"answers not object", out(R"("{\"answers\":[]}")"), true, std::nullopt},
        {"not json", out(R"("Exit code 0")"), true, std::nullopt},
        {"output object", out(R"({"answers":{}})"), true, std::nullopt},
        {"no call id", out(R"("{\"answers\":{}}")"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line = R"({"type":"response_item","payload":{"type":"function_call_output",)" +
                           std::string(c.with_call ? R"("call_id":"c",)" : "") + R"("output":)" + c.output + "}}";
        ParsedLine parsed = codex::read_codex_record(line, 3);
        // The call counts as answered even if its output cannot be read as answers, such as "Exit
        // code 0". Without a call id nothing is marked and no entry is made, however good the
        // output.
        EXPECT_EQ(parsed.event.answered, c.with_call ? std::vector<std::string>{"c"} : std::vector<std::string>{})
            << c.name;
        if (!c.answer) {
            EXPECT_TRUE(parsed.entries.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(parsed.entries.size(), 1u) << c.name;
        EXPECT_EQ(parsed.entries[0].key, "at3");
        EXPECT_EQ(parsed.entries[0].text, "");
        EXPECT_EQ(parsed.entries[0].extra, Extra(*c.answer)) << c.name;
    }
}

}  // namespace
}  // namespace kavo::sessions
