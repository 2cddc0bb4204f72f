// Record files: recognition, reads from an offset and whole, folding across
// appends, titles, the Codex name index and the cached summaries.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "sessions/record_files.h"
#include "sessions/session_naming.h"
#include "sessions/session_summaries.h"
#include "sessions/step_outcomes.h"
#include "support/temp_dir.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

// Checks how session record files are recognised, read, folded and summarised, using a copied
// Codex fixture and files written on the spot in a temporary folder. Most tests put bytes on disk,
// run one reader and compare the result with literal values or with the same lines parsed and
// folded one by one. Entry keys and read offsets are byte positions in the file, so many
// expectations are worked out from line starts and string sizes. The fold comparisons keep one
// order: parse a line, fold it into a batch, replay the events, then mark the steps.
const std::string SESSION_ID = "0199a0b1-1111-7222-8333-944445555666";
// SESSION_ID must stay above this: constants in one source file are initialised from top to
// bottom, and this name is built from it.
const fs::path FIXTURE = fs::path(KAVO_FIXTURES_DIR) / "codex" /
                         ("rollout-2025-09-01T10-00-00-" + SESSION_ID + ".jsonl");

// Gives the byte offset at which each line begins. The last element is the offset after the final
// line feed: "ab\nc" gives 0 and 3, where the incomplete line begins, while "ab\n" gives 0 and 3
// with 3 being the size.
std::vector<std::uint64_t> line_starts(const std::string& bytes) {
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') starts.push_back(i + 1);
    return starts;
}

// Lays out both agents' record folders under one temporary home. The path helpers compute names
// without creating anything, so a test has to create the folders before it writes there;
// put_fixture does both.
class RecordFiles : public ::testing::Test {
protected:
    test::TempDir dir{"kavo-records"};
    fs::path codex_home() { return dir.path() / ".codex"; }
    fs::path sessions() { return codex_home() / "sessions"; }
    std::vector<SessionRoot> roots() { return {{dir.path() / ".claude" / "projects", Agent::claude_code}, {sessions(), Agent::codex}}; }
    // Call it once per test: copy_file throws when the target already exists.
    fs::path put_fixture() {
        fs::path target = sessions() / "2025" / "09" / "01" / FIXTURE.filename();
        fs::create_directories(target.parent_path());
        fs::copy_file(FIXTURE, target);
        return target;
    }
};

