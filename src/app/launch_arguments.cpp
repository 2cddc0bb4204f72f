/*
 * Decides whether the command line asks only for information, and returns that text instead of
 * printing it, so the caller does the output and the exit.
 */
#include "app/launch_arguments.h"

#include <algorithm>

#include <fmt/format.h>

namespace kavo::app {

namespace {

// Skips the program path: {"kavo", "--help"} is searched from index 1. An empty list has no path
// to skip, and stepping past its end would be undefined. Only whole arguments match.
bool has(const std::vector<std::string>& arguments, const char* wanted) {
    return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), wanted) != arguments.end();
}

}  // namespace

std::optional<std::string> information_answer(const std::vector<std::string>& arguments, const std::string& version,
                                              const std::string& service_url) {
    if (has(arguments, "--help") || has(arguments, "-h")) {
        return fmt::format(
            "Usage: kavo [--hidden]\n"
            "\n"
            "Kavo {}: follows your Claude Code and Codex sessions and shows them in your\n"
            "language; what you write is translated into English for the agent.\n"
            "\n"
            "  --hidden     start without the window (as at login); Ctrl+Alt+C or the\n"
            "               tray's \"Open Kavo\" shows it\n"
            "  -h, --help   print this help and exit\n"
            "  --version    print the version and exit\n"
            "\n"
            "Translation service: {}\n"
            "A second launch brings the running app's window forward.\n",
            version, service_url);
    }
    // Tested after help, so "--version --help" prints the help.
    if (has(arguments, "--version")) return fmt::format("kavo {}\n", version);
    return std::nullopt;
}

}  // namespace kavo::app
