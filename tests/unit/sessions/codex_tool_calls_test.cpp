// Codex tool calls as entries and pending calls, and proposed plans.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sessions/codex/codex_tool_calls.h"
#include "sessions/text_rules.h"

namespace kavo::sessions {
namespace {

// Checks how a tool call's name and argument text become entries, and how those entries, together
// with the same raw text, tell whether the call asks for escalation and which step it concerns.
// The tests follow that order: codex_tool_entries runs first, and its result goes to
// escalation_requested and pending_call_key. Keys are built from the record's position and the
// step's index, as in "at500:1". split_proposed_plan is tested on its own at the end. step_of
// returns a reference into the entry it is given, which must hold a StepExtra and outlive the
// result.
const StepExtra& step_of(const Entry& entry) { return std::get<StepExtra>(*entry.extra); }

TEST(CodexToolEntries, ApplyPatchListsTheTouchedFiles) {
    // Five lines name a file, but three steps are expected: the Move line is passed over and a
    // Delete with a blank path gives nothing. Each step shows the last part of its path without
    // trailing blanks, so "/repo/lib.rs  " becomes "lib.rs".
    auto entries = codex::codex_tool_entries(500, "c", "apply_patch",
                                      "*** Begin Patch\n*** Add File: src/new.rs\n+x\n*** Update File: /repo/lib.rs  \n"
                                      "*** Move to: x.rs\n*** Delete File: old.txt\n*** Delete File: \n*** End Patch");
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"new.rs", "lib.rs", "old.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].key, "at500:" + std::to_string(i));
        EXPECT_EQ(entries[i].text, names[i]);
        EXPECT_EQ(step_of(entries[i]), (StepExtra{StepAction::edit, std::nullopt, false}));
    }
    // Escaped inside JSON arguments no line begins with the asterisks.
    auto in_json = codex::codex_tool_entries(500, "c", "apply_patch", R"({"input":"*** Begin Patch\n*** Add File: a.rs\n"})");
    EXPECT_TRUE(in_json.empty());
    // With no entry to take a key from, the key of a first step is still made up from the
    // position, so the call keeps a usable key.
    EXPECT_EQ(codex::pending_call_key(in_json, 500), "at500:0");
    EXPECT_EQ(codex::escalation_requested(in_json, "").kind, CallKind::never_asks);
}

struct CommandCase {
    const char* name;
    const char* tool;
    const char* arguments;
    StepAction action;
    // What the step shows: the title if there is one, else the first line of the command, else the
    // tool's name.
    const char* text;
    // The whole command, set for command steps alone; an empty command is an empty string, not
    // none.
    std::optional<std::string> detail;
    // True when the text came from a title in the arguments; a blank title does not count.
    bool described;
};

TEST(CodexToolEntries, CommandsTitlesAndGenericTools) {
    // A step is a command because one was found in the arguments, not because of the tool's name:
    // exec_command with `xcmd` stays a plain tool. cmd is tried before command, and one of the
    // wrong type is passed over, so 42 gives way to "ls". In an array the parts that are not
    // strings are left out: ["a",1,"b"] gives "a b". Arguments that are not JSON are searched for
    // a quoted cmd; if its escapes cannot be decoded, the text is kept as written, quotes
    // included. Plans and questions belong to their own tools, and empty lists fall back to the
    // tool's name.
    const CommandCase cases[] = {
        {"array command", "shell", R"({"command":["bash","-lc","ls -la"]})", StepAction::command, "bash -lc ls -la",
         "bash -lc ls -la", false},
        {"cmd of wrong type", "shell", R"({"cmd":42,"command":"ls"})", StepAction::command, "ls", "ls", false},
        {"empty array", "shell", R"({"cmd":[]})", StepAction::command, "", "", false},
        {"mixed array", "shell", R"({"cmd":["a",1,"b"]})", StepAction::command, "a b", "a b", false},
        {"title", "exec", R"({"title":"Run the tests","cmd":"make test"})", StepAction::command, "Run the tests",
         "make test", true},
        {"blank title", "exec", R"({"title":"  ","cmd":"make test"})", StepAction::command, "make test", "make test",
         false},
        {"two lines", "shell", R"({"cmd":"cd src\nmake"})", StepAction::command, "cd src", "cd src\nmake", false},
        {"free text cmd", "exec_command", R"(run with cmd : "echo \"hi\"" now)", StepAction::command, "echo \"hi\"",
         "echo \"hi\"", false},
        {"bad escape", "exec_command", R"(cmd: "a\q")", StepAction::command, R"("a\q")", R"("a\q")", false},
        {"not a word boundary", "exec_command", R"(xcmd: "ls")", StepAction::tool, "exec_command", std::nullopt, false},
        {"generic tool", "view_image", R"({"path":"/a.png"})", StepAction::tool, "view_image", std::nullopt, false},
        {"titled tool", "view_image", R"({"title":"Look at it"})", StepAction::tool, "Look at it", std::nullopt, true},
        {"empty plan", "update_plan", R"({"plan":[]})", StepAction::tool, "update_plan", std::nullopt, false},
        {"plan on another tool", "other", R"({"plan":[{"step":"a"}]})", StepAction::tool, "other", std::nullopt, false},
        {"no usable questions", "request_user_input", R"({"questions":[]})", StepAction::tool, "request_user_input",
         std::nullopt, false},
        {"not json", "mcp__db__q", "{", StepAction::tool, "mcp__db__q", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto entries = codex::codex_tool_entries(500, "call", c.tool, c.arguments);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].key, "at500:0") << c.name;
        EXPECT_EQ(entries[0].role, Role::ai);
        EXPECT_EQ(entries[0].text, c.text) << c.name;
        EXPECT_EQ(step_of(entries[0]), (StepExtra{c.action, c.detail, c.described})) << c.name;
        auto cls = codex::escalation_requested(entries, c.arguments);
        EXPECT_EQ(cls.kind, c.action == StepAction::command ? CallKind::shell_command : CallKind::never_asks) << c.name;
        // The subject is the command and not the shown text: in the "title" case the step reads
        // "Run the tests" while the subject is "make test".
        if (c.detail && c.action == StepAction::command) EXPECT_EQ(cls.subject, *c.detail);
    }
}

