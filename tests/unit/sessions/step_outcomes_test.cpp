// Steps that did not run through: the readers tell refused, failed and cut
// short calls, the replay carries that to the step's entry, and the follower
// sends a step again once a later line settles it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "claude_fixture.h"
#include "record_folders.h"
#include "sessions/claude/claude_record.h"
#include "sessions/codex/codex_record.h"
#include "sessions/model_json.h"
#include "sessions/record_files.h"
#include "sessions/step_outcomes.h"
#include "support/temp_dir.h"

namespace kavo::sessions {
// Readable in failure messages.
void PrintTo(const CallOutcome& outcome, std::ostream* out) {
    *out << outcome.call << ": " << step_outcome_text(outcome.outcome);
}
// googletest finds PrintTo by argument-dependent lookup, so the overloads stand in kavo::sessions
// beside the types and not in the testing namespace below.
void PrintTo(const SettledStep& step, std::ostream* out) { *out << step.key << ": " << step_outcome_text(step.outcome); }
}  // namespace kavo::sessions

namespace kavo::sessions::testing {
namespace {

const std::string CODEX_ID = "0199d4e5-6f70-7a81-9c2d-3e4f5a6b7c8d";
// Built from CODEX_ID, so it has to stay below it: globals in one file are initialized from top to
// bottom.
const fs::path CODEX_FIXTURE =
    fs::path(KAVO_FIXTURES_DIR) / "codex" / ("rollout-2025-10-04T10-00-00-" + CODEX_ID + ".jsonl");
const std::string CLAUDE_ID = "2b7c9d1e-4f6a-4b8c-9d0e-1f2a3b4c5d6e";

// Splits the fixture into lines that keep their newline and know their byte offset: "ab\ncd\n"
// gives "ab\n" at 0 and "cd\n" at 3. The offsets matter because the keys of Codex entries are made
// from them.
std::vector<FixtureLine> codex_fixture_lines() {
    std::string text = test::read_file(CODEX_FIXTURE);
    std::vector<FixtureLine> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        // The + 1 keeps the newline with its line and makes `end` the start of the next one. The
        // fixture must therefore end with a newline.
        std::size_t end = text.find('\n', pos) + 1;
        lines.push_back({text.substr(pos, end - pos), pos});
        pos = end;
    }
    return lines;
}

// Takes the lines from `from` up to but not including `to`, so consecutive calls that share a
// boundary, such as 0 to 2 and 2 to 4, neither repeat nor skip a line.
std::string joined(const std::vector<FixtureLine>& lines, std::size_t from, std::size_t to) {
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) bytes += lines[i].bytes;
    return bytes;
}

// The outcome of every step entry, by key: "ran" when it has none.
std::map<std::string, std::string> step_outcomes(const std::vector<Entry>& entries) {
    std::map<std::string, std::string> out;
    for (const Entry& entry : entries) {
        // Prompts, replies and answers carry no StepExtra and are left out, so the maps compared
        // below speak of steps alone.
        if (!entry.extra || !std::holds_alternative<StepExtra>(*entry.extra)) continue;
        const auto& outcome = std::get<StepExtra>(*entry.extra).outcome;
        // A key that comes twice keeps its last outcome, so this map cannot show that a step was
        // sent twice. Tests that care about this also count the entries.
        out[entry.key] = outcome ? std::string(step_outcome_text(*outcome)) : "ran";
    }
    return out;
}

TEST(StepOutcomes, ClaudeCodeResultsTellRefusedFailedAndInterruptedCalls) {
    struct Case {
        // Index into the fixture's lines, counted from 0.
        std::size_t line;
        std::vector<CallOutcome> outcomes;
        bool cut_short;
    };
    // A call's own line has no outcome yet; that comes with its result. An interruption notice
    // sets cut_short and names no call, while a result that was stopped names its call and leaves
    // cut_short unset.
    const Case cases[] = {
        {1, {}, false},                                               // the Edit call
        {2, {{"toolu_01Q8", StepOutcome::refused}}, false},           // the user said no
        {3, {}, true},                                                // "[Request interrupted by user for tool use]"
        {6, {{"toolu_01R2", StepOutcome::failed}}, false},            // a fetch answered 404
        {8, {{"toolu_01R3", StepOutcome::failed}}, false},            // tests exited 1
        {10, {}, false},                                              // a read that worked
        {12, {{"toolu_01R5", StepOutcome::interrupted}}, false},      // stopped while it ran
        {13, {}, true},                                               // the same after the stopped command
        {15, {}, false},                                              // a call left without a result
        {16, {}, true},                                               // "[Request interrupted by user]"
        {20, {{"toolu_01R7", StepOutcome::refused}}, false},          // one of two edits refused
        {21, {{"toolu_01R8", StepOutcome::interrupted}}, false},      // and the other called off with it
    };
    auto lines = fixture_lines("outcomes.jsonl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The reader is given a single line and nothing from before it, so the outcome must be
        // readable from that line alone.
        ParsedLine parsed = claude::read_claude_record(lines[c.line].bytes, lines[c.line].offset);
        EXPECT_EQ(parsed.event.outcomes, c.outcomes);
        EXPECT_EQ(parsed.event.cut_short, c.cut_short);
    }
    // The refusal still answers the call for the standing and as an answer.
    ParsedLine refusal = claude::read_claude_record(lines[2].bytes, lines[2].offset);
    // A refused call must still count as answered; otherwise it would stay among the pending
    // calls.
    EXPECT_EQ(refusal.event.answered, std::vector<std::string>{"toolu_01Q8"});
    // Guards the access to entries[0] below.
    ASSERT_EQ(refusal.entries.size(), 1u);
    EXPECT_TRUE(std::get<AnswerExtra>(*refusal.entries[0].extra).dismissed);
}

