#include <gtest/gtest.h>

#include "background/window_state.h"
#include "support/temp_dir.h"

namespace kavo {
namespace {

TEST(WindowState, RoundTripsThroughTheFile) {
    test::TempDir dir;
    WindowState s{1200, 800, -40, 30, true, false, true, false};
    ASSERT_TRUE(write_window_state(dir.path(), s));
    EXPECT_FALSE(std::filesystem::exists(dir / ".window-state.json.tmp"));
    auto back = read_window_state(dir.path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 1200);
    EXPECT_EQ(back->x, -40);
    EXPECT_TRUE(back->maximized);
    EXPECT_FALSE(back->visible);
}

TEST(WindowState, BadFilesGiveNothing) {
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
}  // namespace kavo
