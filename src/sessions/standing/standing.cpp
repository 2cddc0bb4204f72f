/*
 * Works out from the folded session state whether the agent is working and which tool call waits
 * for approval. session_allow_rules gathers the rules and the folders that anchor them;
 * compute_standing adds the rules granted within the session and tests the pending calls in order.
 * Claude Code calls are judged by mode and rules, Codex calls by the approval policy, which
 * arrives in the same `mode` field.
 */
#include "sessions/standing/standing.h"

#include "sessions/standing/command_rules.h"
#include "sessions/standing/tool_rules.h"
#include "text/utf8.h"

namespace kavo::sessions::standing {
namespace {

// The parent folder as text; none for a root, an empty path or a parent
// that is not UTF-8.
std::optional<std::string> parent_folder_text(std::filesystem::path folder) {
    while (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
    // Trailing slashes are gone by now, so "/home/u/.claude/" gives "/home/u" rather than
    // "/home/u/.claude".
    if (!folder.has_relative_path()) return std::nullopt;
    std::string parent = folder.parent_path().string();
    if (!text::is_valid_utf8(parent)) return std::nullopt;
    return parent;
}

std::optional<AskingKind> asking_kind_of(const PendingCall& call) {
    switch (call.kind) {
        case CallKind::never_asks: return std::nullopt;
        case CallKind::shell_command: return AskingKind::command;
        // For a file change the flag tells a new file from an edit; for a Codex command the same
        // field makes the call ask.
        case CallKind::file_change: return call.flag ? AskingKind::create : AskingKind::edit;
        case CallKind::web_fetch: return AskingKind::fetch;
        case CallKind::web_search: return AskingKind::search;
        case CallKind::other_tool: return AskingKind::tool;
    }
    return std::nullopt;
}

bool claude_call_asks(const PendingCall& call, const std::optional<std::string>& mode, const AllowRules& allow,
                      const std::vector<std::string>& rules) {
    // These modes settle every kind of call before a rule is looked at; an absent mode falls
    // through to the rules.
    if (mode && (*mode == "auto" || *mode == "dontAsk" || *mode == "bypassPermissions")) return false;
    switch (call.kind) {
        case CallKind::never_asks: return false;
        case CallKind::shell_command: return !shell_command_allowed(call.subject, rules);
        case CallKind::file_change:
            // This mode waives the question for file changes only; commands and fetches still go
            // through their rules.
            if (mode == "acceptEdits") return false;
            return !file_change_allowed(call.subject, rules, allow.cwd, allow.home);
        case CallKind::web_fetch: return !fetch_allowed(call.subject, rules);
        case CallKind::web_search: return !web_search_allowed(rules);
        case CallKind::other_tool: return !tool_allowed(call.subject, rules);
    }
    return false;
}

// Only shell commands can ask here, and allow rules play no part. "never" and "on-failure" outrank
// the flag, "untrusted" also asks for commands that are not read-only, and any other or absent
// policy leaves it to the flag.
bool codex_call_asks(const PendingCall& call, const std::optional<std::string>& policy) {
    if (call.kind != CallKind::shell_command) return false;
    if (policy == "never" || policy == "on-failure") return false;
    if (policy == "untrusted") return call.flag || !codex_read_only_command(call.subject);
    return call.flag;
}

}  // namespace

AllowRules session_allow_rules(Agent agent, const std::optional<std::filesystem::path>& claude_folder,
                               const std::optional<std::string>& cwd, SettingsRulesCache* cache) {
    if (agent == Agent::codex || !claude_folder) return {};
    std::vector<std::filesystem::path> files = {*claude_folder / "settings.json", *claude_folder / "settings.local.json"};
    // Without a working folder only the two files in the Claude folder are read.
    if (cwd) {
        std::filesystem::path project = std::filesystem::path(*cwd) / ".claude";
        files.push_back(project / "settings.json");
        files.push_back(project / "settings.local.json");
    }
    // The folder holding the Claude folder serves as home for "~/" patterns.
    return AllowRules{settings_allow_rules(files, cache), cwd, parent_folder_text(*claude_folder)};
}

Standing compute_standing(const SessionState& state, Agent agent, const AllowRules& allow_rules) {
    // A copy, since the session's own rules are added to it while the caller's set stays
    // unchanged.
    std::vector<std::string> rules = allow_rules.rules;
    rules.insert(rules.end(), state.session_rules.begin(), state.session_rules.end());

    std::optional<Asking> candidate;
    // The first call that asks is the one shown; later ones are not tested.
    for (const PendingCall& call : state.pending) {
        bool asks = agent == Agent::codex ? codex_call_asks(call, state.mode)
                                          : claude_call_asks(call, state.mode, allow_rules, rules);
        std::optional<AskingKind> kind = asking_kind_of(call);
        if (!asks || !kind) continue;
        // A web search is reported without its subject.
        candidate = Asking{call.key, *kind, call.kind == CallKind::web_search ? std::string() : call.subject};
        break;
    }

    Standing standing;
    standing.working = state.working;
    // A session that is not working reports neither a start nor a question, even if a pending call
    // would ask; the count of pending calls below is given either way.
    if (state.working) {
        standing.since = state.since;
        standing.asking = std::move(candidate);
    }
    standing.running = state.pending.size();
    standing.app = state.app;
    return standing;
}

}  // namespace kavo::sessions::standing
