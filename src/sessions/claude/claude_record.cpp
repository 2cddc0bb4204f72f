/*
 * Turns one JSON line of a session record into a ParsedLine: entries to show, and an event that
 * tells how the turn stands. The field tables fill a Raw from the line, then interpret picks the
 * user or assistant reader by the record's type. Raw, Message and Block hold views into parsed
 * text, so whatever is kept gets copied before the thread's parser is reused or released. JSON
 * kept as raw text is read later through a second, spare parser. A line that cannot be read gives
 * an empty ParsedLine instead of an error.
 */
#include "sessions/claude/claude_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "sessions/claude/claude_tools.h"
#include "sessions/record_json.h"
#include "sessions/text_rules.h"
#include "text/white_space.h"

namespace kavo::sessions::claude {

namespace {

namespace rj = record_json;
namespace od = simdjson::ondemand;
using opt_text = std::optional<std::string_view>;

constexpr std::string_view INTERRUPTION_PREFIX = "[Request interrupted";
constexpr std::string_view EMPTY_REPLY = "(no content)";
// An answer that starts like this counts as not given when tool_result_entry decides whether a
// question was dismissed.
constexpr std::string_view DISMISSAL_PREFIX = "[User dismissed";
constexpr std::string_view REJECTION_PHRASE = "doesn't want to proceed with this tool use";
// The other calls of a refused or interrupted batch are called off with this.
constexpr std::string_view CANCEL_PHRASE = "doesn't want to take this action right now";
// A command that ended with another code than 0 gives its output after this.
constexpr std::string_view EXIT_CODE_PREFIX = "Exit code ";

// One element of a content array. Blocks of every type share this struct, so a member that is not
// set is normal and must be tested before use.
struct Block {
    std::string_view type;
    opt_text text, thinking, id, name, tool_use_id;
    bool is_error = false;
    json input;  // only the keys the tool reads
    std::string_view input_raw;  // set when the name came after the input
    // False for an absent or null content. The raw text below is parsed only for error results, so
    // large successful outputs are not unescaped.
    bool has_content = false;
    std::string_view content_raw;
};

struct Message {
    opt_text model, stop_reason;
    // Tells array content from string content even when the array is empty; read_user_line and
    // interpret choose their path by it.
    bool blocks_given = false;
    std::string_view text;  // string content; absent reads as empty
    std::vector<Block> blocks;
};

// The record as read, before any judgement. JSON members can come in any order, so conditions that
// join several of them wait for interpret, when the whole line has been seen.
struct Raw {
    std::string_view type;
    opt_text uuid, timestamp, cwd, entrypoint, custom_title, permission_mode, subtype;
    bool sidechain = false, meta = false, api_error = false, compact_summary = false;
    // toolUseResult: only its "answers" and "plan" members matter.
    bool result_is_object = false;
    json answers;
    bool plan_is_string = false;
    // attachment
    json attachment_type;
    json allowed_tools;
    // origin
    bool origin_is_object = false;
    json origin_kind;
    std::optional<Message> message;
};

// A string that may be null; absent and null read as empty.
bool read_kind(od::value value, std::string_view& out) {
    opt_text text;
    if (!rj::optional_string(value, text)) return false;
    out = text.value_or("");
    return true;
}

// Pairs a member's name with the place its value goes to; `out` must stay valid while read_members
// runs.
struct Wanted {
    std::string_view key;
    json* out;
};

// An object of any shape whose named members are taken whole; anything
// else is passed over. A repeated member: the last one wins.
bool read_members(od::value value, std::initializer_list<Wanted> wanted) {
    od::json_type type;
    if (value.type().get(type)) return false;
    // The type is looked at before get_object, which would report an error for a string or number.
    // Such a value counts as read, with the targets left untouched.
    if (type != od::json_type::object) return rj::skip(value);
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return false;
        od::value member;
        if (field.value().get(member)) return false;
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.key == key; });
        if (it == wanted.end()) {
            if (!rj::skip(member)) return false;
        } else {
            *it->out = json();
            if (!rj::to_json(member, *it->out, 3)) return false;
        }
    }
    return true;
}