TEST(IsSessionFile, NamesAndDepths) {
    const fs::path claude = "/h/.claude/projects", codex = "/h/.codex/sessions";
    struct Case {
        Agent agent;
        fs::path root, path;
        bool is;
    };
    // A Claude record sits exactly one folder below its root, while a Codex one may lie directly
    // in the root or in dated folders and needs the rollout prefix. The sessionsX row shows that
    // the root is matched by whole path components and not as a string prefix, and the \xff row
    // that a name which is not valid UTF-8 is refused.
    const Case cases[] = {
        {Agent::claude_code, claude, claude / "p" / "a.jsonl", true},
        {Agent::claude_code, claude, claude / "p" / "notes.txt", false},
        {Agent::claude_code, claude, claude / "p" / ".jsonl", false},
        {Agent::claude_code, claude, claude / "a.jsonl", false},
        {Agent::claude_code, claude, claude / "p" / "q" / "a.jsonl", false},
        {Agent::claude_code, claude, "/elsewhere/p/a.jsonl", false},
        {Agent::claude_code, claude, claude / "p" / "a.b.jsonl", true},
        {Agent::codex, codex, codex / "rollout-1.jsonl", true},
        {Agent::codex, codex, codex / "2025" / "09" / "01" / "rollout-1.jsonl", true},
        {Agent::codex, codex, codex / "2025" / "x.jsonl", false},
        {Agent::codex, codex, codex / "rollout-1.json", false},
        {Agent::codex, codex, "/h/.codex/rollout-1.jsonl", false},
        {Agent::codex, codex, "/h/.codex/sessionsX/rollout-1.jsonl", false},
        {Agent::codex, codex, codex / "rollout-\xff.jsonl", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_session_file(c.agent, c.root, c.path), c.is) << c.path;
}

TEST_F(RecordFiles, ReadFromOffsetKeepsCompleteLinesWithinTheCap) {
    fs::path file = dir / "rollout-a.jsonl";
    test::write_file(file, "line one\nline two\nthree");
    struct Case {
        std::uint64_t offset, cap;
        const char* bytes;
    };
    // The file has 23 bytes: two lines of 9 and an unfinished one of 5. A cap of 12 reaches into
    // the second line and is cut back to the 9 bytes of the first; a cap of 5 holds no line feed
    // and gives nothing. Offset 18 finds just the unfinished line, and offset 100 lies past the
    // end, yet both count as successful, empty reads.
    const Case cases[] = {
        {0, OFFSET_READ_LIMIT, "line one\nline two\n"},
        {9, OFFSET_READ_LIMIT, "line two\n"},
        {18, OFFSET_READ_LIMIT, ""},
        {100, OFFSET_READ_LIMIT, ""},
        {0, 12, "line one\n"},
        {0, 5, ""},
    };
    for (const auto& c : cases) {
        auto read = read_from_offset(file, c.offset, c.cap);
        ASSERT_TRUE(read) << c.offset;
        EXPECT_EQ(read->bytes, c.bytes) << c.offset << " " << c.cap;
        // The offset handed back is the one asked for, so a caller moves on by adding the number
        // of bytes it received.
        EXPECT_EQ(read->offset, c.offset);
    }
    EXPECT_FALSE(read_from_offset(dir / "missing.jsonl", 0));
    // Opening a FIFO for reading normally blocks until a writer comes, so the reader has to refuse
    // it without waiting or the test would hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo.jsonl").c_str(), 0600), 0);
    EXPECT_FALSE(read_from_offset(dir / "fifo.jsonl", 0));
}

TEST_F(RecordFiles, WholeReadOfACodexSession) {
    fs::path file = put_fixture();
    // The name index lies beside the sessions folder and supplies the title "Build fix". Without
    // it the title comes from the first prompt, as in SummariesAreCachedBySize.
    fs::copy_file(fs::path(KAVO_FIXTURES_DIR) / "codex" / "session_index.jsonl", codex_home() / "session_index.jsonl");
    auto whole = read_whole_session(roots(), Agent::codex, file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->session, (Session{Agent::codex, SESSION_ID, "Build fix", "app"}));
    EXPECT_EQ(whole->cwd, "/work/app");
    EXPECT_FALSE(whole->automated);

    std::string bytes = test::read_file(file);
    std::vector<std::uint64_t> at = line_starts(bytes);
    // The incomplete last line waits for a later read.
    EXPECT_EQ(whole->offset, at[at.size() - 1]);
    // Proves that the fixture really ends in an unfinished line. With a final line feed the last
    // line start would equal the size, and the check above would say nothing about incomplete
    // lines.
    EXPECT_LT(whole->offset, bytes.size());

    auto key = [&](int line, const char* suffix = "") { return "at" + std::to_string(at[line]) + suffix; };
    std::vector<std::string> keys;
    for (const Entry& e : whole->entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{key(4), key(6, ":0"), key(8, ":0"), key(9, ":0"), key(9, ":1"),
                                              key(9, ":2"), key(11, ":0"), key(13, ":0"), key(14), key(15),
                                              key(15, ":plan"), key(15, ":after"), key(20), key(21, ":0")}));
    const Entry& prompt = whole->entries[0];
    EXPECT_EQ(prompt.role, Role::me);
    // The entry keeps the spaces and the tab as they were written; collapsing them is left to the
    // title.
    EXPECT_EQ(prompt.text, "Fix the   build\tplease\nThe CI fails.");
    EXPECT_EQ(prompt.pictures, (std::vector<Picture>{{at[4], 2, std::nullopt}}));
    EXPECT_EQ(whole->entries[1].text, "bash -lc cat README.md");
    EXPECT_EQ(whole->entries[3].text, "new.rs");
    EXPECT_EQ(whole->entries[6].text, "1. Read code\n2. Fix");
    EXPECT_EQ(whole->entries[7].text, "**Scope**\n\nWhich files?\n\n1. **All**: every file\n2. **Only tests**");
    EXPECT_EQ(whole->entries[8].extra, Extra(AnswerExtra{"call_5", {{"scope", {"All"}}}, false}));
    EXPECT_EQ(whole->entries[10].extra, Extra(PlanExtra{}));

    const SessionState& state = whole->state;
    EXPECT_TRUE(state.working);
    EXPECT_EQ(state.since, "2025-09-01T10:00:19.000Z");
    EXPECT_EQ(state.mode, "never");
    EXPECT_EQ(state.app, AppKind::desktop);
    ASSERT_EQ(state.pending.size(), 1u);
    // The pending call carries the key of the last entry in the list above, which ties the open
    // call to its step.
    EXPECT_EQ(state.pending[0], (PendingCall{"call_6", key(21, ":0"), CallKind::shell_command, true, "npm test"}));
}

