/*
 * Turns one tool call, given as a name and its JSON input, into the entries shown for it and,
 * separately, into a record of what it would act on. Both paths choose by exact tool name, apart
 * from a prefix test for other tools in the pending call; a name with no case of its own gets a
 * generic step or a call whose kind is left at its default. Input of the wrong shape is met with
 * null values and type checks, so it leads to fewer or plainer entries. The key table, the entry
 * builder and the pending call must agree on which input keys are read. The only shared state is
 * constant tables built on first use.
 */
#include "sessions/claude/claude_tools.h"

#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "sessions/question_entries.h"
#include "sessions/text_rules.h"
#include "text/white_space.h"

namespace kavo::sessions::claude {

namespace {

// Gives a shared null for a non-object or an absent key, so callers can test the type of the
// result without checking for presence first. The result is a reference into `value` and must not
// outlive it.
const json& member(const json& value, const char* key) {
    static const json null_value;
    if (!value.is_object()) return null_value;
    auto it = value.find(key);
    return it == value.end() ? null_value : *it;
}

Entry ai_entry(std::string key, std::string text, Extra extra) {
    Entry entry;
    entry.key = std::move(key);
    entry.role = Role::ai;
    entry.text = std::move(text);
    entry.extra = std::move(extra);
    return entry;
}

// The fallback step: it shows only the readable tool name and passes no detail, so none of the
// input appears.
Entry generic_step(std::string_view block_key, std::string_view tool_name) {
    return step_entry(std::string(block_key), StepAction::tool, generic_tool_text(tool_name), std::nullopt);
}

// Parsed JSON holds non-negative integers as unsigned, so 3 is accepted while -3, 3.0 and "3" give
// none.
std::optional<std::uint64_t> task_number(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    return std::nullopt;
}

// The first form that fits wins: a task list in `items`, then `advance` being exactly true, then
// the `done` and `start` numbers. An `advance` of false or of another type falls through to the
// numbers.
std::vector<Entry> update_plan_entries(std::string_view block_key, const json& input) {
    if (auto list = tasks_entry(std::string(block_key), member(input, "items"), "content")) return {std::move(*list)};
    const json& advance = member(input, "advance");
    if (advance.is_boolean() && advance.get<bool>())
        return {ai_entry(std::string(block_key), "", TasksExtra{TaskAdvance{}})};
    // This is also the last resort: with neither key usable, the entry still appears, with no
    // numbers done and no start.
    TaskMark mark{task_numbers(member(input, "done")), task_number(member(input, "start"))};
    return {ai_entry(std::string(block_key), "", TasksExtra{std::move(mark)})};
}

// Gives the finish entry first, then a question entry if there is something to ask. A blank `ask`
// drops the recap and the actions too, since both are shown only as part of the question.
std::vector<Entry> wrap_up_entries(std::string_view block_key, std::string_view call_id, const json& input) {
    std::vector<Entry> entries;
    entries.push_back(ai_entry(std::string(block_key), "", TasksExtra{TaskFinish{}}));
    std::string_view ask = text::trim_white_space(string_at(input, "ask"));
    if (ask.empty()) return entries;

    std::string recap;
    if (auto text = nonblank_text(string_at(input, "recap"))) recap = fmt::format("{}\n\n", *text);
    auto actions = wrap_up_actions(member(input, "actions"));
    std::string lines;
    QuestionExtra question;
    question.call = std::string(call_id);
    question.ask = std::string(ask);
    // `options` and `replies` grow together, so index i in both belongs to the line numbered i +
    // 1. A fixed action adds an empty reply, which keeps the two aligned.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto& action = actions[i];
        if (i) lines += '\n';
        lines += fmt::format("{}. **{}**", i + 1, action.label);
        // A message that is empty or equal to its label would add nothing. Label "Ship" with
        // message "Ship it\nnow" as the first action gives "1. **Ship**: Ship it now"; the reply
        // keeps the message with its line break.
        if (!action.message.empty() && action.message != action.label)
            lines += fmt::format(": {}", text::collapse_white_space(action.message));
        question.options.push_back(action.label);
        question.replies.push_back(action.message);
    }
    // With no actions the format ends in two line feeds, which the trim removes. The formatted
    // string is a temporary that lives to the end of this statement, so the trimmed view is still
    // valid while it is clipped.
    std::string text = clip_text(text::trim_white_space(fmt::format("{}**{}**\n\n{}", recap, ask, lines)));
    // The finish entry already uses the plain block key, so the question needs a suffix to have a
    // key of its own.
    entries.push_back(ai_entry(fmt::format("{}:ask", block_key), std::move(text), std::move(question)));
    return entries;
}

std::vector<Entry> sent_file_entries(std::string_view block_key, std::uint64_t line_offset, std::uint64_t block_index,
                                     const json& input) {
    std::vector<Entry> entries;
    const json& files = member(input, "files");
    if (files.is_array()) {
        // `n` is the position in the input array, counting skipped elements too. For [5, "a.png"]
        // the picture gets the key suffix ":1" and index 1, so the index still finds the path in
        // the original array.
        for (std::size_t n = 0; n < files.size(); ++n) {
            if (!files[n].is_string()) continue;
            const auto& path = files[n].get_ref<const std::string&>();
            std::string key = fmt::format("{}:{}", block_key, n);
            std::string name(file_name_of(path));
            if (is_picture_path(path)) {
                entries.push_back(ai_entry(std::move(key), std::move(name), PictureExtra{{line_offset, block_index, n}}));
            } else {
                entries.push_back(step_entry(std::move(key), StepAction::tool, std::move(name), std::nullopt));
            }
        }
    }
    if (auto caption = nonblank_text(string_at(input, "caption"))) entries.push_back(caption_entry(block_key, *caption));
    return entries;
}

}  // namespace