bool read_tool_use_result(od::value value, Raw& raw) {
    od::json_type type;
    if (value.type().get(type)) return false;
    raw.result_is_object = type == od::json_type::object;
    // Cleared first, so that a repeated toolUseResult member does not mix with what an earlier one
    // left behind.
    raw.answers = json();
    raw.plan_is_string = false;
    if (!raw.result_is_object) return rj::skip(value);
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return false;
        od::value member;
        if (field.value().get(member)) return false;
        if (key == "answers") {
            raw.answers = json();
            if (!rj::to_json(member, raw.answers, 3)) return false;
        } else if (key == "plan") {
            od::json_type member_type;
            if (member.type().get(member_type)) return false;
            raw.plan_is_string = member_type == od::json_type::string;
            // A plan can be long; its text is never needed here.
            if (!rj::skip(member)) return false;
        } else if (!rj::skip(member)) {
            return false;
        }
    }
    return true;
}

// Keeps only the input members the tool reads, so that file contents and
// other large arguments are passed over without being unescaped.
bool read_input(od::value value, std::string_view tool_name, json& out, int depth) {
    // The result depends on the kind of input: null, strings and numbers leave it null, an array
    // becomes an empty array, and an object keeps its wanted members, or is {} when it has none of
    // them.
    out = json();
    bool is_null;
    if (!rj::take_null(value, is_null)) return false;
    if (is_null) return true;
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type != od::json_type::object) {
        // Only an object's members are ever read; keep the kind known.
        if (type == od::json_type::array) out = json::array();
        return rj::skip(value);
    }
    // Which keys matter depends on the tool, which is why the name has to be known before the
    // input is read.
    const auto& wanted = claude_tool_input_keys(tool_name);
    out = json::object();
    od::object object;
    if (value.get_object().get(object)) return false;
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return false;
        od::value member;
        if (field.value().get(member)) return false;
        if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) {
            if (!rj::skip(member)) return false;
            continue;
        }
        json converted;
        if (!rj::to_json(member, converted, depth + 1)) return false;
        // Assigning through the key overwrites, so the last of a repeated member wins.
        out[std::string(key)] = std::move(converted);
    }
    return true;
}

// Pictures' base64 data and the block's other members are passed over.
constexpr rj::Field<Block> BLOCK_FIELDS[] = {
    {"type", [](od::value value, Block& block) { return read_kind(value, block.type); }},
    {"text", [](od::value value, Block& block) { return rj::optional_string(value, block.text); }},
    {"thinking", [](od::value value, Block& block) { return rj::optional_string(value, block.thinking); }},
    {"id", [](od::value value, Block& block) { return rj::optional_string(value, block.id); }},
    {"name", [](od::value value, Block& block) { return rj::optional_string(value, block.name); }},
    // Read when the name came before it, else kept as text for later.
    {"input",
     [](od::value value, Block& block) {
         return block.name ? read_input(value, *block.name, block.input, 5) : rj::capture(value, block.input_raw);
     }},
    {"tool_use_id", [](od::value value, Block& block) { return rj::optional_string(value, block.tool_use_id); }},
    {"content",
     [](od::value value, Block& block) {
         bool is_null;
         if (!rj::take_null(value, is_null)) return false;
         // Whether this is an error result may be known only after a later "is_error", so the
         // content is kept as raw text and left for error_outcome to parse.
         block.has_content = !is_null;
         return is_null || rj::capture(value, block.content_raw);
     }},
    {"is_error", [](od::value value, Block& block) { return rj::optional_bool(value, block.is_error); }},
};

bool read_block(od::value value, Block& block) {
    od::object object;
    if (value.get_object().get(object)) return false;
    if (!rj::read_fields(object, BLOCK_FIELDS, block)) return false;
    if (!block.input_raw.empty()) {
        // The name came after the input: read the input's text again.
        od::value input;
        // The main parser is still in the middle of the line, and a simdjson on-demand parser
        // handles one document at a time. The input read here ends up in a json value with its own
        // storage, so the spare parser is free again for the next block.
        auto& spare = rj::LineParser::spare_for_this_thread();
        if (!spare.begin_value(block.input_raw, input)) return false;
        // A block that never gave a name is read with an empty tool name.
        if (!read_input(input, block.name.value_or(""), block.input, 5)) return false;
        block.input_raw = {};
    }
    return true;
}

