/*
 * Gives the model's enums their fixed texts and builds the ids, updates and entries that the
 * record readers share. The texts end up in the JSON and, for agents, in conversation ids, so
 * changing one changes what readers of that JSON see. An update is put together in one step from
 * its parts, with the conversation id and the activity time worked out here.
 */
#include "sessions/model.h"

#include <sys/stat.h>

#include <fmt/format.h>


namespace kavo::sessions {

// An agent other than codex gets the claude-code text.
std::string_view agent_id(Agent agent) { return agent == Agent::codex ? "codex" : "claude-code"; }

std::string_view agent_display_name(Agent agent) { return agent == Agent::codex ? "Codex" : "Claude Code"; }

std::string_view follow_reason_text(FollowReason reason) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // missing enumerator. The last case leaves the switch for the final return, which also gives a
    // value outside the enum a text. The other switches here follow the same pattern.
    switch (reason) {
        case FollowReason::attached: return "attached";
        case FollowReason::opened: return "opened";
        case FollowReason::prompt: return "prompt";
        case FollowReason::reply: break;
    }
    return "reply";
}

std::string_view follow_reason_log_name(FollowReason reason) {
    switch (reason) {
        case FollowReason::attached: return "Attached";
        case FollowReason::opened: return "Opened";
        case FollowReason::prompt: return "Prompt";
        case FollowReason::reply: break;
    }
    return "Reply";
}

std::string_view role_text(Role role) { return role == Role::me ? "me" : "ai"; }

std::string_view step_action_text(StepAction action) {
    switch (action) {
        case StepAction::command: return "command";
        case StepAction::edit: return "edit";
        case StepAction::read: return "read";
        case StepAction::search: return "search";
        case StepAction::web: return "web";
        case StepAction::tool: break;
    }
    return "tool";
}

std::string_view step_outcome_text(StepOutcome outcome) {
    switch (outcome) {
        case StepOutcome::refused: return "refused";
        case StepOutcome::failed: return "failed";
        case StepOutcome::exited: return "exited";
        case StepOutcome::running: return "running";
        case StepOutcome::interrupted: break;
    }
    return "interrupted";
}

std::string_view task_state_text(TaskState state) {
    switch (state) {
        case TaskState::pending: return "pending";
        case TaskState::in_progress: return "in_progress";
        case TaskState::completed: break;
    }
    return "completed";
}

std::string_view asking_kind_text(AskingKind kind) {
    switch (kind) {
        case AskingKind::command: return "command";
        case AskingKind::edit: return "edit";
        case AskingKind::create: return "create";
        case AskingKind::fetch: return "fetch";
        case AskingKind::search: return "search";
        case AskingKind::tool: break;
    }
    return "tool";
}

std::string_view app_kind_text(AppKind kind) {
    switch (kind) {
        case AppKind::terminal: return "terminal";
        case AppKind::desktop: return "desktop";
        case AppKind::editor: break;
    }
    return "editor";
}

bool SessionEvent::empty() const {
    // The optionals are tested for being set, not for their value: a turn_over holding false still
    // makes an event.
    return !turn_over && !mode && !app && calls.empty() && answered.empty() && granted_rules.empty() &&
           outcomes.empty() && !cut_short;
}

std::string conversation_id(const Session& session) {
    std::string id(agent_id(session.agent));
    id += '-';
    std::size_t kept = 0;
    for (char c : session.id) {
        // The limit counts kept characters only, without the agent prefix or the dropped ones. For
        // codex, the id "ab_12/c" gives "codex-ab12c".
        if (kept == 48) break;
        // Plain ranges do not depend on the locale, and the bytes of non-ASCII characters fall
        // outside all of them.
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) continue;
        id += c;
        ++kept;
    }
    return id;
}

std::uint64_t active_millis(const std::filesystem::path& record_file) {
    struct stat st{};
    if (::stat(record_file.c_str(), &st) != 0) return 0;
    // A negative time cast to unsigned would become a huge one.
    if (st.st_mtim.tv_sec < 0) return 0;
    // 12 s and 345,678,901 ns give 12,345; the rest of a millisecond is cut off.
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

SessionUpdate build_session_update(Session session, const std::filesystem::path& record_file, FollowReason reason,
                                   bool whole, std::vector<Entry> entries, Standing standing) {
    SessionUpdate update;
    // Must come before the session is moved from, or the id would be built from an emptied one.
    update.conversation_id = conversation_id(session);
    update.session = std::move(session);
    update.reason = reason;
    update.whole = whole;
    update.active = active_millis(record_file);
    update.entries = std::move(entries);
    update.standing = std::move(standing);
    return update;
}

Entry caption_entry(std::string_view entry_key, std::string text) {
    Entry entry;
    // Derived from the picture entry's key, so the same entry gives the same caption key on every
    // read.
    entry.key = fmt::format("{}:caption", entry_key);
    entry.role = Role::ai;
    entry.text = std::move(text);
    entry.translate = true;
    return entry;
}

Entry step_entry(std::string entry_key, StepAction action, std::string text, std::optional<std::string> detail) {
    Entry entry;
    entry.key = std::move(entry_key);
    entry.role = Role::ai;
    entry.text = std::move(text);
    entry.translate = false;
    // The false is `described`. Outcome and exit code stay unset, which stands for a step that
    // ran; a caller that knows better sets them afterwards.
    entry.extra = StepExtra{action, std::move(detail), false};
    return entry;
}

}  // namespace kavo::sessions
