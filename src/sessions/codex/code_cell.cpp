#include "sessions/codex/code_cell.h"

#include <algorithm>
#include <map>

namespace kavo::sessions::codex {
namespace {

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

// For each of the positions `at`, the "{" that opens the innermost object
// around it, outside strings and comments; none at the top level. One pass
// over the script, however many positions are asked for.
std::map<std::size_t, std::optional<std::size_t>> enclosing_objects(std::string_view text, std::vector<std::size_t> at) {
    std::sort(at.begin(), at.end());
    std::map<std::size_t, std::optional<std::size_t>> found;
    std::vector<std::size_t> open;
    auto next = at.begin();
    // Every asked position before `end` lies in the object open now.
    auto note_until = [&](std::size_t end) {
        for (; next != at.end() && *next < end; ++next)
            found[*next] = open.empty() ? std::nullopt : std::optional<std::size_t>(open.back());
    };
    for (std::size_t i = 0; i < text.size() && next != at.end();) {
        std::size_t past = skip_literal(text, i);
        if (past == i) past = i + 1;
        note_until(past);
        if (text[i] == '{') open.push_back(i);
        else if (text[i] == '}' && !open.empty()) open.pop_back();
        i = past;
    }
    note_until(std::string_view::npos);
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

std::vector<std::size_t> in_code(std::string_view cell, std::vector<std::size_t> at) {
    std::sort(at.begin(), at.end());
    std::vector<std::size_t> found;
    auto next = at.begin();
    for (std::size_t i = 0; i < cell.size() && next != at.end();) {
        std::size_t past = skip_literal(cell, i);
        if (past == i) {
            for (; next != at.end() && *next <= i; ++next)
                if (*next == i) found.push_back(i);
            past = i + 1;
        } else {
            while (next != at.end() && *next < past) ++next;
        }
        i = past;
    }
    return found;
}

std::optional<std::size_t> escalating_command(std::string_view cell, const std::vector<std::size_t>& command_at) {
    std::vector<std::size_t> requests = escalation_requests(cell);
    if (requests.empty()) return std::nullopt;
    std::vector<std::size_t> asked = requests;
    asked.insert(asked.end(), command_at.begin(), command_at.end());
    auto objects = enclosing_objects(cell, std::move(asked));

    // The commands by the object of their call.
    std::map<std::size_t, std::vector<std::size_t>> commands_of;
    for (std::size_t i = 0; i < command_at.size(); ++i)
        if (auto object = objects[command_at[i]]) commands_of[*object].push_back(i);

    std::optional<std::size_t> asking;
    for (std::size_t request : requests) {
        std::optional<std::size_t> object = objects[request];
        if (!object) return std::nullopt;
        auto commands = commands_of.find(*object);
        if (commands == commands_of.end() || commands->second.size() != 1) return std::nullopt;
        std::size_t command = commands->second.front();
        if (asking && *asking != command) return std::nullopt;
        asking = command;
    }
    return asking;
}

}  // namespace kavo::sessions::codex