bool read_content(od::value value, Message& message) {
    od::json_type type;
    if (value.type().get(type)) return false;
    // Starts from nothing, so a repeated content member replaces the earlier one instead of adding
    // blocks to it.
    message.blocks_given = false;
    message.text = {};
    message.blocks.clear();
    switch (type) {
        // Null content is accepted and reads as empty text, just like an absent member.
        case od::json_type::null: {
            bool is_null;
            return rj::take_null(value, is_null) && is_null;
        }
        case od::json_type::string: return rj::string_value(value, message.text);
        case od::json_type::array: {
            message.blocks_given = true;
            od::array array;
            if (value.get_array().get(array)) return false;
            for (auto element : array) {
                od::value item;
                if (element.get(item)) return false;
                Block block;
                // One unreadable block fails the whole content; no partial list is passed on,
                // since a missing block would go unnoticed by the readers.
                if (!read_block(item, block)) return false;
                message.blocks.push_back(std::move(block));
            }
            return true;
        }
        // Numbers, booleans and objects are no known form of content and are reported as a
        // failure.
        default: return false;
    }
}

constexpr rj::Field<Message> MESSAGE_FIELDS[] = {
    {"model", [](od::value value, Message& message) { return rj::optional_string(value, message.model); }},
    {"stop_reason", [](od::value value, Message& message) { return rj::optional_string(value, message.stop_reason); }},
    {"content", [](od::value value, Message& message) { return read_content(value, message); }},
};

// A null message is valid and leaves `out` empty, which interpret treats as a line without a
// message. A real one is built apart and moved in after every field was read, so `out` never holds
// a half-read message.
bool read_message(od::value value, std::optional<Message>& out) {
    bool is_null;
    if (!rj::take_null(value, is_null)) return false;
    if (is_null) {
        out.reset();
        return true;
    }
    od::object object;
    if (value.get_object().get(object)) return false;
    Message message;
    if (!rj::read_fields(object, MESSAGE_FIELDS, message)) return false;
    out = std::move(message);
    return true;
}

constexpr rj::Field<Raw> RECORD_FIELDS[] = {
    {"type", [](od::value value, Raw& raw) { return read_kind(value, raw.type); }},
    {"uuid", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.uuid); }},
    {"timestamp", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.timestamp); }},
    {"cwd", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.cwd); }},
    {"entrypoint", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.entrypoint); }},
    {"isSidechain", [](od::value value, Raw& raw) { return rj::optional_bool(value, raw.sidechain); }},
    {"isMeta", [](od::value value, Raw& raw) { return rj::optional_bool(value, raw.meta); }},
    {"isApiErrorMessage", [](od::value value, Raw& raw) { return rj::optional_bool(value, raw.api_error); }},
    {"customTitle", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.custom_title); }},
    {"toolUseResult", [](od::value value, Raw& raw) { return read_tool_use_result(value, raw); }},
    {"isCompactSummary", [](od::value value, Raw& raw) { return rj::optional_bool(value, raw.compact_summary); }},
    {"permissionMode", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.permission_mode); }},
    {"message", [](od::value value, Raw& raw) { return read_message(value, raw.message); }},
    {"attachment",
     [](od::value value, Raw& raw) {
         return read_members(value, {{"type", &raw.attachment_type}, {"allowedTools", &raw.allowed_tools}});
     }},
    {"subtype", [](od::value value, Raw& raw) { return rj::optional_string(value, raw.subtype); }},
    {"origin",
     [](od::value value, Raw& raw) {
         od::json_type type;
         if (value.type().get(type)) return false;
         // Recorded separately because read_members also succeeds for values that are no objects.
         // Asking for the type does not consume the value, so it can still be read afterwards.
         raw.origin_is_object = type == od::json_type::object;
         return read_members(value, {{"kind", &raw.origin_kind}});
     }},
};

// The first two names must match as a whole, while editors are recognised by a part of the name:
// "cli" is a terminal, "claude-vscode" an editor, and "sdk-cli" gives none.
std::optional<AppKind> app_of(opt_text entrypoint) {
    if (!entrypoint) return std::nullopt;
    std::string_view e = *entrypoint;
    if (e == "claude-desktop") return AppKind::desktop;
    if (e == "cli") return AppKind::terminal;
    if (e.find("vscode") != std::string_view::npos || e.find("jetbrains") != std::string_view::npos ||
        e.find("ide") != std::string_view::npos)
        return AppKind::editor;
    return std::nullopt;
}

