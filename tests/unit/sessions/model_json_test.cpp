/*
 * Pins the exact JSON text written for sessions, entries, standings and updates, together with the
 * ids, emptiness rules and constructors that go with them. Values are built in place, serialized
 * and compared as whole strings, so key order, absent keys and escapes all count. In the other
 * direction, agent names are parsed from JSON and the wording of the errors is compared too. The
 * tests share no state; the one for updates writes a temporary file because `active` depends on
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "sessions/model.h"
#include "sessions/model_json.h"
#include "support/temp_dir.h"

namespace kavo::sessions {
namespace {

// Sets key and text and leaves the rest at its defaults, which show in the expected strings as
// role "ai" and translate false, with no pictures or extra.
Entry plain_entry(std::string key, std::string text) {
    Entry e;
    e.key = std::move(key);
    e.text = std::move(text);
    return e;
}

// Key and text are the same for each extra, so expected strings that use this helper differ in
// their "extra" part alone.
Entry with_extra(Extra extra) {
    Entry e = plain_entry("k", "t");
    e.extra = std::move(extra);
    return e;
}

// A missing project leaves its key out; it is not written as null.
TEST(ModelJson, SessionLeavesOutMissingProject) {
    EXPECT_EQ(serialize_session({Agent::claude_code, "s1", "Title", std::nullopt}),
              R"({"agent":"claude-code","id":"s1","title":"Title"})");
    EXPECT_EQ(serialize_session({Agent::codex, "s2", "T", "app"}),
              R"({"agent":"codex","id":"s2","title":"T","project":"app"})");
}

// Absent and empty are different things: a step without a detail has no "detail" key, one with an
// empty detail writes "". Lists are not all alike: empty "options" and "done" are written as [],
// while empty "replies" and "pictures" are left out. Flags such as "multiple" are written even
// when false.
TEST(ModelJson, EntriesWriteOnlyPresentKeys) {
    struct Case {
        Entry entry;
        const char* json;
    };
    Entry me = plain_entry("u1", "hi");
    me.role = Role::me;
    // Two blocks at the same position, 10. The first has no file number and so no "file" key; the
    // second writes 3.
    me.pictures = {{10, 1, std::nullopt}, {10, 2, 3}};
    const Case cases[] = {
        {plain_entry("a", "x"), R"({"key":"a","role":"ai","text":"x","translate":false})"},
        {me, R"({"key":"u1","role":"me","text":"hi","translate":false,"pictures":[{"at":10,"block":1},{"at":10,"block":2,"file":3}]})"},
        {with_extra(StepExtra{StepAction::command, std::nullopt, false}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"step","action":"command","described":false}})"},
        {with_extra(StepExtra{StepAction::search, "", true}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"step","action":"search","detail":"","described":true}})"},
        {with_extra(PictureExtra{{5, 0, 2}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"picture","picture":{"at":5,"block":0,"file":2}}})"},
        {with_extra(ThoughtExtra{}), R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"thought"}})"},
        {with_extra(QuestionExtra{"c", "q", {}, false, {}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"question","call":"c","ask":"q","options":[],"multiple":false}})"},
        {with_extra(QuestionExtra{"c", "q", {"A", "B"}, true, {"", "b"}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"question","call":"c","ask":"q","options":["A","B"],"multiple":true,"replies":["","b"]}})"},
        {with_extra(PlanExtra{}), R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"plan"}})"},
        {with_extra(PlanExtra{"c"}), R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"plan","call":"c"}})"},
        {with_extra(TasksExtra{TaskList{{TaskState::pending, TaskState::in_progress, TaskState::completed}}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"tasks","change":{"to":"list","states":["pending","in_progress","completed"]}}})"},
        {with_extra(TasksExtra{TaskAdvance{}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"tasks","change":{"to":"advance"}}})"},
        {with_extra(TasksExtra{TaskMark{{2, 4}, std::nullopt}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"tasks","change":{"to":"mark","done":[2,4]}}})"},
        {with_extra(TasksExtra{TaskMark{{}, 5}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"tasks","change":{"to":"mark","done":[],"start":5}}})"},
        {with_extra(TasksExtra{TaskFinish{}}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"tasks","change":{"to":"finish"}}})"},
        {with_extra(AnswerExtra{"c", {{"Which?", {"A", "B"}}}, false}),
         R"({"key":"k","role":"ai","text":"t","translate":false,"extra":{"kind":"answer","call":"c","chosen":[{"ask":"Which?","picked":["A","B"]}],"dismissed":false}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialize_entry(c.entry), c.json);
}

TEST(ModelJson, TextsAreEscapedAndInvalidUtf8Replaced) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Replacements follow what could still have become a character. E2 82 is a valid beginning cut
    // short and gives one. ED cannot be followed by A0, so the three bytes of the surrogate give
    // one each, and C0 cannot begin a character, so C0 AF gives two. The last text is given its
    // length, 5, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"a\"b\\c\n\t\x01", R"("a\"b\\c\n\t\u0001")"},
        {"한국어 ✓ 😀", "\"한국어 ✓ 😀\""},
        {"bad \xff end", "\"bad \xEF\xBF\xBD end\""},
        {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\""},  // one cut-off sequence, one replacement
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
        // The comparison alone would pass if the expected text were wrong in the same way; parsing
        // it shows that it is valid JSON.
        EXPECT_TRUE(ordered_json::accept(out));
    }
}

// Long texts are scanned sixteen bytes at a time: each byte that needs an
// escape is found wherever it falls in a block, with multi-byte characters
// beside it, and text that is not UTF-8 still has its bad bytes replaced.
TEST(ModelJson, LongTextsEscapeEveryByteWhereverItFalls) {
    // 0x1f is the last control character below the space and needs an escape; 0x7f needs none and
    // must come through unchanged. 0xff is not UTF-8 and is replaced.
    const std::pair<std::string, std::string> specials[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}, {"\xff", "\xEF\xBF\xBD"},
    };
    const std::string korean = "한";  // three bytes
    for (const auto& [raw, escaped] : specials) {
        // Positions 0 to 39 cover two full blocks of sixteen and half of a third. At 15 the
        // special byte ends the first block and 한 begins the next; at 14 the three bytes of 한 lie
        // across the border, one before it and two after.
        for (std::size_t at = 0; at < 40; ++at) {
            // For a special of one byte the text is 41 bytes longer than `at`, so the part left
            // after the last full block varies too: with `at` 7 the length is 48 and nothing is
            // left over.
            const std::string text = std::string(at, 'a') + raw + korean + std::string(37, 'b');
            std::string out;
            write_json_string(out, text);
            EXPECT_EQ(out, "\"" + std::string(at, 'a') + escaped + korean + std::string(37, 'b') + "\"")
                << "byte " << at;
        }
    }
}

TEST(ModelJson, StandingLeavesOutAbsentParts) {
    // "working" and "running" are written even when false and 0; the time, the question and the
    // app appear when they are set.
    EXPECT_EQ(serialize_standing({}), R"({"working":false,"running":0})");
    Standing s{true, "2025-01-01T00:00:00Z", 2, Asking{"k:1", AskingKind::create, "/a"}, AppKind::editor};
    EXPECT_EQ(serialize_standing(s),
              R"({"working":true,"since":"2025-01-01T00:00:00Z","running":2,"asking":{"key":"k:1","kind":"create","subject":"/a"},"app":"editor"})");
}

TEST(ModelJson, UpdateHasKeysInOrder) {
    test::TempDir dir;
    auto file = dir.path() / "s.jsonl";
    // The file has to exist, as `active` is taken from it; an unreadable one gives 0.
    std::ofstream(file) << "{}\n";
    auto update = build_session_update({Agent::claude_code, "ab_c.1", "T", std::nullopt}, file, FollowReason::prompt,
                                       true, {plain_entry("x", "y")}, {});
    EXPECT_GT(update.active, 0u);
    // The value differs from run to run, so it is checked to be above zero and then fixed, which
    // makes the full text below predictable.
    update.active = 7;
    // The session keeps its id "ab_c.1" as it is, while the conversation id drops the underscore
    // and the dot and puts the agent in front: "claude-code-abc1".
    EXPECT_EQ(serialize_session_update(update),
              R"({"session":{"agent":"claude-code","id":"ab_c.1","title":"T"},"conversationId":"claude-code-abc1","reason":"prompt","whole":true,"active":7,"entries":[{"key":"x","role":"ai","text":"y","translate":false}],"standing":{"working":false,"running":0}})");
    auto value = session_update_json(update);
    EXPECT_EQ(value.begin().key(), "session");
    EXPECT_EQ(value["entries"].size(), 1u);
    // Written around entries written before, the same text.
    UpdateAround around = session_update_around(update);
    // The text around the entries must join them without a gap or a doubled comma, so that entries
    // serialized earlier can be reused as they are.
    EXPECT_EQ(around.before + serialize_entries(update.entries) + around.after, serialize_session_update(update));
}

TEST(ModelJson, UnreadableFileGivesActiveZero) {
    // A file that is not there is no error: the update is still built.
    auto update = build_session_update({}, "/nonexistent/kavo/x.jsonl", FollowReason::reply, false, {}, {});
    EXPECT_EQ(update.active, 0u);
    // A default session has Claude Code as its agent and an empty id, which leaves the prefix with
    // its hyphen.
    EXPECT_EQ(update.conversation_id, "claude-code-");
}

TEST(ConversationId, KeepsAllowedCharactersUpTo48) {
    EXPECT_EQ(conversation_id({Agent::claude_code, "abc_def.12", "", {}}), "claude-code-abcdef12");
    // Nothing allowed is left of this id, so the result is the bare prefix; different ids of this
    // sort would share it.
    EXPECT_EQ(conversation_id({Agent::codex, "__..", "", {}}), "codex-");
    std::string sixty(60, 'a');
    // The b sits at index 50, past the cut at 48, so it would show up if too much were kept. The é
    // in front is dropped before counting; if it used up part of the 48, fewer than 48 a's would
    // remain.
    sixty[50] = 'b';
    EXPECT_EQ(conversation_id({Agent::codex, "é" + sixty, "", {}}), "codex-" + std::string(48, 'a'));
}

TEST(ReadAgent, AcceptsNamesAndUnitMaps) {
    // `agent` is set for input that is accepted. Where it is empty, `error` is the exact message
    // expected, including the offending value.
    struct Case {
        const char* json;
        std::optional<Agent> agent;
        const char* error;
    };
    // A name may stand alone or as the single key of a map whose value is null. Names are compared
    // with case, so "Codex" is refused, and a map with no key or with two is refused before its
    // names matter.
    const Case cases[] = {
        {R"("claude-code")", Agent::claude_code, ""},
        {R"("codex")", Agent::codex, ""},
        {R"({"codex":null})", Agent::codex, ""},
        {R"("Codex")", std::nullopt, "unknown variant `Codex`, expected `claude-code` or `codex`"},
        {R"("")", std::nullopt, "unknown variant ``, expected `claude-code` or `codex`"},
        {R"({"codex":1})", std::nullopt, "invalid type: integer `1`, expected unit"},
        {R"({"other":null})", std::nullopt, "unknown variant `other`, expected `claude-code` or `codex`"},
        {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"({"codex":null,"claude-code":null})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"(3)", std::nullopt, "invalid type: integer `3`, expected string or map"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected string or map"},
        {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
        {R"([])", std::nullopt, "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases) {
        auto got = read_agent(ordered_json::parse(c.json));
        // Which side is checked depends on the case; the ASSERT before each access keeps a wrong
        // outcome from reading a value or an error that is not there.
        if (c.agent) {
            ASSERT_TRUE(got.has_value()) << c.json;
            EXPECT_EQ(*got, *c.agent);
        } else {
            ASSERT_FALSE(got.has_value()) << c.json;
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

TEST(SessionEvent, TimestampAloneIsEmpty) {
    SessionEvent e;
    e.timestamp = "t";
    EXPECT_TRUE(e.empty());
    // What counts is that turn_over is set, not its value: false says that a turn is running,
    // which is news for the state.
    e.turn_over = false;
    EXPECT_FALSE(e.empty());
}

TEST(EntryConstructors, CaptionAndStep) {
    // The caption's key is the given one with ":caption" added, which keeps it apart from other
    // entries made from "K", and its text is marked for translation.
    auto caption = caption_entry("K", "Here");
    EXPECT_EQ(serialize_entry(caption), R"({"key":"K:caption","role":"ai","text":"Here","translate":true})");
    // The step keeps its key as given and, unlike the caption, is not marked for translation.
    // Without the last argument there is no "detail" key and "described" is false.
    auto step = step_entry("K:1", StepAction::read, "a.txt", std::nullopt);
    EXPECT_EQ(serialize_entry(step),
              R"({"key":"K:1","role":"ai","text":"a.txt","translate":false,"extra":{"kind":"step","action":"read","described":false}})");
}

}  // namespace
}  // namespace kavo::sessions