TEST_F(RecordFiles, FoldingAcrossASplitAppendMatchesTheWholeRead) {
    std::string bytes = test::read_file(FIXTURE);
    fs::path file = sessions() / FIXTURE.filename();
    fs::create_directories(sessions());
    auto whole_of = [&](const std::string& content) {
        test::write_file(file, content);
        return read_whole_session(roots(), Agent::codex, file);
    };
    auto whole = whole_of(bytes);
    ASSERT_TRUE(whole);

    // A file of one byte holds no finished line, so the first read takes nothing, the offset stays
    // at 0 and the second read starts from the beginning. The other splits cut the file a third
    // and half of the way in, and 10 bytes before its end.
    for (std::size_t split : {std::size_t{1}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 10}) {
        test::write_file(file, bytes.substr(0, split));
        ReadBatch batch;
        std::uint64_t offset = 0;
        // Reads from where the last call stopped, folds the complete lines into the shared batch
        // and moves the offset past them. A line cut by the split is left on disk and read whole
        // by the second call.
        auto take = [&]() {
            auto read = read_from_offset(file, offset);
            ASSERT_TRUE(read);
            // This view points into read->bytes, so the read result has to outlive the loop.
            std::string_view rest = read->bytes;
            std::uint64_t at = read->offset;
            while (!rest.empty()) {
                // The bytes end in a line feed whenever they are not empty, so find succeeds.
                // Otherwise npos + 1 would wrap to 0, nothing would be removed and the loop would
                // not end.
                std::size_t end = rest.find('\n') + 1;
                // The position passed in is that of the line in the file, not in this read; keys
                // are made from it and would differ from the whole read's after the split.
                fold_line(batch, parse_session_line(Agent::codex, rest.substr(0, end), at));
                rest.remove_prefix(end);
                at += end;
            }
            offset += read->bytes.size();
        };
        take();
        std::ofstream(file, std::ios::app) << bytes.substr(split);
        take();
        EXPECT_EQ(offset, whole->offset) << split;
        // The replay of the events gives the steps their outcomes, as in a
        // whole read.
        SessionState state;
        // apply_events has to run before mark_running: it fills the state that mark_running reads,
        // and its return value tells mark_settled which steps are done.
        mark_settled(Agent::codex, batch.entries, apply_events(state, batch.lines));
        mark_running(Agent::codex, batch.entries, state);
        EXPECT_EQ(batch.entries, whole->entries) << split;
        EXPECT_EQ(state, whole->state) << split;
    }
}

TEST_F(RecordFiles, WholeReadPassesOverAHugeLine) {
    fs::create_directories(sessions());
    fs::path file = sessions() / "rollout-big.jsonl";
    // The text alone is as long as the limit, so the JSON around it takes the line over.
    std::string big = R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
                      std::string(WHOLE_READ_LINE_LIMIT, 'x') + "\"}]}}\n";
    std::string small = R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"after"}]}})"
                        "\n";
    test::write_file(file, big + small);
    auto whole = read_whole_session(roots(), Agent::codex, file);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->entries.size(), 1u);
    // The passed-over bytes still count: the next line's key is the size of the big line, and the
    // final offset covers both lines.
    EXPECT_EQ(whole->entries[0].key, "at" + std::to_string(big.size()));
    EXPECT_EQ(whole->offset, big.size() + small.size());
    EXPECT_EQ(whole->session.title, "after");
}