TEST(CodexToolEntries, LongCommandsAreClipped) {
    std::string command(5000, 'x');
    auto entries = codex::codex_tool_entries(1, "c", "shell", R"({"cmd":")" + command + "\"}");
    // 4000 characters are kept and the ellipsis comes on top of them, so a command of 5000 loses
    // its last 1000.
    EXPECT_EQ(*step_of(entries[0]).detail, std::string(4000, 'x') + "\u2026");
    // The subject is the shortened command as well, so it must not be taken for the full text of a
    // long one.
    EXPECT_EQ(codex::escalation_requested(entries, "").subject, std::string(4000, 'x') + "\u2026");
}

// A command written as free text is found however long it is (once the
// search ran out of JIT stack and the command was dropped).
TEST(CodexToolEntries, LongCommandInFreeTextIsFound) {
    // Both lengths go far beyond what a step keeps, which is why the expected detail below is
    // passed through clip_text.
    for (std::size_t length : {10'000u, 100'000u}) {
        // The same command twice: written has its quotes escaped, as in the arguments, and command
        // is the decoded form. A round adds 11 characters to command, so 10,000 takes 910 rounds
        // and ends at 10,010; the repeated escapes are what makes the search long.
        std::string written, command;
        while (command.size() < length) {
            written += R"(echo \"a b\" )";
            command += R"(echo "a b" )";
        }
        auto entries = codex::codex_tool_entries(1, "c", "exec_command", "run cmd: \"" + written + "\" now");
        ASSERT_EQ(entries.size(), 1u) << length;
        EXPECT_EQ(step_of(entries[0]), (StepExtra{StepAction::command, clip_text(command), false})) << length;
    }
}

