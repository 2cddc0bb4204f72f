/*
 * Maps one record line to a ParsedLine: entries to show, and changes to the session's state such
 * as mode, turn end and answered calls. read_codex_record parses the line, then branches on the
 * record type and the payload's own type, handing messages to read_message and tool calls to
 * read_tool_call. Nothing is remembered between lines; a call and its output are tied together by
 * the call id that both lines carry. Entry keys are built from the line's offset in the file, so
 * reading the same line at the same offset gives the same keys.
 */
#include "sessions/codex/codex_record.h"

#include <fmt/format.h>

#include "base/json.h"
#include "log/log.h"
#include "sessions/codex/codex_outcomes.h"
#include "sessions/codex/codex_tool_calls.h"
#include "sessions/claude/claude_record.h"
#include "sessions/text_rules.h"
#include "text/pcre_pattern.h"
#include "text/white_space.h"

namespace kavo::sessions::codex {
namespace {

// Matches opening and closing tags alike. The \b keeps a longer name such as <images> from
// matching. The pattern is built on the first call and shared by later ones.
const text::PcrePattern& image_tag_pattern() {
    static const text::PcrePattern pattern(R"(</?image\b[^>]*>)");
    return pattern;
}

// For a line at offset 120 this gives "at120", the stem to which other keys of the same line add a
// suffix.
std::string line_key(std::uint64_t offset) { return fmt::format("at{}", offset); }

// The text after the last line "#… My request[ for Codex]:" (one to three
// "#", then only blanks or tabs), from that line's end; none without one.
std::optional<std::size_t> after_last_request_header(std::string_view text) {
    // Overwritten by each later header, so the last one wins. In "# Context\n## My request for
    // Codex:\nfix it" the header line runs from 10 to 34 and the result is 34, the position of the
    // line break before "fix it".
    std::optional<std::size_t> after;
    std::size_t start = 0;
    // With `<=` an empty last line is visited too. When no line break is left, `end` is the text's
    // size and the next `start` lies past it, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#') ++hashes;
        if (hashes >= 1 && hashes <= 3) {
            std::string_view rest = line.substr(hashes);
            constexpr std::string_view head = " My request", codex = " for Codex";
            if (rest.substr(0, head.size()) == head) {
                rest.remove_prefix(head.size());
                // " for Codex" is dropped only when the colon follows directly; otherwise it stays
                // in `rest` and the colon test below fails.
                if (rest.substr(0, codex.size()) == codex && rest.substr(codex.size(), 1) == ":")
                    rest.remove_prefix(codex.size());
                if (rest.substr(0, 1) == ":" && rest.find_first_not_of(" \t", 1) == std::string_view::npos)
                    after = end;
            }
        }
        start = end + 1;
    }
    return after;
}

std::string joined_texts(const std::vector<Part>& content) {
    std::string text;
    // A flag rather than a test for empty text, so that a first part holding "" still gets a
    // separator after it. Parts without text add neither words nor separator.
    bool first = true;
    for (const Part& part : content) {
        if (!part.text) continue;
        if (!first) text += "\n\n";
        text += *part.text;
        first = false;
    }
    return text;
}

// A user message gives at most one entry, and none when it has neither words of the person nor
// pictures; pictures alone give an entry with empty text. An assistant message may give several,
// split around a proposed plan. Messages of other roles add nothing.
void read_message(const Payload& payload, std::uint64_t offset, ParsedLine& parsed) {
    static const std::vector<Part> no_parts;
    const std::vector<Part>& content = payload.content ? *payload.content : no_parts;
    std::vector<Picture> pictures = codex_pictures(content, offset);
    std::string text = joined_texts(content);
    if (payload.role == "user") {
        std::optional<std::string> words = codex_person_text(text);
        if (!words && pictures.empty()) return;
        Entry entry;
        entry.key = line_key(offset);
        entry.role = Role::me;
        entry.text = words.value_or(std::string());
        entry.pictures = std::move(pictures);
        parsed.entries.push_back(std::move(entry));
    } else if (payload.role == "assistant") {
        parsed.entries = split_proposed_plan(line_key(offset), text);
    }
}

void read_tool_call(const Payload& payload, std::uint64_t offset, ParsedLine& parsed) {
    static const std::string none;
    // "arguments" wins over "input" as soon as it is present, even when it is not a string. In
    // that case the text is taken as empty and "input" is not consulted.
    const std::string* arguments = payload.arguments.kind != Loose::Kind::absent ? &payload.arguments.text
                                                                                        : &payload.input.text;
    bool has_text = payload.arguments.kind != Loose::Kind::absent ? payload.arguments.is_string()
                                                                         : payload.input.is_string();
    const std::string& argument_text = has_text ? *arguments : none;
    const std::string call_id = payload.call_id.value_or(std::string());
    std::vector<Entry> entries = codex_tool_entries(offset, call_id, payload.name.value_or(std::string()), argument_text);
    // The entries must be complete here: the class of the call is read from its command steps, and
    // the pending call takes its key from the first entry. They are moved into `parsed` after both
    // uses.
    CallClass call_class = escalation_requested(entries, argument_text);
    parsed.event.calls.push_back(PendingCall{call_id, pending_call_key(entries, offset), call_class.kind, call_class.flag,
                                             std::move(call_class.subject)});
    parsed.entries = std::move(entries);
}

}  // namespace

