#include "sessions/codex/codex_outcomes.h"

#include <charconv>
#include <string_view>

#include "text/white_space.h"

namespace kavo::sessions::codex {
namespace {

// The integer at the start of `text`, after blanks.
std::optional<long long> leading_integer(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The structured form, {"output": ..., "metadata": {"exit_code": N, ...}}:
// the metadata comes last, and a key is a quote no backslash escapes.
std::optional<long long> structured_exit_code(std::string_view text) {
    constexpr std::string_view key = "\"exit_code\"";
    std::size_t at = text.rfind(key);
    while (at != std::string_view::npos) {
        std::size_t slashes = 0;
        while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 0) {
            std::string_view rest = text::trim_white_space_start(text.substr(at + key.size()));
            if (rest.empty() || rest.front() != ':') return std::nullopt;
            return leading_integer(text::trim_white_space_start(rest.substr(1)));
        }
        if (at == 0) break;
        at = text.rfind(key, at - 1);
    }
    return std::nullopt;
}

// The lines before "Output:" of the free-form and session forms:
// "Exit code: N" or "Process exited with code N".
std::optional<long long> header_exit_code(std::string_view text) {
    constexpr std::size_t header_lines = 8;
    std::size_t start = 0;
    for (std::size_t n = 0; n < header_lines && start < text.size(); ++n) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "Output:") break;
        for (std::string_view head : {std::string_view("Exit code:"), std::string_view("Process exited with code ")})
            if (line.substr(0, head.size()) == head) return leading_integer(line.substr(head.size()));
        start = end + 1;
    }
    return std::nullopt;
}

// What Codex writes for a call it stopped: "aborted" for one left without
// output, "aborted by user after 2.1s" for a tool stopped while it ran, and
// for a shell command its wall time, then "aborted by user".
bool stopped_by_codex(std::string_view text) {
    constexpr std::string_view stopped = "aborted by user";
    constexpr std::string_view wall_time = "Wall time:";
    if (text == "aborted" || text.substr(0, stopped.size()) == stopped) return true;
    std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos || text.substr(0, wall_time.size()) != wall_time) return false;
    return text::trim_white_space(text.substr(line_end + 1)) == stopped;
}

}  // namespace

std::optional<StepOutcome> codex_call_outcome(const Loose& output) {
    if (!output.is_string()) return std::nullopt;
    std::string_view text = text::trim_white_space(output.text);
    if (text == "exec command rejected by user" || text == "patch rejected by user" ||
        text == "user rejected MCP tool call")
        return StepOutcome::refused;
    if (stopped_by_codex(text)) return StepOutcome::interrupted;
    std::optional<long long> code =
        !text.empty() && text.front() == '{' ? structured_exit_code(text) : header_exit_code(text);
    if (code && *code != 0) return StepOutcome::failed;
    return std::nullopt;
}

}  // namespace kavo::sessions::codex