TEST(CodexToolEntries, PlansAndQuestions) {
    // A plan becomes one entry for the whole list, its steps numbered from 1 in the text. Their
    // states go into the extra in the same order, so the first state belongs to "1. Read code".
    auto plan = codex::codex_tool_entries(
        500, "c", "update_plan",
        R"({"plan":[{"step":"Read code","status":"completed"},{"step":"Fix","status":"in_progress"}]})");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].key, "at500:0");
    EXPECT_EQ(plan[0].text, "1. Read code\n2. Fix");
    EXPECT_EQ(std::get<TasksExtra>(*plan[0].extra).change,
              TaskChange(TaskList{{TaskState::completed, TaskState::in_progress}}));
    EXPECT_EQ(codex::escalation_requested(plan, "").kind, CallKind::never_asks);

    // Here each question gets an entry of its own, and the _v2 name is accepted too. The entries
    // carry the call id, the same id that a later answer record names.
    auto questions = codex::codex_tool_entries(500, "call_9", "request_user_input_v2",
                                        R"({"questions":[{"question":"A?","options":["x"]},{"question":"B?"}]})");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].key, "at500:0");
    EXPECT_EQ(questions[1].key, "at500:1");
    EXPECT_EQ(std::get<QuestionExtra>(*questions[1].extra).call, "call_9");
    // Two entries but one pending call: it is tied to the first of them.
    EXPECT_EQ(codex::pending_call_key(questions, 500), "at500:0");
}

TEST(EscalationRequested, FindsTheRequestWhateverTheSpacing) {
    // The entries are built once from a plain call and only the arguments change below, so the
    // flag must come from the argument text while the subject "ls" comes from the entries.
    auto entries = codex::codex_tool_entries(1, "c", "shell", R"({"cmd":"ls"})");
    // Blanks or a tab may stand around the colon, and the name may be without quotes, as in the
    // free-text row. The value counts, so false is no request, and so does the case of the
    // letters: "With_" is another name.
    const std::pair<const char*, bool> cases[] = {
        {R"({"cmd":"ls","sandbox_permissions": "require_escalated"})", true},
        {R"({"cmd":"ls", "with_escalated_permissions" : true})", true},
        {R"({"cmd":"ls", "with_escalated_permissions" : false})", false},
        {"cmd: \"ls\" with_escalated_permissions :\ttrue", true},
        {R"({"cmd":"ls","With_escalated_permissions":true})", false},
    };
    for (const auto& [arguments, flag] : cases) {
        auto cls = codex::escalation_requested(entries, arguments);
        EXPECT_EQ(cls.kind, CallKind::shell_command);
        EXPECT_EQ(cls.flag, flag) << arguments;
        EXPECT_EQ(cls.subject, "ls");
    }
}

