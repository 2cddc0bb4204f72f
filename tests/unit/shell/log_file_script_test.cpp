// The log's path as the start-failure line shows it, and the script that
// hands it to the page.
#include <gtest/gtest.h>

#include "shell/log_file_script.h"

namespace kavo::shell {
namespace {

// Home is matched by whole folder names, so /home/minako is not under /home/mina although the
// string starts the same, and a slash at the end of home changes nothing. A missing or relative
// home leaves the path in full.
TEST(LogFileScript, ShowsThePathTheProgramWrites) {
    struct Case {
        const char* what;
        const char* file;
        std::optional<std::filesystem::path> home;
        const char* shown;
    } cases[] = {
        {"the default state folder", "/home/mina/.local/state/app.kavo.desktop/logs/kavo.log", "/home/mina",
         "~/.local/state/app.kavo.desktop/logs/kavo.log"},
        {"XDG_STATE_HOME elsewhere", "/var/lib/mina-state/app.kavo.desktop/logs/kavo.log", "/home/mina",
         "/var/lib/mina-state/app.kavo.desktop/logs/kavo.log"},
        {"another app id", "/home/mina/.local/state/app.kavo.dev/logs/kavo.log", "/home/mina/",
         "~/.local/state/app.kavo.dev/logs/kavo.log"},
        {"a folder that only starts like home", "/home/minako/.local/state/a/logs/kavo.log", "/home/mina",
         "/home/minako/.local/state/a/logs/kavo.log"},
        {"no home folder", "/tmp/state/a/logs/kavo.log", std::nullopt, "/tmp/state/a/logs/kavo.log"},
        {"a relative home", "/tmp/state/a/logs/kavo.log", "tmp", "/tmp/state/a/logs/kavo.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown_log_path(c.file, c.home), c.shown);
    }
}

// The quotes in the folder name must be escaped, or they would end the JavaScript string early.
// With no file the property is still defined, so the page reads null and not undefined.
// defineProperty with only a value also leaves it read-only.
TEST(LogFileScript, DefinesTheShownPathOrNull) {
    EXPECT_EQ(log_file_script(std::filesystem::path("/home/mina/\"quoted\"/kavo.log"), std::filesystem::path("/home/mina")),
              R"(Object.defineProperty(window, "kavoLogFile", { value: "~/\"quoted\"/kavo.log" });)");
    EXPECT_EQ(log_file_script(std::nullopt, std::filesystem::path("/home/mina")),
              R"(Object.defineProperty(window, "kavoLogFile", { value: null });)");
}

}  // namespace
}  // namespace kavo::shell
