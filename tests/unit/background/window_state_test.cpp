/*
 * Checks that a window's size, position and flags survive a write to .window-state.json and a read
 * back, and how the file is put in place. Each test works in a temporary folder of its own. A
 * write must leave nothing under the .tmp name beside the file, whatever was there before, and a
 * read of content it cannot use gives an empty result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "background/window_state.h"
#include "support/temp_dir.h"

namespace kavo::background {
namespace {

TEST(WindowState, RoundTripsThroughTheFile) {
    test::TempDir dir;
    WindowState s{1200, 800, -40, 30, true, false, true, false};
    ASSERT_TRUE(write_window_state(dir.path(), s));
    EXPECT_FALSE(std::filesystem::exists(dir / ".window-state.json.tmp"));
    auto back = read_window_state(dir.path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 1200);
    // A negative position is valid and must come back as it was, unlike a width of 0, which makes
    // the whole file unusable.
    EXPECT_EQ(back->x, -40);
    EXPECT_TRUE(back->maximized);
    EXPECT_FALSE(back->visible);
}

TEST(WindowState, WritesLikeTheSettingsFile) {
    test::TempDir root;
    // Neither config nor app exists yet, so the write has to make both, and the mode of each is
    // checked.
    const auto dir = root / "config" / "app";
    const auto file = dir / ".window-state.json";
    const auto tmp = dir / ".window-state.json.tmp";
    WindowState s{1200, 800, 10, 20, false, true, true, false};
    ASSERT_TRUE(write_window_state(dir, s));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // a folder it makes is private
    ASSERT_EQ(::stat((root / "config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A stale temporary file lends neither its content nor its mode.
    test::write_file(tmp, std::string(5000, 'x'));
    ::chmod(tmp.c_str(), 0);
    // The leftover is longer than any state, so writing over it without cutting it would leave a
    // tail of x behind the JSON; its mode 0 would also stop an ordinary user from reading a file
    // that took it over.
    s.width = 900;
    ASSERT_TRUE(write_window_state(dir, s));
    EXPECT_FALSE(std::filesystem::exists(tmp));
    ASSERT_TRUE(read_window_state(dir));
    EXPECT_EQ(read_window_state(dir)->width, 900);

    // A link planted as the temporary file is replaced, not followed.
    const auto elsewhere = root / "elsewhere";
    test::write_file(elsewhere, "keep");
    std::filesystem::create_symlink(elsewhere, tmp);
    s.width = 700;
    ASSERT_TRUE(write_window_state(dir, s));
    EXPECT_EQ(test::read_file(elsewhere), "keep");
    // Had the planted link been renamed into place, the state file itself would now be a link.
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_window_state(dir)->width, 700);
}

TEST(WindowState, BadFilesGiveNothing) {
    // The first texts lack a usable main object; the later ones have one with a single fault each:
    // a zero width, a width given as text, no y, a height out of range.
    const char* bad[] = {
        "", "not json", "[]", R"({"other":{}})", R"({"main":{"width":0,"height":10,"x":0,"y":0}})",
        R"({"main":{"width":"10","height":10,"x":0,"y":0}})", R"({"main":{"width":10,"height":10,"x":0}})",
        R"({"main":{"width":10,"height":99999999,"x":0,"y":0}})",
    };
    for (const char* text : bad) {
        test::TempDir dir;
        test::write_file(dir / ".window-state.json", text);
        EXPECT_FALSE(read_window_state(dir.path())) << text;
    }
    test::TempDir empty;
    EXPECT_FALSE(read_window_state(empty.path()));
}

}  // namespace
}  // namespace kavo::background