// Lines longer than the reader's buffer, and lines across its edges, are
// parsed where they lie: the whole read gives what each line parsed alone gives.
TEST_F(RecordFiles, WholeReadOfLongLinesMatchesEachLineReadAlone) {
    fs::create_directories(sessions());
    fs::path file = sessions() / "rollout-long.jsonl";
    auto prompt = [](std::size_t size, char fill) {
        return R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
               std::string(size, fill) + "\"}]}}\n";
    };
    std::string bytes;
    // Short lines alternate with ones of 1.5, 5 and 9 MiB, and one prompt text of 200 bytes less
    // than 1 MiB. The fill letter depends on the bytes written so far, which helps to tell the
    // lines' texts apart.
    for (std::size_t size : {std::size_t{10}, std::size_t{3} << 19, std::size_t{7}, std::size_t{5} << 20, std::size_t{1},
                             (std::size_t{1} << 20) - 200, std::size_t{300}, std::size_t{9} << 20, std::size_t{2}})
        bytes += prompt(size, static_cast<char>('a' + bytes.size() % 26));
    test::write_file(file, bytes);

    ReadBatch alone;
    std::uint64_t at = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start) + 1;
        std::string line = bytes.substr(start, end - start);
        // Asks the string to give up spare capacity, so that little lies behind the line for the
        // parser to lean on.
        line.shrink_to_fit();
        fold_line(alone, parse_session_line(Agent::codex, line, at));
        at += end - start;
        start = end;
    }
    // Makes sure there is something to compare: two empty lists would also be equal.
    ASSERT_EQ(alone.entries.size(), 9u);

    auto whole = read_whole_session(roots(), Agent::codex, file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->offset, bytes.size());
    EXPECT_EQ(whole->entries, alone.entries);
}

// A large file is read in parts on several threads; the parts joined give
// what reading each line in turn gives: the same entries at the same keys,
// the steps settled across the parts' edges, the last title and folder.
TEST_F(RecordFiles, AWholeReadInPartsMatchesReadingEachLineInTurn) {
    fs::path project = dir.path() / ".claude" / "projects" / "p";
    fs::create_directories(project);
    fs::path file = project / "parts.jsonl";
    std::string lines;
    for (const char* name : {"tools.jsonl", "outcomes.jsonl", "conversation.jsonl", "passages.jsonl"})
        lines += test::read_file(fs::path(KAVO_FIXTURES_DIR) / "claude" / name);
    std::string bytes, last_title;
    // Repeats the fixtures until there are at least 20 MiB. Each round gets its own folder name,
    // so a folder taken from the wrong place in the file shows up in the comparison of cwd.
    for (int round = 0; bytes.size() < (std::size_t{20} << 20); ++round) {
        std::string folder = "/w/round" + std::to_string(round);
        std::string copy = lines;
        // The path searched for is 20 characters long, the count given to replace, so the two have
        // to change together. The search goes on behind the inserted folder.
        for (std::size_t at = 0; (at = copy.find("/home/mina/work/shop", at)) != std::string::npos; at += folder.size())
            copy.replace(at, 20, folder);
        bytes += copy;
        // Titles come in rounds 3, 10, 17 and so on, so several are spread over the file and the
        // last one has to win.
        if (round % 7 == 3) {
            last_title = "Round " + std::to_string(round);
            bytes += R"({"type":"custom-title","customTitle":")" + last_title + "\"}\n";
        }
        // Lines longer than the reader's buffer and than a part's search for a line start.
        if (round % 40 == 5)
            bytes += R"({"type":"progress","data":")" + std::string((std::size_t{3} << 19) + round, 'p') + "\"}\n";
    }
    // Has no line feed, so the offset must stop in front of it.
    bytes += R"({"type":"user","message":{"role":"user","content":"unfinished)";
    test::write_file(file, bytes);

    ReadBatch alone;
    std::uint64_t complete = 0;
    // The search finds no line feed after the last complete line and ends the loop there, leaving
    // the unfinished line out just as the whole read does.
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        fold_line(alone, parse_session_line(Agent::claude_code, std::string_view(bytes).substr(start, end + 1 - start), start));
        complete = end + 1;
    }
    SessionState state;
    // The marks go on a copy, so the batch stays as folded for the summary and title candidate
    // below.
    std::vector<Entry> entries = alone.entries;
    mark_settled(Agent::claude_code, entries, apply_events(state, alone.lines));
    auto session = session_summary(Agent::claude_code, file, alone, title_candidate(alone));
    ASSERT_TRUE(session);

    auto whole = read_whole_session(roots(), Agent::claude_code, file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->offset, complete);
    EXPECT_EQ(whole->entries.size(), entries.size());
    // A failing EXPECT_EQ would print both lists, built from more than 20 MiB of records; the size
    // check above gives a short message instead.
    EXPECT_TRUE(whole->entries == entries);
    EXPECT_EQ(whole->state, state);
    EXPECT_EQ(whole->cwd, alone.cwd);
    EXPECT_EQ(whole->session, *session);
    EXPECT_EQ(whole->session.title, last_title);
}