// The result text of an error tool result: its string content, or the "text"
// of the first element of its array content.
std::string error_result_text(std::string_view content_raw) {
    od::value value;
    // Raw's views may still point into the main parser's buffers, so this second document goes
    // through the spare one.
    auto& spare = rj::LineParser::spare_for_this_thread();
    // An empty text matches none of the phrases, so error_outcome reports unreadable content as a
    // plain failure.
    if (!spare.begin_value(content_raw, value)) return {};
    json content;
    od::json_type type;
    if (value.type().get(type)) return {};
    if (type == od::json_type::string) {
        std::string_view text;
        if (!rj::string_value(value, text)) return {};
        // Copied, because the view belongs to the spare parser, which the next error result uses
        // again.
        return std::string(text);
    }
    if (type != od::json_type::array) return {};
    od::array array;
    if (value.get_array().get(array)) return {};
    // Each path through the body returns, so this looks at the first element alone: [{"text":"Exit
    // code 1"}] gives "Exit code 1". An empty array falls through to the empty text below.
    for (auto element : array) {
        od::value first;
        if (element.get(first)) return {};
        json item;
        if (!rj::to_json(first, item, 1)) return {};
        return std::string(string_at(item, "text"));
    }
    return {};
}

// The code of a first line "Exit code N" with N other than 0.
std::optional<long long> exit_code_of(std::string_view text) {
    // For "Exit code 127\nnot found" the prefix is cut off, the line ends at the break, and 127 is
    // returned.
    if (!text.starts_with(EXIT_CODE_PREFIX)) return std::nullopt;
    std::string_view line = text.substr(EXIT_CODE_PREFIX.size());
    line = line.substr(0, line.find('\n'));
    line = text::trim_white_space(line);
    long long code = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
    // The whole rest of the line must be a number. With "1 (killed)" from_chars stops at the
    // space, so there is no code; a number too large for long long gives none either.
    if (error != std::errc() || end != line.data() + line.size() || code == 0) return std::nullopt;
    return code;
}

// An error result: the user's refusal, the user's interruption while the
// tool ran or before it began, a command's own exit code, or a failure of the
// tool itself.
CallOutcome error_outcome(std::string_view call, const Block& block) {
    std::string text = block.has_content ? error_result_text(block.content_raw) : std::string();
    // A view into `text`, with leading white space skipped, so that the prefix tests also work on
    // indented output.
    std::string_view start = text::trim_white_space_start(text);
    // The checks run from the particular to the general, and the first match decides. The refusal
    // and cancel phrases may stand anywhere in the text, while the interruption mark and the exit
    // code must begin it.
    if (text.find(REJECTION_PHRASE) != std::string::npos) return {std::string(call), StepOutcome::refused};
    if (start.starts_with(INTERRUPTION_PREFIX) || text.find(CANCEL_PHRASE) != std::string::npos)
        return {std::string(call), StepOutcome::interrupted};
    if (auto code = exit_code_of(start)) return {std::string(call), StepOutcome::exited, *code};
    return {std::string(call), StepOutcome::failed};
}

// `outcomes` are those of the line's error results, by call.
std::optional<Entry> tool_result_entry(std::string_view base_key, const std::vector<Block>& blocks, const Raw& raw,
                                       const std::vector<CallOutcome>& outcomes) {
    // toolUseResult belongs to the line and not to a block, so one entry at most is made, for the
    // first tool result. Without an id it could not be tied to its call.
    auto first = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.type == "tool_result"; });
    if (first == blocks.end() || !first->tool_use_id) return std::nullopt;

    AnswerExtra answer;
    answer.call = std::string(*first->tool_use_id);
    if (raw.result_is_object && raw.answers.is_object()) {
        bool any_kept = false;
        // A sorted map: members come in byte order of their names.
        for (const auto& [name, value] : raw.answers.items()) {
            Choice choice;
            choice.ask = name;
            if (value.is_string()) {
                choice.picked.push_back(value.get<std::string>());
            } else if (value.is_array()) {
                // Items that are no strings are dropped, but the question itself stays, possibly
                // with nothing picked.
                for (const auto& item : value)
                    if (item.is_string()) choice.picked.push_back(item.get<std::string>());
            } else {
                continue;
            }
            for (const auto& picked : choice.picked)
                if (!picked.starts_with(DISMISSAL_PREFIX)) any_kept = true;
            answer.chosen.push_back(std::move(choice));
        }
        // One real answer keeps the whole set, dismissed questions included. With
        // {"Colour":"Red","Size":"[User dismissed"} both are kept; with no real answer at all, as
        // for an empty object, the set is cleared and the call counts as dismissed.
        if (!any_kept) {
            answer.chosen.clear();
            answer.dismissed = true;
        }
    } else if (first->is_error) {
        // An error result makes an entry only if the person refused the call. Failures, exit codes
        // and interruptions are told through the event's outcomes alone.
        auto told = std::find_if(outcomes.begin(), outcomes.end(),
                                 [&](const CallOutcome& outcome) { return outcome.call == answer.call; });
        if (told == outcomes.end() || told->outcome != StepOutcome::refused) return std::nullopt;
        answer.dismissed = true;
    } else if (!(raw.result_is_object && raw.plan_is_string)) {
        // A successful result without answers matters only when it carries a plan. That entry has
        // neither choices nor the dismissed flag.
        return std::nullopt;
    }
    Entry entry;
    entry.key = std::string(base_key);
    entry.role = Role::ai;
    entry.extra = std::move(answer);
    return entry;
}

