// The standing: which pending call waits for approval, from the permission
// mode and allow rules (Claude Code) or the approval policy (Codex).
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "sessions/standing/standing.h"
#include "support/temp_dir.h"

namespace kavo::sessions {
namespace {

// Builds pending calls and session states by hand and checks which call compute_standing reports
// as waiting for the user, if any. The small builders feed tables of cases: for Claude Code a
// permission mode plus allow rules decides, for Codex an approval policy plus the escalated flag.
// The later tests write settings files into a temporary home and project and check what
// session_allow_rules collects from them, with and without a cache. The two halves meet in
// AllowRules, which the second produces and the first consumes.
PendingCall shell(std::string key, std::string command, bool escalated = false) {
    return {"c-" + key, key, CallKind::shell_command, escalated, std::move(command)};
}
// The fourth field of PendingCall serves two purposes: for a file change it says that the file is
// created, for a shell command that it asks for escalation. The call id is "c-" plus the key, so a
// mix-up of the two shows in the checks on key.
PendingCall file(std::string key, std::string path, bool created = false) {
    return {"c-" + key, key, CallKind::file_change, created, std::move(path)};
}
PendingCall of_kind(std::string key, CallKind kind, std::string subject = "") {
    return {"c-" + key, key, kind, false, std::move(subject)};
}

// `mode` carries the permission mode for Claude Code and the approval policy for Codex; nullopt
// means that the record named none.
SessionState working(std::vector<PendingCall> pending, std::optional<std::string> mode = std::nullopt) {
    SessionState state;
    state.pending = std::move(pending);
    state.mode = std::move(mode);
    state.working = true;
    state.since = "2026-01-01T00:00:00Z";
    return state;
}

std::optional<Asking> asking(const SessionState& state, Agent agent, standing::AllowRules rules = {}) {
    return standing::compute_standing(state, agent, rules).asking;
}

TEST(ClaudeStanding, ModesAndKinds) {
    struct Case {
        const char* name;
        PendingCall call;
        std::optional<std::string> mode;
        std::vector<std::string> rules;
        std::optional<AskingKind> kind;
    };
    // Mode names are case-sensitive: "Auto" is treated like default and the command asks. A
    // missing mode also asks for edits, but not for a pipeline of read-only commands whose errors
    // go to /dev/null. acceptEdits covers file changes and not shell commands, and the rule "Edit"
    // covers creating a file too.
    const Case cases[] = {
        {"bypass", shell("k", "rm -rf build"), "bypassPermissions", {}, std::nullopt},
        {"dontAsk", shell("k", "rm -rf build"), "dontAsk", {}, std::nullopt},
        {"auto", file("k", "/a"), "auto", {}, std::nullopt},
        {"Auto is no mode", shell("k", "rm x"), "Auto", {}, AskingKind::command},
        {"default shell", shell("k", "rm x"), "default", {}, AskingKind::command},
        {"read-only shell", shell("k", "ls -la | grep foo 2>/dev/null"), std::nullopt, {}, std::nullopt},
        {"acceptEdits edit", file("k", "/a"), "acceptEdits", {}, std::nullopt},
        {"acceptEdits shell", shell("k", "rm x"), "acceptEdits", {}, AskingKind::command},
        {"edit", file("k", "/a"), std::nullopt, {}, AskingKind::edit},
        {"create", file("k", "/a", true), std::nullopt, {}, AskingKind::create},
        {"create allowed by Edit", file("k", "/a", true), std::nullopt, {"Edit"}, std::nullopt},
        {"fetch", of_kind("k", CallKind::web_fetch, "https://x.org"), std::nullopt, {}, AskingKind::fetch},
        {"fetch allowed", of_kind("k", CallKind::web_fetch, "https://x.org"), std::nullopt, {"WebFetch(domain:x.org)"},
         std::nullopt},
        {"search", of_kind("k", CallKind::web_search), std::nullopt, {}, AskingKind::search},
        {"search allowed", of_kind("k", CallKind::web_search), std::nullopt, {"WebSearch"}, std::nullopt},
        {"tool", of_kind("k", CallKind::other_tool, "mcp__db__q"), std::nullopt, {}, AskingKind::tool},
        {"tool allowed", of_kind("k", CallKind::other_tool, "mcp__db__q"), std::nullopt, {"mcp__db__*"}, std::nullopt},
        {"never asks", of_kind("k", CallKind::never_asks), std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = asking(working({c.call}, c.mode), Agent::claude_code, standing::AllowRules{c.rules, {}, {}});
        // Stops at a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind) << c.name;
        EXPECT_EQ(got->key, "k");
        EXPECT_EQ(got->subject, c.call.kind == CallKind::web_search ? "" : c.call.subject) << c.name;
    }
}

TEST(ClaudeStanding, SessionRulesFollowFileRules) {
    SessionState state = working({shell("k", "npm test")});
    // Without rules the command asks, so the change after the next line comes from session_rules
    // alone.
    EXPECT_TRUE(asking(state, Agent::claude_code).has_value());
    state.session_rules = {"Bash(npm test)"};
    EXPECT_FALSE(asking(state, Agent::claude_code).has_value());
}

TEST(CodexStanding, ApprovalPolicies) {
    struct Case {
        std::optional<std::string> policy;
        PendingCall call;
        bool asks;
    };
    // Under "untrusted" a read-only command runs unasked unless it is escalated. `bash -lc` is
    // looked through: cat alone passes, but `cat a && rm b` asks because of its second part.
    // "on-request" asks for the escalated command, and so does a missing policy, while
    // "on-failure" and "never" do not ask even then. The file change and the other tools do not
    // ask under "untrusted".
    const Case cases[] = {
        {"untrusted", shell("k", "cat README.md"), false},
        {"untrusted", shell("k", "npm test"), true},
        {"untrusted", shell("k", "ls", true), true},
        {"untrusted", shell("k", "bash -lc cat README.md"), false},
        {"untrusted", shell("k", "bash -lc 'cat a && rm b'"), true},
        {"on-request", shell("k", "npm test"), false},
        {"on-request", shell("k", "npm test", true), true},
        {std::nullopt, shell("k", "ls", true), true},
        {"something", shell("k", "rm -rf /"), false},
        {"on-failure", shell("k", "rm -rf /", true), false},
        {"never", shell("k", "rm -rf /", true), false},
        {"untrusted", file("k", "/a"), false},
        {"untrusted", of_kind("k", CallKind::other_tool, "x"), false},
        {"untrusted", of_kind("k", CallKind::web_fetch, "https://x"), false},
    };
    for (const auto& c : cases) {
        auto got = asking(working({c.call}, c.policy), Agent::codex);
        EXPECT_EQ(got.has_value(), c.asks) << c.policy.value_or("none") << " " << c.call.subject;
        if (got) EXPECT_EQ(got->kind, AskingKind::command);
    }
}

TEST(Standing, FirstAskingCallAndRunningCount) {
    // `ls` is read-only and is passed over, so b is the first call that asks. c would ask as well
    // but is not reported, and all three count as running.
    SessionState state = working({shell("a", "ls"), shell("b", "rm x"), shell("c", "rm y")});
    Standing s = standing::compute_standing(state, Agent::claude_code, {});
    EXPECT_TRUE(s.working);
    EXPECT_EQ(s.since, "2026-01-01T00:00:00Z");
    EXPECT_EQ(s.running, 3u);
    ASSERT_TRUE(s.asking);
    EXPECT_EQ(s.asking->key, "b");
    EXPECT_EQ(s.asking->subject, "rm x");

    // A session that is not working drops `since` and `asking` although the state still holds both
    // the time and the pending calls; the running count stays at 3.
    state.working = false;
    state.app = AppKind::editor;
    s = standing::compute_standing(state, Agent::claude_code, {});
    EXPECT_FALSE(s.since);
    EXPECT_FALSE(s.asking);
    EXPECT_EQ(s.running, 3u);
    EXPECT_EQ(s.app, AppKind::editor);
}

class SessionAllowRules : public ::testing::Test {
protected:
    test::TempDir dir{"kavo-rules"};
    // The .claude folder sits inside "home", because session_allow_rules takes the home folder
    // from this path's parent.
    std::filesystem::path claude() { return dir.path() / "home" / ".claude"; }
    std::filesystem::path project() { return dir.path() / "work" / "app"; }
    void SetUp() override {
        std::filesystem::create_directories(claude());
        std::filesystem::create_directories(project() / ".claude");
    }
};

// The number 3 is skipped between A and B, "C" is a string where a list is expected, and the text
// after the closing brace makes the third file invalid JSON, so D is lost. That leaves A, B and E.
TEST_F(SessionAllowRules, ReadsTheFourFilesInOrder) {
    test::write_file(claude() / "settings.json", R"({"permissions":{"allow":["A", 3, "B"]}})");
    test::write_file(claude() / "settings.local.json", R"({"permissions":{"allow":"C"}})");
    test::write_file(project() / ".claude" / "settings.json", R"({"permissions":{"allow":["D"]}} x)");
    test::write_file(project() / ".claude" / "settings.local.json", R"({"permissions":{"deny":[],"allow":["E"]}})");
    standing::AllowRules got = standing::session_allow_rules(Agent::claude_code, claude(), project().string());
    EXPECT_EQ(got.rules, (std::vector<std::string>{"A", "B", "E"}));
    EXPECT_EQ(got.cwd, project().string());
    EXPECT_EQ(got.home, (dir.path() / "home").string());

    // Without a working folder the two project files are not looked up, which drops E.
    standing::AllowRules without_cwd = standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt);
    EXPECT_EQ(without_cwd.rules, (std::vector<std::string>{"A", "B"}));
    // For Codex, or without a Claude folder, the whole result is empty: cwd stays unset even
    // though a project was passed.
    EXPECT_EQ(standing::session_allow_rules(Agent::codex, claude(), project().string()), standing::AllowRules{});
    EXPECT_EQ(standing::session_allow_rules(Agent::claude_code, std::nullopt, project().string()), standing::AllowRules{});
    // The root has no folder above it, so there is no home to report.
    EXPECT_EQ(standing::session_allow_rules(Agent::claude_code, std::filesystem::path("/"), std::nullopt).home, std::nullopt);
}

TEST_F(SessionAllowRules, RefusesFifosAndOversizedFiles) {
    // Opening a FIFO without a writer can block, so a reader that did not check the kind of file
    // would hang the test.
    ASSERT_EQ(::mkfifo((claude() / "settings.json").c_str(), 0600), 0);
    // The padding alone is 1048576 bytes. The JSON around it is valid, so it is the size that
    // keeps "Big" out.
    std::string big = R"({"permissions":{"allow":["Big"]},"pad":")" + std::string(1 << 20, 'x') + "\"}";
    test::write_file(claude() / "settings.local.json", big);
    EXPECT_TRUE(standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt).rules.empty());
}