// The returned reference stays valid for the rest of the program; unknown names share one empty
// list.
const std::vector<std::string_view>& claude_tool_input_keys(std::string_view name) {
    static const std::vector<std::string_view> none;
    // A new input key read by the entry builder or the pending call has to be added here as well,
    // or it will not be among the keys converted. The array size must grow with each added row.
    static const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 16> table{{
        {"Bash", {"command", "description"}},
        {"Read", {"file_path"}},
        {"Edit", {"file_path"}},
        {"Write", {"file_path"}},
        {"MultiEdit", {"file_path"}},
        {"NotebookEdit", {"notebook_path"}},
        {"Grep", {"pattern"}},
        {"Glob", {"pattern"}},
        {"WebFetch", {"url"}},
        {"WebSearch", {"query"}},
        {"TodoWrite", {"todos"}},
        {"mcp__ccd_turn__update_plan", {"advance", "done", "items", "start"}},
        {"mcp__ccd_turn__wrap_up", {"actions", "ask", "recap"}},
        {"ExitPlanMode", {"plan"}},
        {"AskUserQuestion", {"questions"}},
        {"SendUserFile", {"caption", "files"}},
    }};
    for (const auto& [tool, keys] : table)
        if (tool == name) return keys;
    return none;
}

// Makes the entries for one call. `line_offset` and `block_index` are used only to locate sent
// pictures, and `call_id` only by the entries that carry a plan or a question.
std::vector<Entry> claude_tool_entries(std::string_view block_key, std::uint64_t line_offset, std::uint64_t block_index,
                                       std::string_view call_id, std::string_view name, const json& input) {
    if (name == "Bash") {
        std::string_view description = string_at(input, "description");
        std::string_view command = string_at(input, "command");
        // A blank description counts as absent: the title is then the first line of the command,
        // and the flag set below records which of the two was used.
        bool described = !text::trim_white_space(description).empty();
        Entry entry = step_entry(std::string(block_key), StepAction::command,
                                 clip_text(described ? description : first_line(command)), clip_text(command));
        // This relies on step_entry having stored a StepExtra; std::get throws if the variant
        // holds another type.
        std::get<StepExtra>(*entry.extra).described = described;
        return {std::move(entry)};
    }
    if (name == "Read")
        return {step_entry(std::string(block_key), StepAction::read, std::string(file_name_of(string_at(input, "file_path"))),
                           std::nullopt)};
    if (name == "Edit" || name == "Write" || name == "MultiEdit")
        return {step_entry(std::string(block_key), StepAction::edit, std::string(file_name_of(string_at(input, "file_path"))),
                           std::nullopt)};
    if (name == "NotebookEdit")
        return {step_entry(std::string(block_key), StepAction::edit,
                           std::string(file_name_of(string_at(input, "notebook_path"))), std::nullopt)};
    if (name == "Grep" || name == "Glob")
        return {step_entry(std::string(block_key), StepAction::search, clip_text(string_at(input, "pattern")), std::nullopt)};
    if (name == "WebFetch")
        return {step_entry(std::string(block_key), StepAction::web, clip_text(string_at(input, "url")), std::nullopt)};
    if (name == "WebSearch")
        return {step_entry(std::string(block_key), StepAction::web, clip_text(string_at(input, "query")), std::nullopt)};
    if (name == "TodoWrite") {
        // Without a usable list the call shows nothing at all, not even a generic step.
        if (auto entry = tasks_entry(std::string(block_key), member(input, "todos"), "content")) return {std::move(*entry)};
        return {};
    }
    if (name == "mcp__ccd_turn__update_plan") return update_plan_entries(block_key, input);
    if (name == "mcp__ccd_turn__wrap_up") return wrap_up_entries(block_key, call_id, input);
    if (name == "ExitPlanMode") {
        // The plan is trimmed but, unlike commands and patterns, not clipped here. A blank one
        // becomes a generic step.
        if (nonblank_text(string_at(input, "plan")))
            return {ai_entry(std::string(block_key), std::string(text::trim_white_space(string_at(input, "plan"))),
                             PlanExtra{std::string(call_id)})};
        return {generic_step(block_key, name)};
    }
    if (name == "AskUserQuestion") {
        const json& questions = member(input, "questions");
        // An empty array also goes this way; only a missing or non-array value becomes a generic
        // step.
        if (questions.is_array()) return question_entries(block_key, call_id, questions);
        return {generic_step(block_key, name)};
    }
    if (name == "SendUserFile") return sent_file_entries(block_key, line_offset, block_index, input);
    return {generic_step(block_key, name)};
}