ParsedLine read_codex_record(std::string_view line, std::uint64_t line_offset, std::size_t slack) {
    ParsedLine parsed;
    std::optional<Raw> raw = parse_raw(line, slack);
    // A line that cannot be read, or that has no payload, returns before the timestamp is set, so
    // it leaves no trace in the state.
    if (!raw || !raw->payload) return parsed;
    const Payload& payload = *raw->payload;
    parsed.event.timestamp = raw->timestamp;
    const std::string& type = raw->type;
    const std::string payload_type = payload.type.value_or(std::string());
    const bool typed = payload.type.has_value();

    if (type == "session_meta") {
        parsed.session_id = payload.id;
        parsed.cwd = payload.cwd;
        using K = Loose::Kind;
        const Loose& source = payload.source;
        // An absent or null source is not automated, and neither is a string other than "exec" and
        // "mcp". A source of any other kind counts as automated whatever it holds.
        parsed.automated = (source.kind == K::string && (source.text == "exec" || source.text == "mcp")) ||
                           source.kind == K::boolean || source.kind == K::number || source.kind == K::array ||
                           source.kind == K::object;
        parsed.event.app = app_kind(source, payload.originator);
    } else if (type == "turn_context") {
        if (payload.approval_policy.is_string()) parsed.event.mode = payload.approval_policy.text;
    } else if (type == "event_msg" && typed) {
        if (payload_type == "task_started") {
            parsed.event.turn_over = false;
        } else if (payload_type == "task_complete" || payload_type == "turn_aborted") {
            parsed.event.turn_over = true;
            parsed.event.cut_short = payload_type == "turn_aborted";
        } else if (payload_type == "thread_settings_applied" &&
                   payload.thread_settings.kind == Loose::Kind::object) {
            // Settings without an approval policy in text form leave the mode unset.
            parsed.event.mode = payload.thread_settings.approval_policy;
        }
    } else if (type == "response_item" && typed) {
        if (payload_type == "message") {
            read_message(payload, line_offset, parsed);
        } else if (payload_type == "function_call" || payload_type == "custom_tool_call") {
            read_tool_call(payload, line_offset, parsed);
        } else if (payload_type == "function_call_output" || payload_type == "custom_tool_call_output") {
            if (payload_type == "function_call_output")
                if (auto answer = codex_answer_entry(line_offset, payload.call_id, payload.output))
                    parsed.entries.push_back(std::move(*answer));
            // Without a call id the output cannot be matched to its call. With one, the call
            // counts as answered even when its outcome is not told; an outcome is added only for a
            // refused, interrupted or failed call.
            if (payload.call_id) {
                parsed.event.answered.push_back(*payload.call_id);
                if (auto outcome = codex_call_outcome(payload.output))
                    parsed.event.outcomes.push_back({*payload.call_id, *outcome});
            }
        }
    }
    return parsed;
}

