/*
 * Decides from the text of a shell command whether it may run unasked. A command line is stripped
 * of redirections that write nothing and cut into pieces at its separators, and each piece has to
 * pass by itself; one that fails refuses the whole. For Claude Code a piece passes as read-only or
 * through a "Bash" rule, for Codex as read-only only, after the script has been taken out of its
 * shell call. Pieces and scripts are views, so the text they were cut from has to outlive them.
 */
#include "sessions/standing/command_rules.h"

#include <algorithm>
#include <optional>

#include "sessions/standing/rule_pattern.h"
#include "sessions/text_rules.h"
#include "text/white_space.h"
#include "text/utf8.h"

namespace kavo::sessions::standing {
namespace {

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

void erase_all(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// The pieces of a command line between "\n", "&", ";" and "|", trimmed,
// empty ones dropped.
std::vector<std::string_view> command_pieces(std::string_view command) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed as well. In "ls && pwd" the
    // first "&" closes "ls", the second an empty piece that is dropped, and the end closes "pwd".
    for (std::size_t i = 0; i <= command.size(); ++i) {
        if (i < command.size() && !is_one_of(command.substr(i, 1), {"\n", "&", ";", "|"})) continue;
        std::string_view piece = text::trim_white_space(command.substr(start, i - start));
        if (!piece.empty()) pieces.push_back(piece);
        start = i + 1;
    }
    return pieces;
}

// The redirections that write nothing: to /dev/null or stderr into stdout.
std::string without_harmless_redirections(std::string_view command) {
    std::string copy(command);
    // The order matters: were ">/dev/null" erased first, "2>/dev/null" would leave a stray "2" and
    // "&>/dev/null" a stray "&", which command_pieces takes for a separator.
    for (std::string_view r : {"2>&1", "&>/dev/null", "2>/dev/null", "2> /dev/null", ">/dev/null", "> /dev/null"})
        erase_all(copy, r);
    return copy;
}

bool piece_matches(std::string_view piece, std::string_view pattern) {
    // "npm run:*" allows "npm run" and "npm run test" but not "npm runner", because a blank has to
    // follow the prefix. This is tested first, since the general star below would take the colon
    // literally.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ":*") {
        std::string_view prefix = pattern.substr(0, pattern.size() - 2);
        return piece == prefix ||
               (piece.size() > prefix.size() && piece.substr(0, prefix.size()) == prefix && piece[prefix.size()] == ' ');
    }
    // In commands a star also runs across slashes, hence the false.
    if (pattern.find('*') != std::string_view::npos) return RulePattern(pattern, false).matches(piece);
    return piece == pattern;
}

// The script of "bash -lc SCRIPT" and the like, unquoted when the whole
// script stands in one pair of quotes.
std::optional<std::string_view> shell_script(std::string_view command) {
    std::string_view rest = text::trim_white_space(command);
    // Cuts the next word off `rest` and trims what remains, so the calls below have to come in the
    // order shell, option, and leave the script in `rest`.
    auto take_word = [&]() -> std::string_view {
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
        std::string_view word = rest.substr(0, end);
        rest = text::trim_white_space(rest.substr(end));
        return word;
    };
    std::string_view shell = take_word();
    // A shell given by its path counts too: "/bin/bash" is compared as "bash".
    std::size_t slash = shell.rfind('/');
    if (slash != std::string_view::npos) shell = shell.substr(slash + 1);
    if (!is_one_of(shell, {"bash", "sh", "zsh"})) return std::nullopt;
    if (!is_one_of(take_word(), {"-c", "-lc"})) return std::nullopt;
    // In 'ls' 'pwd' the first and last quotes do not belong together; the quotes found in between
    // show it, and the text stays as it is.
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') && rest.back() == rest.front() &&
        rest.substr(1, rest.size() - 2).find(rest.front()) == std::string_view::npos)
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}

}  // namespace

bool read_only_command(std::string_view command) {
    std::vector<std::string_view> words = text::white_space_words(command);
    // A blank command has nothing to run and counts as read-only.
    if (words.empty()) return true;
    std::string_view first = words[0];
    if (std::find(READ_ONLY_COMMANDS.begin(), READ_ONLY_COMMANDS.end(), first) != READ_ONLY_COMMANDS.end()) return true;
    // The option has to be the second word: "sed -n 5p notes" passes, "sed 5p -n notes" does not.
    if (first == "sed") return words.size() > 1 && words[1] == "-n";
    if (first == "git")
        return words.size() > 1 && is_one_of(words[1], {"log", "diff", "show", "blame", "status", "branch", "remote",
                                                         "ls-files", "rev-parse"});
    // Here every word is checked, as these options may stand anywhere: "find . -name x -delete" is
    // refused for its last word.
    if (first == "find")
        return std::none_of(words.begin(), words.end(),
                            [](std::string_view w) { return is_one_of(w, {"-ok", "-exec", "-delete", "-execdir"}); });
    return false;
}

bool shell_command_allowed(std::string_view command, const std::vector<std::string>& rules) {
    std::vector<std::string_view> patterns;
    for (const std::string& rule : rules) {
        if (rule.rfind("Bash", 0) != 0) continue;
        std::string_view rest = std::string_view(rule).substr(4);
        // A bare "Bash" rule allows any command, whatever the other rules say.
        if (rest.empty()) return true;
        if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
            patterns.push_back(rest.substr(1, rest.size() - 2));
    }
    // A rule that spells out the whole command wins before any cutting, so "Bash(make > log)"
    // allows "make > log" although the ">" would be refused below.
    std::string_view trimmed = text::trim_white_space(command);
    if (std::find(patterns.begin(), patterns.end(), trimmed) != patterns.end()) return true;

    std::string copy = without_harmless_redirections(command);
    // Whatever ">" is left counts as writing to a file, even one inside quotes.
    if (copy.find('>') != std::string::npos) return false;
    for (std::string_view piece : command_pieces(copy)) {
        if (read_only_command(piece)) continue;
        if (std::none_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return piece_matches(piece, p); }))
            return false;
    }
    return true;
}

bool codex_read_only_command(std::string_view command) {
    std::optional<std::string_view> script = shell_script(command);
    if (!script) return read_only_command(command);
    // A clipped command hides its end; substitutions and redirections can
    // run or write anything.
    if (text::char_count(command) > 4000) return false;
    // Cleaned before the search below, so that "ls 2>&1" is not refused for its ">".
    std::string copy = without_harmless_redirections(*script);
    for (std::string_view danger : {">", "<", "`", "$("})
        if (copy.find(danger) != std::string::npos) return false;
    for (std::string_view piece : command_pieces(copy))
        if (!read_only_command(piece)) return false;
    return true;
}

}  // namespace kavo::sessions::standing