// A code cell runs several commands, each a step of its own; of them only
// the call whose own arguments ask for escalation is held back, and when the
// cell does not say which one asks, none is named.
TEST(EscalationRequested, NamesTheCommandOfACellThatAsks) {
    struct Case {
        const char* name;
        const char* cell;
        // The commands that become steps. This can be fewer than the cell runs, since a template
        // or single-quoted command gets none.
        std::vector<std::string> commands;
        bool flag;
        // Empty when a request was found but cannot be pinned to one step; the flag stays true
        // then, so the request itself is not lost.
        std::string subject;
        // The bare "at500" is the key of no step and stands for a request nobody is named for;
        // "at500:1" names the second step.
        std::string key;
    };
    // A mark counts for the call whose braces enclose it, before or after its cmd. Braces and
    // quotes in strings, templates or comments must not be counted, or the "echo }" call would
    // seem to end early and the mark would go to the wrong command. Two marked calls, or a mark
    // outside them with several commands, name none. A lone command is named even if its mark sits
    // in a variable. Commands without a step still count as commands: with `rm ${f}` in the cell,
    // "ls -la" is not alone and must not be blamed. When no call asks, the first step is given
    // with the flag off.
    const Case cases[] = {
        {"the second asks",
         "const a = await tools.exec_command({cmd: \"ls -la\"});\n"
         "const b = await tools.exec_command({cmd: \"rm -rf build\", sandbox_permissions: \"require_escalated\", "
         "justification: \"clean {old} files\"});\ntext(b.output);",
         {"ls -la", "rm -rf build"}, true, "rm -rf build", "at500:1"},
        {"the first asks, its mark before its command",
         "await tools.exec_command({sandbox_permissions: 'require_escalated', cmd: \"rm -rf build\"});\n"
         "await tools.exec_command({cmd: \"ls\"});",
         {"rm -rf build", "ls"}, true, "rm -rf build", "at500:0"},
        {"braces and quotes inside strings and comments",
         "// {cmd: 'x'} and \"\n"
         "await tools.exec_command({cmd: \"echo }\", workdir: '{'});\n"
         "/* } */ await tools.exec_command({justification: `a } b ${c}`, cmd: \"make deploy\", "
         "with_escalated_permissions: true});",
         {"echo }", "make deploy"}, true, "make deploy", "at500:1"},
        {"none asks", "await tools.exec_command({cmd: \"ls -la\"}); await tools.exec_command({cmd: \"rm -rf build\"});",
         {"ls -la", "rm -rf build"}, false, "ls -la", "at500:0"},
        {"the mark outside every call",
         "const opts = {sandbox_permissions: \"require_escalated\"};\n"
         "await tools.exec_command({cmd: \"ls -la\", ...opts}); await tools.exec_command({cmd: \"rm -rf build\", ...opts});",
         {"ls -la", "rm -rf build"}, true, "", "at500"},
        {"both ask",
         "await tools.exec_command({cmd: \"rm -rf build\", sandbox_permissions: \"require_escalated\"});\n"
         "await tools.exec_command({cmd: \"rm -rf dist\", sandbox_permissions: \"require_escalated\"});",
         {"rm -rf build", "rm -rf dist"}, true, "", "at500"},
        {"one command, its mark in a variable",
         "const p = \"require_escalated\"; await tools.exec_command({cmd: \"rm -rf build\", sandbox_permissions: p});",
         {"rm -rf build"}, true, "rm -rf build", "at500:0"},
        // A command written in a form the cell's reader does not take (a
        // template or a single-quoted string) has no step; when it is the one
        // that asks, none is named, not the command beside it.
        {"the one asking is a template",
         "await tools.exec_command({cmd: \"ls -la\"});\n"
         "await tools.exec_command({cmd: `rm -rf ${dir}`, sandbox_permissions: \"require_escalated\"});",
         {"ls -la"}, true, "", "at500"},
        {"the one asking is single-quoted, among two read ones",
         "await tools.exec_command({cmd: \"ls -la\"}); await tools.exec_command({cmd: \"pwd\"});\n"
         "await tools.exec_command({with_escalated_permissions: true, cmd : 'rm -rf build'});",
         {"ls -la", "pwd"}, true, "", "at500"},
        {"the one asking is read, beside a template",
         "await tools.exec_command({cmd: `ls ${dir}`});\n"
         "await tools.exec_command({cmd: \"rm -rf build\", sandbox_permissions: \"require_escalated\"});",
         {"rm -rf build"}, true, "rm -rf build", "at500:0"},
        {"a template's mark outside every call",
         "const opts = {sandbox_permissions: \"require_escalated\"};\n"
         "await tools.exec_command({cmd: \"ls -la\", ...opts}); await tools.exec_command({cmd: `rm ${f}`, ...opts});",
         {"ls -la"}, true, "", "at500"},
        {"cmd in a string or a comment is no command",
         "// run it with {cmd: `x`}\n"
         "await tools.exec_command({cmd: \"rm -rf build\", justification: 'not cmd: `y`', "
         "sandbox_permissions: \"require_escalated\"});",
         {"rm -rf build"}, true, "rm -rf build", "at500:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = codex::codex_tool_entries(500, "call", "exec", c.cell);
        // Stops the case here if the counts differ, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(entries.size(), c.commands.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].key, "at500:" + std::to_string(i));
            EXPECT_EQ(entries[i].text, c.commands[i]);
            EXPECT_EQ(step_of(entries[i]), (StepExtra{StepAction::command, c.commands[i], false}));
        }
        // The whole cell is passed again beside the entries, because the marks and the commands
        // that have no step can be seen only there.
        auto cls = codex::escalation_requested(entries, c.cell);
        EXPECT_EQ(cls.kind, CallKind::shell_command);
        EXPECT_EQ(cls.flag, c.flag);
        EXPECT_EQ(cls.subject, c.subject);
        // The result carries a key when it has a step, or none, to name; otherwise the first
        // step's key applies. As the fallback gives "at500:0" here, the expected "at500" and
        // "at500:1" can come only from the result itself.
        EXPECT_EQ(cls.key.value_or(codex::pending_call_key(entries, 500)), c.key);
    }
}