// Reads a line that carries either tool results or a message. Results go first: a line with at
// least one returns before its text and pictures are looked at.
void read_user_line(const Raw& raw, const Message& message, std::string_view base_key, std::uint64_t offset,
                    ParsedLine& out) {
    bool persons = true;
    // Only a stated kind other than "human" rules the person out. A line without an origin, or
    // whose kind is no string, still counts as the person's.
    if (raw.origin_is_object && raw.origin_kind.is_string() && raw.origin_kind.get_ref<const std::string&>() != "human")
        persons = false;

    if (message.blocks_given) {
        bool has_result = std::any_of(message.blocks.begin(), message.blocks.end(),
                                      [](const Block& b) { return b.type == "tool_result"; });
        if (has_result) {
            for (const auto& block : message.blocks) {
                // A result without an id cannot be matched to a call. Each other one marks its
                // call as answered, and error results add an outcome as well.
                if (block.type != "tool_result" || !block.tool_use_id) continue;
                out.event.answered.emplace_back(*block.tool_use_id);
                if (block.is_error) out.event.outcomes.push_back(error_outcome(*block.tool_use_id, block));
            }
            // Has to follow the loop, because a refusal is looked up in the outcomes collected
            // there.
            if (auto entry = tool_result_entry(base_key, message.blocks, raw, out.event.outcomes))
                out.entries.push_back(std::move(*entry));
            return;
        }
    }

    std::vector<Picture> pictures;
    std::string text;
    if (message.blocks_given) {
        bool first_text = true;
        for (std::size_t j = 0; j < message.blocks.size(); ++j) {
            const auto& block = message.blocks[j];
            // Keeps the place of the picture, the line's offset and the block's index, instead of
            // its data.
            if (block.type == "image") pictures.push_back({offset, j, std::nullopt});
            if (block.type == "text" && block.text) {
                // A flag is used rather than a test for empty text, so the separator also follows
                // an empty first block. Blocks "a" and "b" become "a\n\nb".
                if (!first_text) text += "\n\n";
                text += *block.text;
                first_text = false;
            }
        }
    } else {
        text = std::string(message.text);
    }

    // Tested on the text before clean-up: person_text also turns this mark away, but by then the
    // event would not learn that the turn was cut short.
    if (text::trim_white_space_start(text).starts_with(INTERRUPTION_PREFIX)) {
        out.event.turn_over = true;
        out.event.cut_short = true;
        return;
    }
    auto person = person_text(text);
    bool task_notification = raw.origin_is_object && raw.origin_kind.is_string() &&
                             raw.origin_kind.get_ref<const std::string&>() == "task-notification";
    // A task notification sets the turn going again although no person wrote it. Text that
    // person_text rejects, with no picture beside it, leaves the event as it was.
    if (person || !pictures.empty() || task_notification) {
        out.event.turn_over = false;
        if (raw.permission_mode) out.event.mode = std::string(*raw.permission_mode);
    }
    // A message of pictures alone still makes an entry, with empty text.
    if (persons && (person || !pictures.empty())) {
        Entry entry;
        entry.key = std::string(base_key);
        entry.role = Role::me;
        entry.text = person.value_or("");
        entry.pictures = std::move(pictures);
        out.entries.push_back(std::move(entry));
    }
}

