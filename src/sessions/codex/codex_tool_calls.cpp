/*
 * Turns a tool call's arguments into the steps to show, and works out which command, if any, asks
 * for escalated permissions. codex_tool_entries tries the forms in turn: patch, question, plan,
 * command, plain tool step. escalation_requested takes the entries built from the same argument
 * text and searches that text again, so both must use commands_in_text for their indexes to agree.
 * split_proposed_plan is separate and cuts an assistant message around its plan. Part keys such as
 * "at120:0" number the steps of one line, and code that needs the line's key cuts off the last
 * colon and what follows.
 */
#include "sessions/codex/codex_tool_calls.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/json.h"
#include "log/log.h"
#include "sessions/codex/code_cell.h"
#include "sessions/question_entries.h"
#include "sessions/text_rules.h"
#include "text/pcre_pattern.h"
#include "text/white_space.h"

namespace kavo::sessions::codex {
namespace {

// Captures the text between the double quotes with its escapes still in place; an escaped quote
// does not end it. The key must be bare, as in script code: in the JSON form "cmd": a quote stands
// between the name and the colon, so it does not match.
const text::PcrePattern& cmd_pattern() {
    static const text::PcrePattern pattern(R"re(\bcmd\s*:\s*"((?:[^"\\]|\\.)*)")re");
    return pattern;
}

// Where a command is given, whatever the form of its value: a code cell may
// write it in one the command pattern does not read (a template, a string
// in single quotes).
const text::PcrePattern& cmd_key_pattern() {
    // Begins with the same \bcmd as the command pattern, so both report the same offset for one
    // command. unread_commands relies on this when it compares positions.
    static const text::PcrePattern pattern(R"re(\bcmd\s*:)re");
    return pattern;
}

std::string line_key(std::uint64_t offset) { return fmt::format("at{}", offset); }
std::string part_key(std::uint64_t offset, std::size_t n) { return fmt::format("at{}:{}", offset, n); }

// Every line "*** Add|Update|Delete File: PATH" of the raw patch text.
std::vector<Entry> patch_file_entries(std::uint64_t offset, std::string_view patch) {
    // The number of entries so far serves as the part number, so the files of one patch get
    // "at40:0", "at40:1" and so on. A patch without a file header gives no entries at all.
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start <= patch.size()) {
        std::size_t end = patch.find('\n', start);
        if (end == std::string_view::npos) end = patch.size();
        std::string_view line = patch.substr(start, end - start);
        for (std::string_view head : {"*** Add File: ", "*** Update File: ", "*** Delete File: "}) {
            if (line.size() > head.size() && line.starts_with(head)) {
                std::string_view path = text::trim_white_space(line.substr(head.size()));
                entries.push_back(
                    step_entry(part_key(offset, entries.size()), StepAction::edit, std::string(file_name_of(path)), std::nullopt));
                break;
            }
        }
        start = end + 1;
    }
    return entries;
}

// "cmd"/"command" as a string, or an array's string elements joined with
// one blank; none for any other type.
std::optional<std::string> command_value(const json& args, const char* key) {
    // ["ls", 3, "-l"] gives "ls -l". An empty array gives an empty string rather than none, so it
    // still counts as a command and ends the caller's search.
    auto it = args.find(key);
    if (it == args.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (!it->is_array()) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const json& element : *it) {
        if (!element.is_string()) continue;
        if (!first) joined += ' ';
        joined += element.get_ref<const std::string&>();
        first = false;
    }
    return joined;
}

struct TextCommand {
    std::size_t at = 0;  // where its "cmd" begins
    std::string command;
};

// Every cmd: "…" written in free text, in order: a code cell may run several.
// When the engine gives up, what was found before counts, and the log says
// why; with none found the call shows as a plain tool step.
std::vector<TextCommand> commands_in_text(std::string_view text) {
    std::vector<TextCommand> found;
    for (std::size_t start = 0; start <= text.size();) {
        text::SearchResult result = cmd_pattern().search(text, start);
        if (result.failed())
            log::warn("kavo_lib::sessions::codex", "tool call: command search gave up ({}: {})", result.failure.code,
                      result.failure.message);
        if (!result.found()) break;
        // Goes on after the match, and by at least one character, so the loop moves forward
        // whatever the match's length.
        start = std::max(result.match.end, result.match.begin + 1);
        std::optional<std::string_view> command = result.match.group(text, 1);
        if (!command) continue;
        // The captured text is put back in quotes and decoded as a JSON string, which turns \n
        // into a line break. An escape that JSON does not know, such as \x41, makes the decoding
        // fail, and the text is then kept as written, quotes included.
        std::string quoted = "\"" + std::string(*command) + "\"";
        json decoded = json::parse(quoted, nullptr, false);
        found.push_back({result.match.begin, !decoded.is_discarded() && decoded.is_string() ? decoded.get<std::string>()
                                                                                           : std::move(quoted)});
    }
    return found;
}

// Where the cell gives commands whose text the pattern does not read.
std::vector<std::size_t> unread_commands(std::string_view text, const std::vector<TextCommand>& read) {
    std::vector<std::size_t> keys;
    for (std::size_t start = 0; start <= text.size();) {
        text::SearchResult result = cmd_key_pattern().search(text, start);
        if (!result.found()) break;
        start = std::max(result.match.end, result.match.begin + 1);
        keys.push_back(result.match.begin);
    }
    std::vector<std::size_t> unread;
    // A "cmd:" inside a string or a comment of the script is not a command, so in_code drops it
    // first. Of the rest, in a cell with cmd: "ls" and cmd: 'pwd', the second is left, as no
    // command that was read begins there.
    for (std::size_t at : in_code(text, std::move(keys)))
        if (std::none_of(read.begin(), read.end(), [&](const TextCommand& c) { return c.at == at; })) unread.push_back(at);
    return unread;
}

// Whether the arguments are an object that gives the command itself.
bool command_in_arguments(std::string_view argument_text) {
    // Tells a plain call, whose arguments belong to one command, from a code cell, where a command
    // has to be found in script text.
    json args = json::parse(argument_text, nullptr, false);
    return args.is_object() && (command_value(args, "cmd") || command_value(args, "command"));
}

Entry command_entry(std::uint64_t offset, std::size_t n, const std::string& command) {
    return step_entry(part_key(offset, n), StepAction::command, clip_text(first_line(command)), clip_text(command));
}

// Also makes sure that the detail is set, which escalation_requested dereferences without a
// further test.
bool is_command_step(const Entry& entry) {
    if (!entry.extra) return false;
    const StepExtra* step = std::get_if<StepExtra>(&*entry.extra);
    return step && step->action == StepAction::command && step->detail;
}

Entry plain_entry(std::string key, std::string text) {
    Entry entry;
    entry.key = std::move(key);
    entry.role = Role::ai;
    entry.text = std::move(text);
    return entry;
}

}  // namespace

// Gives at least one entry except for a patch that names no file. A question or plan tool whose
// arguments yield no such entry is not dropped: it falls through to the command and tool steps
// below.
std::vector<Entry> codex_tool_entries(std::uint64_t line_offset, std::string_view call_id, std::string_view tool_name,
                                      std::string_view argument_text) {
    if (tool_name == "apply_patch") return patch_file_entries(line_offset, argument_text);

    json args = json::parse(argument_text, nullptr, false);
    // Arguments that are not JSON, such as a code cell, become null, so the lookups below find
    // nothing and the raw text is searched instead.
    if (args.is_discarded()) args = nullptr;

    if (tool_name.size() >= 18 && tool_name.starts_with("request_user_input") && args.is_object()) {
        auto questions = args.find("questions");
        std::vector<Entry> entries =
            question_entries(line_key(line_offset), call_id, questions == args.end() ? json(nullptr) : *questions);
        if (!entries.empty()) return entries;
    }

    json plan = nullptr;
    if (args.is_object()) {
        auto found = args.find("plan");
        if (found != args.end()) plan = *found;
    }
    // The tool's name is tested as well, so another tool that happens to have a "plan" argument is
    // not shown as a task list.
    if (std::optional<Entry> tasks = tasks_entry(part_key(line_offset, 0), plan, "step"); tasks && tool_name == "update_plan")
        return {std::move(*tasks)};

    std::optional<std::string> title;
    if (std::string_view t = string_at(args, "title"); !text::trim_white_space(t).empty()) title = std::string(t);

    std::optional<std::string> command;
    if (args.is_object()) {
        // "cmd" is preferred, and "command" is looked at only when "cmd" is missing or has an
        // unusable type.
        command = command_value(args, "cmd");
        if (!command) command = command_value(args, "command");
    }
    if (!command) {
        std::vector<TextCommand> written = commands_in_text(argument_text);
        // With several commands each step shows its own first line and the title is not used. A
        // single one goes on to the code below, where a title can stand in for the command's first
        // line.
        if (written.size() > 1) {
            // A code cell: a step for each command it runs.
            std::vector<Entry> entries;
            for (std::size_t n = 0; n < written.size(); ++n)
                entries.push_back(command_entry(line_offset, n, written[n].command));
            return entries;
        }
        if (!written.empty()) command = std::move(written.front().command);
    }

    if (command) {
        std::string text = title ? clip_text(*title) : clip_text(first_line(*command));
        Entry entry = step_entry(part_key(line_offset, 0), StepAction::command, std::move(text), clip_text(*command));
        // Marks that the step's text comes from the call's title and not from the command.
        std::get<StepExtra>(*entry.extra).described = title.has_value();
        return {std::move(entry)};
    }
    Entry entry = step_entry(part_key(line_offset, 0), StepAction::tool,
                             title ? clip_text(*title) : clip_text(tool_name), std::nullopt);
    std::get<StepExtra>(*entry.extra).described = title.has_value();
    return {std::move(entry)};
}

// A call without entries gets the key its first part would have had, so it can still be tracked as
// pending.
std::string pending_call_key(const std::vector<Entry>& entries, std::uint64_t line_offset) {
    return entries.empty() ? part_key(line_offset, 0) : entries.front().key;
}

CallClass escalation_requested(const std::vector<Entry>& entries, std::string_view argument_text) {
    auto first = std::find_if(entries.begin(), entries.end(), is_command_step);
    if (first == entries.end()) return {};
    // White space is removed so that one spelling covers every layout:
    // "with_escalated_permissions": true and with_escalated_permissions : true differ afterwards
    // only in the quote, hence the two searches for it.
    std::string compact = text::without_white_space(argument_text);
    bool escalated = compact.find("require_escalated") != std::string::npos ||
                     compact.find("with_escalated_permissions\":true") != std::string::npos ||
                     compact.find("with_escalated_permissions:true") != std::string::npos;
    const std::string& first_command = *std::get<StepExtra>(*first->extra).detail;
    // With no request there is nothing to assign, and a command given directly in JSON arguments
    // is the one that any request in them concerns. In both cases the first command stands for the
    // call.
    if (!escalated || (entries.size() == 1 && command_in_arguments(argument_text)))
        return {CallKind::shell_command, escalated, first_command, std::nullopt};

    // A code cell: the command whose own call asks, or none when the cell
    // does not say which, or the one asking is written in a form not read.
    std::vector<TextCommand> read = commands_in_text(argument_text);
    std::vector<std::size_t> unread = unread_commands(argument_text, read);
    // One command in the whole cell, and none in an unread form, leaves no doubt about which one
    // asks.
    if (entries.size() == 1 && unread.empty()) return {CallKind::shell_command, true, first_command, std::nullopt};
    std::vector<std::size_t> command_at;
    for (const TextCommand& written : read) command_at.push_back(written.at);
    std::optional<std::size_t> asking;
    // Equal counts mean that command i in the text is entries[i], which the index taken below
    // needs.
    if (command_at.size() == entries.size()) {
        std::vector<std::size_t> every = command_at;
        every.insert(every.end(), unread.begin(), unread.end());
        // The commands that were read stand first in `every`, so an index below command_at.size()
        // is also an index into `entries`. With one read command and one unread, index 1 means the
        // unread one asks; no step shows its text, and `asking` stays empty.
        if (auto found = escalating_command(argument_text, every); found && *found < command_at.size()) asking = found;
    }
    if (!asking) {
        // Names the line instead of a step: "at120:0" becomes "at120", and the command is left
        // empty so that no wrong one is shown as asking.
        std::string_view key = first->key;
        return {CallKind::shell_command, true, std::string(), std::string(key.substr(0, key.rfind(':')))};
    }
    const Entry& entry = entries[*asking];
    return {CallKind::shell_command, true, *std::get<StepExtra>(*entry.extra).detail, entry.key};
}

// For "Hi<proposed_plan>Do X</proposed_plan>Bye" the tag begins at 2, the plan runs from 17 to 21
// and the rest starts at 37. This gives three entries, keyed with the message key, then with
// ":plan" and ":after" added to it. Blank pieces give no entry, and a second plan stays as plain
// text in the last piece.
std::vector<Entry> split_proposed_plan(const std::string& message_key, std::string_view text) {
    constexpr std::string_view open = "<proposed_plan>", close = "</proposed_plan>";
    // The first opening tag with a closing tag after it, and the nearest such
    // closing tag: what "(?s)<proposed_plan>(.*?)</proposed_plan>" finds.
    std::size_t begin = text.find(open);
    // Without an opening tag `end` becomes npos as well, and no length is added to npos, which
    // would wrap around to a small offset.
    std::size_t end = begin == std::string_view::npos ? begin : text.find(close, begin + open.size());
    std::vector<Entry> entries;
    // An opening tag that is not closed counts as no plan: the message is shown whole, tag
    // included.
    if (end == std::string_view::npos) {
        if (auto whole = nonblank_text(text)) entries.push_back(plain_entry(message_key, std::move(*whole)));
        return entries;
    }
    if (auto before = nonblank_text(text.substr(0, begin))) entries.push_back(plain_entry(message_key, std::move(*before)));
    if (auto plan = nonblank_text(text.substr(begin + open.size(), end - begin - open.size()))) {
        Entry entry = plain_entry(message_key + ":plan", std::move(*plan));
        entry.extra = PlanExtra{};
        entries.push_back(std::move(entry));
    }
    if (auto after = nonblank_text(text.substr(end + close.size())))
        entries.push_back(plain_entry(message_key + ":after", std::move(*after)));
    return entries;
}

}  // namespace kavo::sessions::codex