TEST(SplitProposedPlan, CutsBeforePlanAndAfter) {
    // The text is cut into up to three trimmed parts with fixed keys. The part before keeps the
    // plain key, so a message without a plan has the same key as the opening of one with a plan.
    auto entries = codex::split_proposed_plan("K", "Here it is.\n<proposed_plan>\n# Plan\n1. Do X\n</proposed_plan>\nApprove?");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "K");
    EXPECT_EQ(entries[0].text, "Here it is.");
    EXPECT_FALSE(entries[0].extra);
    EXPECT_EQ(entries[1].key, "K:plan");
    EXPECT_EQ(entries[1].text, "# Plan\n1. Do X");
    // The extra marks the plan entry; the text around it has none.
    EXPECT_EQ(entries[1].extra, Extra(PlanExtra{}));
    EXPECT_EQ(entries[2].key, "K:after");
    EXPECT_EQ(entries[2].text, "Approve?");

    // A plan of nothing but blanks makes no entry, and neither do the empty parts around it.
    auto blank = codex::split_proposed_plan("K", "<proposed_plan>  \n </proposed_plan>");
    EXPECT_TRUE(blank.empty());
    // Without a closing tag there is no plan, and the message stays whole with the tag in it.
    auto unclosed = codex::split_proposed_plan("K", "A <proposed_plan> B");
    ASSERT_EQ(unclosed.size(), 1u);
    EXPECT_EQ(unclosed[0].text, "A <proposed_plan> B");
    // Just the first plan is cut out. Nothing stands before it, so there is no "K" entry and the
    // plan comes first; the second plan stays in the rest with its tags.
    auto two = codex::split_proposed_plan("K", "<proposed_plan>1</proposed_plan> mid <proposed_plan>2</proposed_plan>");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].key, "K:plan");
    EXPECT_EQ(two[1].text, "mid <proposed_plan>2</proposed_plan>");
    // This placeholder counts as an empty message, even with blanks around it.
    EXPECT_TRUE(codex::split_proposed_plan("K", " (no content) ").empty());
    // The plan ends at the nearest closing tag; cutting at the last one would pull "b" and a stray
    // tag into it.
    auto nearest = codex::split_proposed_plan("K", "<proposed_plan>a</proposed_plan>b</proposed_plan>");
    EXPECT_EQ(nearest[0].text, "a");
    EXPECT_EQ(nearest[1].text, "b</proposed_plan>");
}

}  // namespace
}  // namespace kavo::sessions