void read_assistant_line(const Message& message, std::string_view base_key, std::uint64_t offset, ParsedLine& out) {
    // Calls are gathered for the event in a pass of their own, apart from the entries. Both passes
    // number the blocks by their place in the whole array, skipped ones included, so a tool use
    // that comes third under "u1" has the key "u1:2" in each.
    for (std::size_t j = 0; j < message.blocks.size(); ++j) {
        const auto& block = message.blocks[j];
        if (block.type != "tool_use") continue;
        out.event.calls.push_back(claude_pending_call(fmt::format("{}:{}", base_key, j), block.id.value_or(""),
                                                      block.name.value_or(""), block.input));
    }
    for (std::size_t j = 0; j < message.blocks.size(); ++j) {
        const auto& block = message.blocks[j];
        if (block.type == "text" || block.type == "thinking") {
            opt_text raw_text = block.type == "text" ? block.text : block.thinking;
            if (!raw_text) continue;
            std::string_view text = text::trim_white_space(*raw_text);
            // Blank text and the "(no content)" filler make no entry. The index still counts them,
            // so the keys of later blocks do not shift.
            if (text.empty() || text == EMPTY_REPLY) continue;
            Entry entry;
            entry.key = fmt::format("{}:{}", base_key, j);
            entry.role = Role::ai;
            entry.text = std::string(text);
            if (block.type == "thinking") entry.extra = ThoughtExtra{};
            out.entries.push_back(std::move(entry));
        } else if (block.type == "tool_use") {
            auto entries = claude_tool_entries(fmt::format("{}:{}", base_key, j), offset, j, block.id.value_or(""),
                                               block.name.value_or(""), block.input);
            for (auto& entry : entries) out.entries.push_back(std::move(entry));
        }
    }
}

ParsedLine interpret(const Raw& raw, std::uint64_t offset) {
    ParsedLine out;
    // Trimmed just for the test; the title is stored as written.
    if (raw.custom_title && !text::trim_white_space(*raw.custom_title).empty()) out.custom_title = std::string(*raw.custom_title);
    if (raw.cwd) out.cwd = std::string(*raw.cwd);
    out.automated = raw.entrypoint && raw.entrypoint->starts_with("sdk");
    // Title, folder and the automated flag are taken from sidechain lines too, but their event and
    // entries stay empty, so a side conversation cannot change the state of the main turn.
    if (raw.sidechain) return out;

    if (raw.timestamp) out.event.timestamp = std::string(*raw.timestamp);
    out.event.app = app_of(raw.entrypoint);

    if (raw.type == "attachment") {
        if (raw.attachment_type.is_string() && raw.attachment_type.get_ref<const std::string&>() == "command_permissions" &&
            raw.allowed_tools.is_array()) {
            for (const auto& item : raw.allowed_tools)
                if (item.is_string()) out.event.granted_rules.push_back(item.get<std::string>());
        }
    } else if (raw.type == "system") {
        if (raw.subtype && *raw.subtype == "stop_hook_summary") out.event.turn_over = true;
    } else if (raw.type == "assistant") {
        if (raw.api_error) {
            out.event.turn_over = true;
        } else if (!raw.message) {
            out.event.turn_over = false;
        } else if (raw.message->model && *raw.message->model == "<synthetic>") {
            // A synthetic message ends the turn, and the check further down keeps its text from
            // becoming an entry.
            out.event.turn_over = true;
        } else {
            opt_text stop = raw.message->stop_reason;
            // Any other stop reason, "tool_use" for example, or none at all, means that the turn
            // goes on.
            out.event.turn_over = stop && (*stop == "end_turn" || *stop == "stop_sequence" || *stop == "refusal");
        }
    }

    // Comes after the event is filled, because such lines can still end a turn: an API error sets
    // turn_over above but adds no entries.
    if (!raw.message || raw.meta || raw.compact_summary || raw.api_error) return out;

    // A record without a uuid is named by its offset, so 4096 gives "at4096" and reading the same
    // line again with that offset gives the same key.
    std::string base_key = raw.uuid ? std::string(*raw.uuid) : fmt::format("at{}", offset);
    const Message& message = *raw.message;
    if (raw.type == "user") {
        read_user_line(raw, message, base_key, offset, out);
    } else if (raw.type == "assistant" && message.blocks_given &&
               !(message.model && *message.model == "<synthetic>")) {
        read_assistant_line(message, base_key, offset, out);
    }
    return out;
}

bool is_tag_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