// The order of the steps matters. Tags go first, because a tag after the colon would keep a
// request header from being recognised. The cut at the header comes before the test for
// instructions, so a message that opens with AGENTS.md text but has a request header further on
// keeps the request.
std::optional<std::string> codex_person_text(std::string_view text) {
    auto removed = image_tag_pattern().remove_all(text);
    if (!removed)
        log::warn("kavo_lib::sessions::codex", "person text: picture tag search gave up ({}: {})",
                  removed.error().code, removed.error().message);
    // Without the search the tags stay in the text.
    std::string cleaned = removed ? std::move(*removed) : std::string(text);
    std::string_view kept = cleaned;
    if (auto after = after_last_request_header(kept)) kept = kept.substr(*after);
    constexpr std::string_view instructions = "# AGENTS.md instructions for ";
    if (text::trim_white_space_start(kept).substr(0, instructions.size()) == instructions) return std::nullopt;
    return claude::person_text(kept);
}

// Only "cli" and "vscode" name an app. For "vscode" the originator decides: one containing
// "Desktop" gives the desktop app, while any other or a missing one gives the editor.
std::optional<AppKind> app_kind(const Loose& source, const std::optional<std::string>& originator) {
    if (!source.is_string()) return std::nullopt;
    if (source.text == "cli") return AppKind::terminal;
    if (source.text == "vscode")
        return originator && originator->find("Desktop") != std::string::npos ? AppKind::desktop : AppKind::editor;
    return std::nullopt;
}

std::vector<Picture> codex_pictures(const std::vector<Part>& content, std::uint64_t line_offset) {
    std::vector<Picture> pictures;
    // The index counts all content parts, not just pictures: for a text part followed by an image
    // the picture gets index 1. Together with the line offset it says where the image stands, as
    // its data is not kept in Part.
    for (std::size_t i = 0; i < content.size(); ++i)
        if (content[i].type == "input_image") pictures.push_back(Picture{line_offset, i, std::nullopt});
    return pictures;
}

std::optional<Entry> codex_answer_entry(std::uint64_t line_offset, const std::optional<std::string>& call_id,
                                        const Loose& output) {
    if (!call_id || !output.is_string()) return std::nullopt;
    // Tool outputs can be megabytes of JSON; only one that can hold the key
    // "answers" (written plainly or with escapes) is worth parsing.
    if (output.text.find("answers") == std::string::npos && output.text.find("\\u") == std::string::npos)
        return std::nullopt;
    // The `false` turns exceptions off, so malformed JSON comes back as a discarded value, tested
    // next.
    json parsed = json::parse(output.text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    auto answers = parsed.find("answers");
    if (answers == parsed.end() || !answers->is_object()) return std::nullopt;
    // Starts as dismissed and is cleared by the first question with a picked answer. For
    // {"answers": {"q1": {"answers": ["Yes", 3]}}} the choice "q1" holds "Yes", the 3 is passed
    // over, and the answer is not dismissed. An empty "answers" object stays dismissed.
    AnswerExtra answer{*call_id, {}, true};
    // json keeps object members sorted by name, byte for byte.
    for (auto& [name, member] : answers->items()) {
        Choice choice{name, {}};
        if (member.is_object()) {
            auto list = member.find("answers");
            if (list != member.end() && list->is_array())
                for (const json& item : *list)
                    if (item.is_string()) choice.picked.push_back(item.get<std::string>());
        }
        if (!choice.picked.empty()) answer.dismissed = false;
        // Added even with nothing picked, so an unanswered question still appears among the
        // choices.
        answer.chosen.push_back(std::move(choice));
    }
    Entry entry;
    entry.key = line_key(line_offset);
    entry.role = Role::ai;
    entry.extra = std::move(answer);
    return entry;
}

}  // namespace kavo::sessions::codex
