#include "sessions/codex/code_cell.h"

#include <utility>

namespace kavo::sessions {
namespace {

struct Span {
    std::size_t open = 0;   // the "{"
    std::size_t close = 0;  // its "}"
};

// The end of the string or comment that begins at `at`, or `at` itself when
// none does. A quoted string ends at its unescaped quote (an ordinary one at
// the end of its line too, so that a stray quote spoils one line only).
std::size_t skip_literal(std::string_view text, std::size_t at) {
    char c = text[at];
    if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
        bool line = text[at + 1] == '/';
        std::size_t end = line ? text.find('\n', at + 2) : text.find("*/", at + 2);
        if (end == std::string_view::npos) return text.size();
        return line ? end : end + 2;
    }
    if (c != '"' && c != '\'' && c != '`') return at;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == c) {
            return i + 1;
        } else if (text[i] == '\n' && c != '`') {
            return i;
        }
    }
    return text.size();
}

// Every "{…}" of the script outside strings and comments.
std::vector<Span> object_spans(std::string_view text) {
    std::vector<Span> spans;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t past = skip_literal(text, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (text[i] == '{') {
            open.push_back(i);
        } else if (text[i] == '}' && !open.empty()) {
            spans.push_back({open.back(), i});
            open.pop_back();
        }
        ++i;
    }
    return spans;
}

// The innermost span around `at`, as an index into `spans`.
std::optional<std::size_t> innermost(const std::vector<Span>& spans, std::size_t at) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].open < at && at < spans[i].close && (!found || spans[i].open > spans[*found].open)) found = i;
    return found;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    return at;
}

// Where the cell asks for escalation: "require_escalated", or
// with_escalated_permissions set to true (its name quoted or not).
std::vector<std::size_t> escalation_requests(std::string_view text) {
    std::vector<std::size_t> found;
    constexpr std::string_view required = "require_escalated", flag = "with_escalated_permissions";
    for (std::size_t at = text.find(required); at != std::string_view::npos; at = text.find(required, at + 1))
        found.push_back(at);
    for (std::size_t at = text.find(flag); at != std::string_view::npos; at = text.find(flag, at + 1)) {
        std::size_t i = skip_blanks(text, at + flag.size());
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) i = skip_blanks(text, i + 1);
        if (i >= text.size() || text[i] != ':') continue;
        i = skip_blanks(text, i + 1);
        if (text.substr(i, 4) == "true") found.push_back(at);
    }
    return found;
}

}  // namespace

std::optional<std::size_t> escalating_command(std::string_view cell, const std::vector<std::size_t>& command_at) {
    std::vector<std::size_t> requests = escalation_requests(cell);
    if (requests.empty()) return std::nullopt;
    std::vector<Span> spans = object_spans(cell);
    std::vector<std::optional<std::size_t>> command_call;
    for (std::size_t at : command_at) command_call.push_back(innermost(spans, at));

    std::optional<std::size_t> asking;
    for (std::size_t request : requests) {
        std::optional<std::size_t> call = innermost(spans, request);
        if (!call) return std::nullopt;
        std::optional<std::size_t> command;
        for (std::size_t i = 0; i < command_call.size(); ++i) {
            if (command_call[i] != call) continue;
            if (command) return std::nullopt;
            command = i;
        }
        if (!command || (asking && *asking != *command)) return std::nullopt;
        asking = command;
    }
    return asking;
}

}  // namespace kavo::sessions
