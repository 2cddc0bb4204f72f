#pragma once
// One Codex record line as typed fields. Every key is optional; a repeated
// key, a text key holding another type, or bytes that are not one JSON
// object make the line unreadable. JSON null counts as absent, except for
// the line's "type".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::sessions::codex {

// A value of any JSON kind, kept only as far as the reader needs it.
struct Loose {
    enum class Kind { absent, string, number, boolean, array, object };
    Kind kind = Kind::absent;
    std::string text;                            // a string's content
    std::optional<std::string> approval_policy;  // an object's "approval_policy" text
    bool is_string() const { return kind == Kind::string; }
};

struct Part {
    std::optional<std::string> type;
    std::optional<std::string> text;
};

struct Payload {
    std::optional<std::string> type, role, name, call_id, id, cwd, originator;
    std::optional<std::vector<Part>> content;
    Loose arguments, input, output, source, approval_policy, thread_settings;
};

struct Raw {
    std::optional<std::string> timestamp;
    std::string type;
    std::optional<Payload> payload;
};

std::optional<Raw> parse_raw(std::string_view line, std::size_t slack = 0);

}  // namespace kavo::sessions::codex