// Cuts each reminder out together with its tags: "a<system-reminder>x</system-reminder>b" becomes
// "ab". An opening tag that is never closed stays in the text with all that follows it.
std::string remove_system_reminders(std::string_view text) {
    static constexpr std::string_view open = "<system-reminder>";
    static constexpr std::string_view close = "</system-reminder>";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        auto start = text.find(open, pos);
        if (start == std::string_view::npos) break;
        // Looks for the first closing tag after the opening one, so a second opening tag in
        // between is removed as part of the content.
        auto end = text.find(close, start + open.size());
        // Without a closing tag after it, no later opening tag has one either.
        if (end == std::string_view::npos) break;
        out.append(text.data() + pos, start - pos);
        pos = end + close.size();
    }
    out.append(text.data() + pos, text.size() - pos);
    return out;
}

// Removes the tags but keeps what they enclose, unlike remove_system_reminders: "<pasted_content
// id=1>hi</pasted_content>" becomes "hi".
std::string remove_pasted_content_tags(std::string_view text) {
    static constexpr std::string_view name = "pasted_content";
    std::string out;
    // `pos` is where the text not yet copied begins, and `search` where to look next. They part
    // when a "<" belongs to something else, which has to stay in the output.
    std::size_t pos = 0, search = 0;
    while (true) {
        auto lt = text.find('<', search);
        if (lt == std::string_view::npos) break;
        std::size_t at = lt + 1;
        if (at < text.size() && text[at] == '/') ++at;
        // `at` can equal the text's size when "<" or "</" ends it; substr then gives an empty
        // view, which does not match, instead of throwing.
        if (text.substr(at, name.size()) != name) {
            search = lt + 1;
            continue;
        }
        auto gt = text.find('>', at + name.size());
        // No '>' after this tag means none after any later one.
        if (gt == std::string_view::npos) break;
        out.append(text.data() + pos, lt - pos);
        pos = search = gt + 1;
    }
    out.append(text.data() + pos, text.size() - pos);
    return out;
}

// Gives the trimmed text a person wrote, or none when nothing is left or when what is left looks
// like markup put in by a program. read_user_line makes no entry from such text alone.
std::optional<std::string> person_text(std::string_view text) {
    std::string cleaned = remove_pasted_content_tags(remove_system_reminders(text));
    // A view into `cleaned`, which therefore has to be a named string that lives until the return.
    std::string_view t = text::trim_white_space(cleaned);
    if (t.empty() || t.starts_with(INTERRUPTION_PREFIX)) return std::nullopt;
    if (t.front() == '<') {
        std::size_t end = 1;
        while (end < t.size() && is_tag_name_char(t[end])) ++end;
        std::string_view tag = t.substr(1, end - 1);
        if (!tag.empty() && end < t.size() && (t[end] == ' ' || t[end] == '>')) {
            // A leading tag counts as machine-made if its name has "-" or "_", or if its closing
            // tag ends the text. "<command-name>x" and "<b>hi</b>" are dropped, while "<div> is
            // broken" and "<3 you" are kept.
            bool joined = tag.find_first_of("-_") != std::string_view::npos;
            std::string closing = fmt::format("</{}>", tag);
            // The size is compared first, since the subtraction would wrap round for a text
            // shorter than the closing tag.
            bool wrapped = t.size() >= closing.size() && t.substr(t.size() - closing.size()) == closing;
            if (joined || wrapped) return std::nullopt;
        }
    }
    return std::string(t);
}

namespace {

ParsedLine read_line(record_json::LineParser& parser, std::string_view line, std::uint64_t offset, std::size_t slack) {
    simdjson::ondemand::object object;
    if (!parser.begin(line, object, slack)) return {};
    Raw raw;
    if (!rj::read_fields(object, RECORD_FIELDS, raw)) return {};
    // On-demand parsing checks the text as it goes, so anything left after the object shows only
    // now. Such a line is dropped before interpret can act on it.
    if (!parser.at_end()) return {};
    return interpret(raw, offset);
}

}  // namespace

ParsedLine read_claude_record(std::string_view line, std::uint64_t offset, std::size_t slack) {
    auto& parser = record_json::LineParser::for_this_thread();
    ParsedLine parsed = read_line(parser, line, offset, slack);
    // By now read_line has returned and Raw with its views is gone, so the buffers may be given
    // back. The spare parser is included because inputs and error results may have made it grow.
    parser.release_if_large();
    record_json::LineParser::spare_for_this_thread().release_if_large();
    return parsed;
}

}  // namespace kavo::sessions::claude