TEST(StepOutcomes, CodexOutputsTellRefusedAndFailedCalls) {
    struct Case {
        const char* name;
        std::string type;
        std::string output;  // JSON text of the "output" value
        std::optional<StepOutcome> outcome;
    };
    // Turns the text into a JSON string literal. A structured output thus becomes JSON inside a
    // JSON string, and the reader has to parse it a second time to reach the exit code.
    auto text = [](const std::string& s) { return to_json_text(ordered_json(s)); };
    // The status must come from the place meant for it. An exit_code of 3 inside the output text
    // loses to the metadata's 0, and "Exit code: 9" or "Process exited with code 4" after
    // "Output:" is the command's own text. Likewise, the words of a refusal in the middle of a
    // longer sentence are no refusal. The last row passes an object instead of a string, and its
    // exit_code is not looked at.
    const Case cases[] = {
        {"declined command", "function_call_output", text("exec command rejected by user"), StepOutcome::refused},
        {"declined patch", "custom_tool_call_output", text("patch rejected by user"), StepOutcome::refused},
        {"structured, exit 1", "function_call_output",
         text(R"({"output":"FAIL\n","metadata":{"exit_code":1,"duration_seconds":0.5}})"), StepOutcome::failed},
        {"structured, exit 0", "function_call_output",
         text(R"({"output":"ok\n","metadata":{"exit_code":0,"duration_seconds":0.5}})"), std::nullopt},
        {"structured, spaced", "function_call_output",
         text(R"({"output": "x", "metadata": {"exit_code": 127, "duration_seconds": 0.1}})"), StepOutcome::failed},
        {"an exit code inside the output text", "function_call_output",
         text(R"({"output":"{\"exit_code\":3}","metadata":{"exit_code":0}})"), std::nullopt},
        {"free-form, exit 2", "function_call_output", text("Exit code: 2\nWall time: 4.2 seconds\nOutput:\nerror\n"),
         StepOutcome::failed},
        {"free-form, exit 0", "function_call_output", text("Exit code: 0\nWall time: 1 seconds\nOutput:\nExit code: 9\n"),
         std::nullopt},
        {"session, exited 1", "function_call_output",
         text("Chunk ID: 1a\nWall time: 0.2 seconds\nProcess exited with code 1\nOriginal token count: 2\nOutput:\nno\n"),
         StepOutcome::failed},
        {"session, exited 0", "function_call_output",
         text("Chunk ID: 1a\nWall time: 0.2 seconds\nProcess exited with code 0\nOutput:\nProcess exited with code 4\n"),
         std::nullopt},
        {"session still running", "function_call_output",
         text("Chunk ID: 1a\nWall time: 10 seconds\nProcess running with session ID 3\nOutput:\n"), std::nullopt},
        // A call cut short: the output Codex fills in for a call left without
        // one, and what it writes for a tool it stopped while it ran.
        {"filled in for a missing output", "function_call_output", text("aborted"), StepOutcome::interrupted},
        {"shell command stopped", "function_call_output", text("Wall time: 2.1 seconds\naborted by user"),
         StepOutcome::interrupted},
        {"session command stopped", "function_call_output", text("aborted by user after 21.2s"),
         StepOutcome::interrupted},
        {"patch stopped", "custom_tool_call_output", text("aborted by user after 0.4s"), StepOutcome::interrupted},
        {"a command whose output ends with those words", "function_call_output",
         text("Exit code: 0\nWall time: 1 seconds\nOutput:\naborted by user\n"), std::nullopt},
        {"declined MCP call", "function_call_output", text("user rejected MCP tool call"), StepOutcome::refused},
        {"plain answer", "function_call_output", text("Plan updated"), std::nullopt},
        {"text mentioning a refusal", "function_call_output", text("the exec command rejected by user was retried"),
         std::nullopt},
        {"not a text", "function_call_output", R"({"exit_code":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = R"({"type":"response_item","payload":{"type":")" + c.type + R"(","call_id":"c","output":)" +
                           c.output + "}}\n";
        ParsedLine parsed = codex::read_codex_record(line, 3);
        // An output answers its call whether or not it tells an outcome; a successful command must
        // leave the pending calls too.
        EXPECT_EQ(parsed.event.answered, std::vector<std::string>{"c"});
        std::vector<CallOutcome> expected;
        if (c.outcome) expected.push_back({"c", *c.outcome});
        EXPECT_EQ(parsed.event.outcomes, expected);
    }
    // Both lines end a turn, but only the aborted one cuts its calls short. After task_complete,
    // calls still open must not be marked as interrupted.
    const std::pair<const char*, bool> turns[] = {
        {R"({"type":"event_msg","payload":{"type":"turn_aborted","reason":"interrupted"}})", true},
        {R"({"type":"event_msg","payload":{"type":"task_complete","last_agent_message":"Done."}})", false},
    };
    for (const auto& [line, cut] : turns) EXPECT_EQ(codex::read_codex_record(line, 0).event.cut_short, cut) << line;
}

TEST(StepOutcomes, SettledCallsAreTheToldAndTheCutShort) {
    SessionState state;
    state.working = true;
    // The third call has an empty call id that no event below names, so an interruption is the one
    // thing that can settle it.
    state.pending = {{"a", "k-a", CallKind::shell_command, false, "x"},
                     {"b", "k-b", CallKind::file_change, false, "f"},
                     {"", "k-none", CallKind::never_asks, false, ""}};
    struct Case {
        const char* name;
        SessionEvent event;
        std::vector<SettledStep> settled;
    };
    // A cut also sets turn_over, as an interruption ends the turn.
    auto event = [](std::vector<std::string> answered, std::vector<CallOutcome> outcomes, bool cut) {
        SessionEvent e;
        e.answered = std::move(answered);
        e.outcomes = std::move(outcomes);
        e.cut_short = cut;
        if (cut) e.turn_over = true;
        return e;
    };
    // A call answered without an outcome simply ran, and nothing has to be sent for it. An outcome
    // for "z" is dropped because there is no pending step to mark. In the last case a is answered
    // on the interrupting line itself and so escapes the cut, while b is listed once although both
    // its outcome and the cut apply to it.
    const Case cases[] = {
        {"a result that ran", event({"a"}, {}, false), {}},
        {"a refusal", event({"b"}, {{"b", StepOutcome::refused}}, false), {{"k-b", StepOutcome::refused}}},
        {"an outcome for a call not pending", event({"z"}, {{"z", StepOutcome::failed}}, false), {}},
        {"an interruption cuts every pending call short", event({}, {}, true),
         {{"k-a", StepOutcome::interrupted}, {"k-b", StepOutcome::interrupted}, {"k-none", StepOutcome::interrupted}}},
        {"except those its line answers", event({"a"}, {{"b", StepOutcome::interrupted}}, true),
         {{"k-b", StepOutcome::interrupted}, {"k-none", StepOutcome::interrupted}}},
    };
    // The same state serves all the cases, so these expectations also need settled_steps to leave
    // its pending calls alone.
    for (const auto& c : cases) EXPECT_EQ(settled_steps(state, c.event), c.settled) << c.name;

    // Replayed in order, a call settles once: the refusal, then the rest cut short.
    SessionState replayed = state;
    // The first event settles b and takes it off the pending calls, so the interruption after it
    // finds a and the call without an id. That gives the order k-b, k-a, k-none, with b not
    // reported again as interrupted.
    auto settled = apply_events(replayed, {event({"b"}, {{"b", StepOutcome::refused}}, false), event({}, {}, true)});
    EXPECT_EQ(settled, (std::vector<SettledStep>{{"k-b", StepOutcome::refused},
                                                 {"k-a", StepOutcome::interrupted},
                                                 {"k-none", StepOutcome::interrupted}}));
    EXPECT_TRUE(replayed.pending.empty());
}

TEST(StepOutcomes, ASettledCodexPatchMarksEveryFileOfItsLine) {
    // A Codex patch makes one entry per file, with keys that share the offset and differ after the
    // colon, so settling at40:0 must reach at40:1 as well. The colon is part of the comparison:
    // at400:0 starts with "at40" but belongs to another line, and a bare at40 does not match.
    EXPECT_TRUE(belongs_to_call(Agent::codex, "at40:1", "at40:0"));
    EXPECT_FALSE(belongs_to_call(Agent::codex, "at400:0", "at40:0"));
    EXPECT_FALSE(belongs_to_call(Agent::codex, "at40", "at40:0"));
    // For Claude Code the whole key has to match, since the blocks of one message are separate
    // calls: u1:1 is not settled by u1:0.
    EXPECT_TRUE(belongs_to_call(Agent::claude_code, "u1:0", "u1:0"));
    EXPECT_FALSE(belongs_to_call(Agent::claude_code, "u1:1", "u1:0"));
}

TEST(StepOutcomes, SerializedAfterDescribedAndLeftOutWhenNone) {
    Entry step = step_entry("k", StepAction::edit, "README.md", std::nullopt);
    // The whole text is compared, so the order of the members counts too. Without an outcome the
    // member is absent, not null.
    EXPECT_EQ(serialize_entry(step),
              R"({"key":"k","role":"ai","text":"README.md","translate":false,"extra":{"kind":"step","action":"edit","described":false}})");
    std::get<StepExtra>(*step.extra).outcome = StepOutcome::refused;
    EXPECT_EQ(serialize_entry(step),
              R"({"key":"k","role":"ai","text":"README.md","translate":false,"extra":{"kind":"step","action":"edit","described":false,"outcome":"refused"}})");
}

class WholeAndGrowing : public RecordFolders {
protected:
    // Reads the record as it is now and goes on following it from there, so what a test wants in
    // the first update must be appended before this call, and what it wants from read_growth after
    // it. The caller already holds the follower's lock, and the whole session is moved into the
    // follower.
    SessionUpdate attach(FollowerLock& f, const fs::path& path, Agent agent) {
        auto whole = read_whole_session(f->roots, agent, path);
        EXPECT_TRUE(whole);
        return start_following(f, path, std::move(*whole), FollowReason::opened);
    }
    std::vector<FixtureLine> claude = fixture_lines("outcomes.jsonl");
    std::vector<FixtureLine> codex = codex_fixture_lines();
};

TEST_F(WholeAndGrowing, AWholeReadGivesEveryStepItsOutcome) {
    fs::path claude_path = claude_file(CLAUDE_ID);
    // The copy starts at byte 0 and holds the fixture's exact bytes, so offsets in the record
    // equal those in the fixture.
    append(claude_path, joined(claude, 0, claude.size()));
    fs::path codex_path = codex_file(CODEX_ID);
    append(codex_path, joined(codex, 0, codex.size()));
    quiet_follower();
    FollowerLock f = locked();

    auto claude_whole = read_whole_session(f->roots, Agent::claude_code, claude_path);
    ASSERT_TRUE(claude_whole);
    // Keys are the message's uuid and the block's index. o-a6:0 belongs to the call that never got
    // a result; the interruption that follows marks it during the replay.
    EXPECT_EQ(step_outcomes(claude_whole->entries), (std::map<std::string, std::string>{
                                                        {"o-a1:0", "refused"},
                                                        {"o-a2:0", "failed"},
                                                        {"o-a3:0", "failed"},
                                                        {"o-a4:0", "ran"},
                                                        {"o-a5:0", "interrupted"},
                                                        {"o-a6:0", "interrupted"},
                                                        {"o-a7:0", "refused"},
                                                        {"o-a8:0", "interrupted"},
                                                    }));

    auto codex_whole = read_whole_session(f->roots, Agent::codex, codex_path);
    ASSERT_TRUE(codex_whole);
    // Builds a Codex entry's key from the offset of its line and the entry's number within that
    // line.
    auto at = [&](std::size_t line, int n) { return "at" + std::to_string(codex[line].offset) + ":" + std::to_string(n); };
    EXPECT_EQ(step_outcomes(codex_whole->entries), (std::map<std::string, std::string>{
                                                       {at(5, 0), "failed"},       // npm test, exit 1
                                                       {at(7, 0), "refused"},      // rm -rf, declined
                                                       {at(9, 0), "refused"},      // the patch's two files
                                                       {at(9, 1), "refused"},
                                                       {at(11, 0), "failed"},      // npm run build, exit 2
                                                       {at(13, 0), "ran"},         // npm run lint, exited 0
                                                       {at(15, 0), "interrupted"}, // npm run e2e, turn aborted
                                                       {at(20, 0), "ran"},
                                                   }));
}

TEST_F(WholeAndGrowing, AStepSettledByALaterLineIsSentAgainBeforeTheNewEntries) {
    fs::path path = claude_file(CLAUDE_ID);
    append(path, joined(claude, 0, 2));  // the prompt and the Edit call
    quiet_follower();
    FollowerLock f = locked();
    SessionUpdate first = attach(f, path, Agent::claude_code);
    // "ran" here just means that no outcome is set: the Edit call is still waiting for its result.
    EXPECT_EQ(step_outcomes(first.entries), (std::map<std::string, std::string>{{"o-a1:0", "ran"}}));

    append(path, joined(claude, 2, 4));  // the refusal and the interruption
    // Reads what was appended since attach. The Edit call is not in these bytes, so its entry has
    // to come from what the follower already knows.
    auto update = read_growth(f, path);
    ASSERT_TRUE(update);
    // Two lines were added, and the interruption makes no entry of its own. The two entries are
    // the Edit step again, under its old key, and the answer with the refusal.
    ASSERT_EQ(update->entries.size(), 2u);
    EXPECT_EQ(serialize_entry(update->entries[0]),
              R"({"key":"o-a1:0","role":"ai","text":"README.md","translate":false,"extra":{"kind":"step","action":"edit","described":false,"outcome":"refused"}})");
    EXPECT_EQ(update->entries[1].key, "o-r1");
    EXPECT_EQ(update->reason, FollowReason::reply);
    // The interruption ended the turn.
    EXPECT_FALSE(update->standing.working);

    // Settled once: later lines do not send it again.
    append(path, joined(claude, 4, 5));
    update = read_growth(f, path);
    ASSERT_TRUE(update);
    // Sending the step again is tied to its being settled in this growth; a count of 2 would mean
    // that the old refusal was repeated.
    EXPECT_EQ(update->entries.size(), 1u);
    EXPECT_EQ(update->entries[0].key, "o-u2");
}

TEST_F(WholeAndGrowing, ACodexCommandCutShortByAnAbortedTurnIsSentAgainInterrupted) {
    fs::path path = codex_file(CODEX_ID);
    append(path, joined(codex, 0, 16));  // up to the e2e command, still running
    quiet_follower();
    FollowerLock f = locked();
    SessionUpdate first = attach(f, path, Agent::codex);
    const std::string e2e = "at" + std::to_string(codex[15].offset) + ":0";
    EXPECT_EQ(step_outcomes(first.entries).at(e2e), "ran");
    // The earlier commands and the patch have their outputs in the record, so e2e is the one call
    // still pending.
    EXPECT_EQ(first.standing.running, 1u);

    // This line names no call. The follower has to apply it to the calls it still holds as
    // pending.
    append(path, joined(codex, 16, 17));  // turn_aborted
    auto update = read_growth(f, path);
    ASSERT_TRUE(update);
    // Just the one step comes back, under the key it had in the first update; the commands settled
    // earlier are not repeated.
    EXPECT_EQ(step_outcomes(update->entries), (std::map<std::string, std::string>{{e2e, "interrupted"}}));
    EXPECT_FALSE(update->standing.working);

    append(path, joined(codex, 17, codex.size()));
    update = read_growth(f, path);
    ASSERT_TRUE(update);
    const std::string cat = "at" + std::to_string(codex[20].offset) + ":0";
    // The rest of the record brings a single step, and e2e is not among the entries again: its
    // pending call went with the aborted turn.
    EXPECT_EQ(step_outcomes(update->entries), (std::map<std::string, std::string>{{cat, "ran"}}));
}

TEST_F(WholeAndGrowing, AStepAndItsOutcomeInOneGrowthComeOnce) {
    fs::path path = codex_file(CODEX_ID);
    append(path, joined(codex, 0, 5));
    quiet_follower();
    FollowerLock f = locked();
    attach(f, path, Agent::codex);
    // A step answered in the same growth is marked where it stands.
    append(path, joined(codex, 5, 9));  // npm test and its failure, rm and its refusal
    auto update = read_growth(f, path);
    ASSERT_TRUE(update);
    // Both calls and both outputs lie in the new bytes, so the entries can be marked before they
    // are sent for the first time.
    EXPECT_EQ(step_outcomes(update->entries), (std::map<std::string, std::string>{
                                                  {"at" + std::to_string(codex[5].offset) + ":0", "failed"},
                                                  {"at" + std::to_string(codex[7].offset) + ":0", "refused"},
                                              }));
    // The map above would hide a step sent first without and then with its outcome, since both
    // share a key. A count of 2 shows that each step came once.
    EXPECT_EQ(update->entries.size(), 2u);
}

}  // namespace
}  // namespace kavo::sessions::testing
