/*
 * Checks the desktop entry that starts the app hidden at login: its text, its place under
 * XDG_CONFIG_HOME, and writing and removing it. The write test uses a path in its own temporary
 * folder, so it does not touch the real entry path.
 */
#include <gtest/gtest.h>

#include "build_config.h"
#include "state/autostart.h"
#include "support/temp_dir.h"

namespace kavo::state {
namespace {

struct ExecCase {
    const char* program;
    const char* exec_line;  // nullptr: refused
};

TEST(AutostartEntry, ExecLinePassesHidden) {
    // Quoted paths go through two layers of escaping: a backslash before a reserved character,
    // then each backslash doubled for the entry's string value. So a dollar sign gets two
    // backslashes in the file, and a single backslash becomes four. A percent sign is doubled and
    // needs no quotes.
    const ExecCase cases[] = {
        {"/opt/kavo/kavo", "Exec=/opt/kavo/kavo --hidden\n"},
        {"/home/a b/Kavo.AppImage", "Exec=\"/home/a b/Kavo.AppImage\" --hidden\n"},
        {"/tmp/100%/kavo", "Exec=/tmp/100%%/kavo --hidden\n"},
        {"/tmp/$x`y\"z/kavo", "Exec=\"/tmp/\\\\$x\\\\`y\\\\\"z/kavo\" --hidden\n"},
        {"/tmp/back\\slash", "Exec=\"/tmp/back\\\\\\\\slash\" --hidden\n"},
        {"/tmp/new\nline", nullptr},
    };
    for (const auto& c : cases) {
        auto text = autostart_entry_text(c.program);
        if (!c.exec_line) {
            EXPECT_FALSE(text) << c.program;
            continue;
        }
        ASSERT_TRUE(text) << c.program;
        EXPECT_NE(text->find(std::string("\n") + c.exec_line), std::string::npos) << *text;
        EXPECT_EQ(text->rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    }
}

TEST(AutostartEntry, LivesInTheXdgAutostartFolder) {
    auto entry = autostart_entry_path();
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                          (std::string(build::app_id) + ".desktop"));
}

TEST(AutostartEntry, WritesAndRemoves) {
    test::TempDir dir;
    auto entry = dir / "autostart" / "app.desktop";
    ASSERT_TRUE(write_autostart_entry(entry, "/usr/bin/kavo"));
    EXPECT_NE(test::read_file(entry).find("Exec=/usr/bin/kavo --hidden\n"), std::string::npos);
    // The same icon as the app's own desktop entry.
    EXPECT_NE(test::read_file(entry).find("\nIcon=" + std::string(build::app_id) + "\n"), std::string::npos);
    EXPECT_TRUE(remove_autostart_entry(entry));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Nothing is left to remove by now, and that still counts as success.
    EXPECT_TRUE(remove_autostart_entry(entry));
}

}  // namespace
}  // namespace kavo::state