std::string generic_tool_text(std::string_view name) {
    while (name.starts_with("mcp__")) name.remove_prefix(5);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The pair is tested before the single underscore, and the extra increment consumes its
        // second half. Pairs are taken from the left, so "a___b" becomes "a", ": ", " ", "b".
        if (name[i] == '_' && i + 1 < name.size() && name[i + 1] == '_') {
            out += ": ";
            ++i;
        } else if (name[i] == '_') {
            out += ' ';
        } else {
            out += name[i];
        }
    }
    return out;
}

// An action has either a known id, which gives a fixed label and an empty message, or no id and
// its own label. Input order and duplicates are kept.
std::vector<WrapUpAction> wrap_up_actions(const json& actions) {
    static const std::array<std::pair<std::string_view, std::string_view>, 9> fixed{{
        {"create_pr", "Create PR"},
        {"new_session", "New session"},
        {"address_comments", "Address comments"},
        {"resolve_conflicts", "Resolve conflicts"},
        {"merge", "Merge"},
        {"commit", "Commit"},
        {"fix_ci", "Fix CI"},
        {"verify", "Verify"},
        {"archive", "Archive"},
    }};
    std::vector<WrapUpAction> out;
    if (!actions.is_array()) return out;
    for (const auto& element : actions) {
        std::string_view id = text::trim_white_space(string_at(element, "action"));
        // Only actions without an id use their own label, and a blank label drops them. The
        // message falls back to the label, so it is never empty for this kind; that copy has to
        // come before the label is moved out.
        if (id.empty()) {
            std::string label = text::collapse_white_space(string_at(element, "label"));
            if (label.empty()) continue;
            std::string message(text::trim_white_space(string_at(element, "message")));
            if (message.empty()) message = label;
            out.push_back({std::move(label), std::move(message)});
            continue;
        }
        // An id that is not in the table adds nothing, even if the element also has a label.
        for (const auto& [known, label] : fixed) {
            if (known == id) {
                out.push_back({std::string(label), ""});
                break;
            }
        }
    }
    return out;
}

// Unusable elements are skipped one by one: [1, "2", -3, 4] gives 1 and 4. A non-array gives an
// empty list.
std::vector<std::uint64_t> task_numbers(const json& value) {
    std::vector<std::uint64_t> out;
    if (!value.is_array()) return out;
    for (const auto& element : value)
        if (auto n = task_number(element)) out.push_back(*n);
    return out;
}

bool is_picture_path(std::string_view path) {
    auto dot = path.rfind('.');
    // Without a dot the whole path is compared. A path ending in a dot gives an empty extension,
    // which matches nothing. Only ASCII capitals are lowered below, so the result does not depend
    // on the locale.
    std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "png" || ext == "jpg" || ext == "gif" || ext == "jpeg" || ext == "webp";
}

// Tools that match no branch, such as Read or Grep, keep the default kind and have only their call
// id and key set.
PendingCall claude_pending_call(std::string block_key, std::string_view call_id, std::string_view name,
                                const json& input) {
    PendingCall call;
    call.call = std::string(call_id);
    call.key = std::move(block_key);
    if (name == "Bash") {
        call.kind = CallKind::shell_command;
        // The whole command is kept here, whereas the entry shows a clipped one.
        call.subject = std::string(string_at(input, "command"));
    } else if (name == "Edit" || name == "MultiEdit" || name == "Write") {
        call.kind = CallKind::file_change;
        // Tells Write apart from the two edit tools, which share its kind.
        call.flag = name == "Write";
        call.subject = std::string(string_at(input, "file_path"));
    } else if (name == "NotebookEdit") {
        call.kind = CallKind::file_change;
        call.subject = std::string(string_at(input, "notebook_path"));
    } else if (name == "WebFetch") {
        call.kind = CallKind::web_fetch;
        call.subject = std::string(string_at(input, "url"));
    } else if (name == "WebSearch") {
        // The query is not recorded, so the subject keeps its default.
        call.kind = CallKind::web_search;
    } else if (name.starts_with("mcp__") && !name.starts_with("mcp__ccd_") && !name.starts_with("mcp__Claude_") &&
               !name.starts_with("mcp__terminal__") && !name.starts_with("mcp__visualize__")) {
        call.kind = CallKind::other_tool;
        call.subject = std::string(name);
    }
    return call;
}

}  // namespace kavo::sessions::claude
