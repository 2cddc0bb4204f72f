/*
 * Checks the log from the file sink up to the program-wide functions: when a full file is moved
 * aside and how many are kept, how control characters are written, which records pass the level
 * filter, and when records reach the disk. The sink test uses an object of its own, while the last
 * two tests open the log shared by the whole program, each in its own folder.
 */
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "log/log.h"
#include "log/rotating_file_sink.h"
#include "support/temp_dir.h"

namespace kavo::log {
namespace {

namespace fs = std::filesystem;

// Whatever is not the current "kavo.log" counts as moved aside, so a stray file in the folder
// would be counted as well.
std::set<std::string> moved_aside(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        auto name = e.path().filename().string();
        if (name != "kavo.log") names.insert(name);
    }
    return names;
}

TEST(RotatingFileSink, MovesTheFileAsideBeyondTheLimitAndKeepsFive) {
    test::TempDir dir;
    RotatingFileSink sink(dir.path(), "kavo", 100, 5);
    // With the line feed each write is 61 bytes: the first leaves the file below the limit of 100,
    // the second takes it to 122.
    const std::string line(60, 'x');
    sink.write(line + "\n");
    sink.write(line + "\n");  // now beyond 100 bytes
    sink.flush();
    EXPECT_TRUE(moved_aside(dir.path()).empty()) << "the move happens on the next write";
    sink.write("next\n");
    sink.flush();
    auto names = moved_aside(dir.path());
    ASSERT_EQ(names.size(), 1u);
    // rfind() with position 0 only looks at the start, so this checks the prefix.
    EXPECT_EQ(names.begin()->rfind("kavo_", 0), 0u);
    EXPECT_EQ(test::read_file(dir / "kavo.log"), "next\n");

    // Each long line is 121 bytes and passes the limit alone, so the short write after it moves
    // the file. Twenty moves follow quickly, and their names must differ, or fewer than five files
    // would be left.
    for (int i = 0; i < 20; ++i) {
        sink.write(std::string(120, 'y') + "\n");
        sink.write("z\n");
    }
    sink.flush();
    names = moved_aside(dir.path());
    EXPECT_EQ(names.size(), 5u);
    for (const auto& n : names) EXPECT_EQ(fs::path(n).extension(), ".log");
}

// A line feed inside a message would otherwise begin what looks like a new record. Control
// characters become visible escapes, while the bytes of UTF-8 letters stay as they are.
TEST(Log, ControlCharactersCannotForgeLines) {
    EXPECT_EQ(escape_controls("a\nb\r\tc\x1b[31m\x7f"), "a\\nb\\r\\tc\\x1b[31m\\x7f");
    EXPECT_EQ(escape_controls("héllo wörld"), "héllo wörld");
}

// The program's own targets pass from info up, the libraries named here are held back at info, and
// debug is off even for the program itself.
TEST(Log, NoisyLibrariesOnlyFromWarningUp) {
    EXPECT_TRUE(enabled(Level::info, "kavo_lib::state"));
    EXPECT_FALSE(enabled(Level::info, "gtk"));
    EXPECT_FALSE(enabled(Level::info, "GLib-GIO"));
    EXPECT_FALSE(enabled(Level::info, "curl"));
    EXPECT_TRUE(enabled(Level::warn, "webkit"));
    EXPECT_FALSE(enabled(Level::debug, "kavo_lib::state"));
}

// Where no "kavo.log" could be begun (a folder holds its name), the
// start-failure line names no file that the program does not write.
TEST(Log, NamesNoFileWhereNoneCouldBeBegun) {
    // Static, so the folder outlives the test: the log opened in it belongs to the whole program.
    static test::TempDir dir("kavo-test-no-file");
    fs::create_directories(dir / "kavo.log");
    open_file(dir.path());
    EXPECT_EQ(file_path(), std::nullopt);
}

// What reaches the file without anyone calling flush: the state a crash or a
// signal leaves behind.
TEST(Log, WarningsReachTheFileAtOnceAndTheRestWithinASecond) {
    static test::TempDir dir("kavo-test-flush");
    open_file(dir.path());
    EXPECT_EQ(file_path(), dir / "kavo.log");  // what the start-failure line names
    write(Level::warn, "kavo_lib::test", "a warning on its way");
    // Read straight after the write with no flush between, so the warning itself must have caused
    // one.
    EXPECT_NE(test::read_file(dir / "kavo.log").find("a warning on its way"), std::string::npos);

    write(Level::info, "kavo_lib::test", "an ordinary record");
    // The deadline is longer than the promised second to allow for a slow machine; the loop ends
    // as soon as the record shows up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = test::read_file(dir / "kavo.log").find("an ordinary record") != std::string::npos;
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kavo::log