TEST_F(SessionAllowRules, CacheRereadsOnlyChangedFiles) {
    auto settings = claude() / "settings.json";
    test::write_file(settings, R"({"permissions":{"allow":["Old"]}})");
    standing::SettingsRulesCache cache;
    EXPECT_EQ(standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt, &cache).rules,
              std::vector<std::string>{"Old"});
    // Same size and time: the cached rules stand (the file is not read).
    struct stat before {};
    ::stat(settings.c_str(), &before);
    // "New" is as long as "Old", so the size stays the same and the time is the one difference
    // left to undo.
    test::write_file(settings, R"({"permissions":{"allow":["New"]}})");
    // Both times go back with their nanoseconds. The inode's change time cannot be set this way,
    // so a cache that also compared it would reread the file and fail the next check.
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, settings.c_str(), times, 0);
    EXPECT_EQ(standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt, &cache).rules,
              std::vector<std::string>{"Old"});
    // A changed size is seen at once.
    test::write_file(settings, R"({"permissions":{"allow":["Newer"]}})");
    // "Newer" makes the file two bytes longer.
    EXPECT_EQ(standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt, &cache).rules,
              std::vector<std::string>{"Newer"});
    // Cached rules must not outlive their file.
    std::filesystem::remove(settings);
    EXPECT_TRUE(standing::session_allow_rules(Agent::claude_code, claude(), std::nullopt, &cache).rules.empty());
}

}  // namespace
}  // namespace kavo::sessions
