#pragma once
// Whether a shell command runs without the user's approval: the read-only
// command list and Claude Code's "Bash" allow rules.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::sessions::standing {

inline constexpr std::array<std::string_view, 30> READ_ONLY_COMMANDS = {
    "ls",   "cat",  "head", "tail",   "pwd",  "echo",   "grep",     "rg",      "wc",       "which",
    "file", "stat", "du",   "df",     "tree", "sort",   "uniq",     "cut",     "diff",     "date",
    "whoami", "cd", "true", "printf", "basename", "dirname", "realpath", "nl", "less", "type"};

// Looks at the first word (and the second for "sed" and "git") only.
bool read_only_command(std::string_view command);

// Claude Code: the command is allowed by the "Bash" rules among `rules`, or
// every piece of it is read-only.
bool shell_command_allowed(std::string_view command, const std::vector<std::string>& rules);

// Codex's "untrusted" policy: a command written as a shell running a script
// ("bash -lc 'cat README.md'", also the array form joined with blanks) is
// judged by the script, every piece of which must be read-only; any other
// command by its first words.
bool codex_read_only_command(std::string_view command);

}  // namespace kavo::sessions::standing