TEST_F(RecordFiles, EmptyAndUnopenableFiles) {
    fs::create_directories(sessions());
    test::write_file(sessions() / "rollout-x-0123456789abcdef0123456789abcdef0123.jsonl", "");
    // The id is the last 36 characters of the name without its extension. An empty file is still a
    // session, with no entries, offset 0 and the agent's name as title, whereas a missing file or
    // a FIFO gives no value.
    auto empty = read_whole_session(roots(), Agent::codex, sessions() / "rollout-x-0123456789abcdef0123456789abcdef0123.jsonl");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->session, (Session{Agent::codex, "0123456789abcdef0123456789abcdef0123", "Codex", std::nullopt}));
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_EQ(empty->offset, 0u);
    EXPECT_FALSE(read_whole_session(roots(), Agent::codex, sessions() / "rollout-none.jsonl"));
    ASSERT_EQ(::mkfifo((sessions() / "rollout-fifo.jsonl").c_str(), 0600), 0);
    EXPECT_FALSE(read_whole_session(roots(), Agent::codex, sessions() / "rollout-fifo.jsonl"));
}

TEST(FirstLineClipped, Titles) {
    // The title is the first line that is not blank, with runs of white space made one space.
    // Length is counted in characters, not bytes: two é and 59 b are 61 characters in 63 bytes, so
    // the cut keeps both é and 58 b, 60 in all, before the ellipsis.
    const std::pair<std::string, std::string> cases[] = {
        {"\n  \t\nFix   the \t build  please\nmore", "Fix the build please"},
        {"one\r\ntwo", "one"},
        {"", ""},
        {" \n \n", ""},
        {std::string(61, 'a'), std::string(60, 'a') + "\u2026"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {"\u00e9\u00e9" + std::string(59, 'b'), "\u00e9\u00e9" + std::string(58, 'b') + "\u2026"},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(first_line_clipped(text), title) << text;
}

TEST(SessionSummary, IdsProjectsAndTitles) {
    ReadBatch none;
    ReadBatch with_cwd;
    // The slash at the end leaves the path without a last component of its own, yet the project
    // must still come out as "app".
    with_cwd.cwd = "/work/app/";
    ReadBatch with_all = with_cwd;
    with_all.custom_title = "Mine";
    with_all.session_id = "S";
    ReadBatch root_cwd;
    root_cwd.cwd = "/";

    struct Case {
        Agent agent;
        fs::path path;
        const ReadBatch* batch;
        std::optional<std::string> candidate;
        std::optional<Session> session;
    };
    // Read in order, the rows show what a title falls back on: a custom title goes before the
    // candidate, the candidate before the project folder, and the agent's name comes last. A
    // session id in the batch replaces the one from the file name, and a name shorter than an id
    // is used whole. The folder "/" gives no project. A path without a file name, or with one that
    // is not valid UTF-8, gives no session.
    const Case cases[] = {
        {Agent::claude_code, "/p/abc.jsonl", &none, std::nullopt, Session{Agent::claude_code, "abc", "Claude Code", {}}},
        {Agent::claude_code, "/p/abc.jsonl", &with_cwd, std::nullopt, Session{Agent::claude_code, "abc", "app", "app"}},
        {Agent::claude_code, "/p/abc.jsonl", &with_cwd, "Fix it", Session{Agent::claude_code, "abc", "Fix it", "app"}},
        {Agent::codex, "/s/rollout-x.jsonl", &with_all, "Fix it", Session{Agent::codex, "S", "Mine", "app"}},
        {Agent::codex, "/s/rollout-short.jsonl", &root_cwd, std::nullopt, Session{Agent::codex, "rollout-short", "Codex", {}}},
        {Agent::codex, "/s/rollout-2025-" + SESSION_ID + ".jsonl", &none, std::nullopt,
         Session{Agent::codex, SESSION_ID, "Codex", {}}},
        {Agent::codex, "/s/", &none, std::nullopt, std::nullopt},
        {Agent::codex, "/s/rollout-\xff.jsonl", &none, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(session_summary(c.agent, c.path, *c.batch, c.candidate), c.session) << c.path;
}

TEST_F(RecordFiles, CodexNamesLaterLinesWin) {
    fs::create_directories(codex_home());
    fs::copy_file(fs::path(KAVO_FIXTURES_DIR) / "codex" / "session_index.jsonl", codex_home() / "session_index.jsonl");
    auto names = read_codex_names(roots(), Agent::codex);
    EXPECT_EQ(names, (std::map<std::string, std::string>{{SESSION_ID, "Build fix"}}));
    EXPECT_TRUE(read_codex_names(roots(), Agent::claude_code).empty());
    // The index is looked for in the parent of the sessions folder, and "/" is its own parent.
    EXPECT_TRUE(read_codex_names({{fs::path("/"), Agent::codex}}, Agent::codex).empty());

    // mkfifo fails when the path exists, so the regular file has to go first.
    fs::remove(codex_home() / "session_index.jsonl");
    ASSERT_EQ(::mkfifo((codex_home() / "session_index.jsonl").c_str(), 0600), 0);
    EXPECT_TRUE(read_codex_names(roots(), Agent::codex).empty());  // refused, not waited on
}

TEST_F(RecordFiles, SummariesAreCachedBySize) {
    fs::path file = put_fixture();
    SummaryCache cache;
    auto size = fs::file_size(file);
    auto summary = summarize_session_file(cache, file, size, Agent::codex);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->session, (Session{Agent::codex, SESSION_ID, "Fix the build please", "app"}));
    EXPECT_FALSE(summary->automated);

    // Same size: answered from the cache without reading.
    test::write_file(file, std::string(size, '\n'));
    EXPECT_EQ(summarize_session_file(cache, file, size, Agent::codex)->session.title, "Fix the build please");
    // Another size: read again; no words of the person, no summary.
    EXPECT_FALSE(summarize_session_file(cache, file, size - 1, Agent::codex));
    // The failed attempt is kept as an entry without a session, replacing the old one; at() would
    // throw if there were no entry.
    EXPECT_FALSE(cache.at(file).session);
}

TEST_F(RecordFiles, APictureInTheFirstPromptDoesNotHideTheSession) {
    fs::create_directories(sessions());
    fs::path file = sessions() / "rollout-picture.jsonl";
    std::string picture(1 << 20, 'A');
    // The question comes before the picture in one line of more than 1 MiB, so the reader has to
    // take in a line that long to find the title.
    std::string line = R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"What is in this picture?"},{"type":"input_image","image_url":"data:image/png;base64,)" +
                       picture + "\"}]}}\n";
    std::string meta = R"({"type":"session_meta","payload":{"id":"S1","cwd":"/w/p","source":"exec"}})"
                       "\n";
    test::write_file(file, meta + line);
    SummaryCache cache;
    auto summary = summarize_session_file(cache, file, fs::file_size(file), Agent::codex);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->session.title, "What is in this picture?");
    // Follows from the source "exec" in the meta line.
    EXPECT_TRUE(summary->automated);
}

TEST_F(RecordFiles, ASessionWithoutWordsOfThePersonIsNotSummarised) {
    fs::create_directories(sessions());
    fs::path file = sessions() / "rollout-quiet.jsonl";
    std::string filler = R"({"type":"event_msg","payload":{"type":"token_count"}})"
                         "\n";
    std::string content;
    while (content.size() < SUMMARY_HEAD_BUDGET + (1 << 20)) content += filler;
    // This prompt starts more than 1 MiB beyond the head budget, so its words must not be found.
    content += R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"late"}]}})"
               "\n";
    test::write_file(file, content);
    SummaryCache cache;
    EXPECT_FALSE(summarize_session_file(cache, file, content.size(), Agent::codex));
    // The file is remembered even though it gave no summary.
    EXPECT_TRUE(cache.count(file));
}

TEST_F(RecordFiles, ATitleInTheTailNamesTheSession) {
    fs::path project = dir.path() / ".claude" / "projects" / "p";
    fs::create_directories(project);
    fs::path file = project / "abc.jsonl";
    // The only user message is a command tag, which does not count as words of the person, so the
    // title has to come from the end of the file.
    std::string content =
        R"({"type":"user","cwd":"/w/early","message":{"role":"user","content":"<command-name>x</command-name>"}})"
        "\n";
    std::string filler = R"({"type":"progress","data":")" + std::string(1000, 'p') + "\"}\n";
    while (content.size() < (1 << 20)) content += filler;
    content += R"({"type":"custom-title","customTitle":"Named late","cwd":"/w/late"})"
               "\n";
    test::write_file(file, content);
    SummaryCache cache;
    auto summary = summarize_session_file(cache, file, content.size(), Agent::claude_code);
    ASSERT_TRUE(summary);
    // The id comes from the file name, as the lines carry none. The project is "late" and not
    // "early", so the folder in the last line wins over the one at the start.
    EXPECT_EQ(summary->session, (Session{Agent::claude_code, "abc", "Named late", "late"}));
}

}  // namespace
}  // namespace kavo::sessions
