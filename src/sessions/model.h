#pragma once
// The conversation model both agents' records are read into, and the small
// constructors the readers share. Texts are UTF-8 as the records give them;
// the JSON writer (model_json.h) mends invalid sequences.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "base/json.h"

namespace kavo::sessions {

enum class Agent { claude_code, codex };

// "claude-code" / "codex": the id in JSON and in conversation ids.
std::string_view agent_id(Agent agent);
// "Claude Code" / "Codex": logs and fallback titles.
std::string_view agent_display_name(Agent agent);

// Reads an agent named by a JSON text, or by an object with one null member;
// the error is the JSON reader's text for the refused value.
Expected<Agent, std::string> read_agent(const ordered_json& value);

struct Session {
    Agent agent = Agent::claude_code;
    std::string id;
    std::string title;
    std::optional<std::string> project;

    bool operator==(const Session&) const = default;
};

enum class FollowReason { attached, opened, prompt, reply };
std::string_view follow_reason_text(FollowReason reason);  // "attached", ...
std::string_view follow_reason_log_name(FollowReason reason);  // "Attached", ...

enum class Role { me, ai };
std::string_view role_text(Role role);

struct Picture {
    std::uint64_t at = 0;
    std::uint64_t block = 0;
    std::optional<std::uint64_t> file;

    bool operator==(const Picture&) const = default;
};

enum class StepAction { command, edit, read, search, web, tool };
std::string_view step_action_text(StepAction action);

// How a step that did not run through ended, as the records tell it; or
// that it ran and its command ended with another exit code than 0; or that
// its call has no result yet.
enum class StepOutcome { refused, failed, interrupted, exited, running };
std::string_view step_outcome_text(StepOutcome outcome);

enum class TaskState { pending, in_progress, completed };
std::string_view task_state_text(TaskState state);

struct TaskList {
    std::vector<TaskState> states;
    bool operator==(const TaskList&) const = default;
};
struct TaskAdvance {
    bool operator==(const TaskAdvance&) const = default;
};
struct TaskMark {
    std::vector<std::uint64_t> done;
    std::optional<std::uint64_t> start;
    bool operator==(const TaskMark&) const = default;
};
struct TaskFinish {
    bool operator==(const TaskFinish&) const = default;
};
using TaskChange = std::variant<TaskList, TaskAdvance, TaskMark, TaskFinish>;

struct Choice {
    std::string ask;
    std::vector<std::string> picked;
    bool operator==(const Choice&) const = default;
};

// The variants of an entry's structured part, in their JSON order.
struct StepExtra {
    StepAction action = StepAction::tool;
    std::optional<std::string> detail;
    bool described = false;
    std::optional<StepOutcome> outcome = std::nullopt;  // none: ran
    std::optional<long long> exit_code = std::nullopt;  // with the outcome `exited`
    bool operator==(const StepExtra&) const = default;
};
struct PictureExtra {
    Picture picture;
    bool operator==(const PictureExtra&) const = default;
};
struct ThoughtExtra {
    bool operator==(const ThoughtExtra&) const = default;
};
struct QuestionExtra {
    std::string call;
    std::string ask;
    std::vector<std::string> options;
    bool multiple = false;
    std::vector<std::string> replies;  // omitted from JSON when empty
    bool operator==(const QuestionExtra&) const = default;
};
struct PlanExtra {
    std::optional<std::string> call;
    bool operator==(const PlanExtra&) const = default;
};
struct TasksExtra {
    TaskChange change;
    bool operator==(const TasksExtra&) const = default;
};
struct AnswerExtra {
    std::string call;
    std::vector<Choice> chosen;
    bool dismissed = false;
    bool operator==(const AnswerExtra&) const = default;
};
using Extra = std::variant<StepExtra, PictureExtra, ThoughtExtra, QuestionExtra, PlanExtra, TasksExtra, AnswerExtra>;

struct Entry {
    std::string key;
    Role role = Role::ai;
    std::string text;
    bool translate = false;
    std::vector<Picture> pictures;
    std::optional<Extra> extra;

    bool operator==(const Entry&) const = default;
};

enum class AskingKind { command, edit, create, fetch, search, tool };
std::string_view asking_kind_text(AskingKind kind);

enum class AppKind { terminal, desktop, editor };
std::string_view app_kind_text(AppKind kind);

struct Asking {
    std::string key;
    AskingKind kind = AskingKind::tool;
    std::string subject;
    bool operator==(const Asking&) const = default;
};

struct Standing {
    bool working = false;
    std::optional<std::string> since;
    std::uint64_t running = 0;
    std::optional<Asking> asking;
    std::optional<AppKind> app;
    bool operator==(const Standing&) const = default;
};

struct SessionUpdate {
    Session session;
    std::string conversation_id;
    FollowReason reason = FollowReason::reply;
    bool whole = false;
    std::uint64_t active = 0;
    std::vector<Entry> entries;
    Standing standing;
};

// What sort of tool call a pending call is, for the approval prediction.
enum class CallKind { never_asks, shell_command, file_change, web_fetch, web_search, other_tool };

struct PendingCall {
    std::string call;     // the tool call's id; empty when the record gives none
    std::string key;      // the entry key of the call's entry
    CallKind kind = CallKind::never_asks;
    bool flag = false;    // file change: created; Codex shell: escalated
    std::string subject;  // command, path, URL or tool name; empty for the others

    bool operator==(const PendingCall&) const = default;
};

// A tool call whose result says it was refused, failed or was interrupted,
// or that its command exited with a code other than 0.
struct CallOutcome {
    std::string call;
    StepOutcome outcome = StepOutcome::failed;
    long long exit_code = 0;  // with the outcome `exited`
    bool operator==(const CallOutcome&) const = default;
};

// What one record line changes in the followed session's state.
struct SessionEvent {
    std::vector<PendingCall> calls;
    std::vector<std::string> answered;
    std::vector<CallOutcome> outcomes;  // among the answered
    bool cut_short = false;             // the user interrupted the turn: the calls still pending never finished
    std::vector<std::string> granted_rules;
    std::optional<std::string> timestamp;
    std::optional<std::string> mode;
    std::optional<bool> turn_over;
    std::optional<AppKind> app;

    // A time stamp alone does not make an event.
    bool empty() const;
    bool operator==(const SessionEvent&) const = default;
};

// What a record reader gives for one line; also for a line that gives nothing.
struct ParsedLine {
    std::vector<Entry> entries;
    std::optional<std::string> session_id;
    std::optional<std::string> custom_title;
    std::optional<std::string> cwd;
    bool automated = false;
    SessionEvent event;

    bool operator==(const ParsedLine&) const = default;
};

// "{agent id}-{session id's ASCII letters, digits and '-', at most 48}".
std::string conversation_id(const Session& session);

// The record file's modification time in milliseconds since 1970; 0 when
// unreadable or earlier.
std::uint64_t active_millis(const std::filesystem::path& record_file);

SessionUpdate build_session_update(Session session, const std::filesystem::path& record_file, FollowReason reason,
                                   bool whole, std::vector<Entry> entries, Standing standing);

// The caption after a picture: key "{key}:caption", translated, no extra.
Entry caption_entry(std::string_view entry_key, std::string text);
// A tool step whose text is a summary of the call (not described).
Entry step_entry(std::string entry_key, StepAction action, std::string text, std::optional<std::string> detail);

}  // namespace kavo::sessions
