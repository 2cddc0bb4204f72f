#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/own_file.h"
#include "support/planted.h"
#include "support/temp_dir.h"

namespace kavo {
namespace {

using test::Planted;
using test::TempDir;

TEST(ReadOwnFile, ReadsARegularFileWithinItsCap) {
    TempDir dir;
    test::write_file(dir / "a.json", "12345");
    auto text = read_own_file(dir / "a.json", 5);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "12345");
    test::write_file(dir / "empty", "");
    EXPECT_EQ(read_own_file(dir / "empty", 5).value(), "");
}

TEST(ReadOwnFile, TellsEveryOtherThingAtTheName) {
    struct Case {
        Planted kind;
        OwnFileFault fault;
    };
    const Case cases[] = {
        {Planted::nothing, OwnFileFault::missing},
        {Planted::fifo, OwnFileFault::not_regular},
        {Planted::link_to_dev_zero, OwnFileFault::not_regular},
        {Planted::link_to_regular_file, OwnFileFault::not_regular},
        {Planted::dangling_link, OwnFileFault::not_regular},
        {Planted::folder, OwnFileFault::not_regular},
        {Planted::oversized_file, OwnFileFault::too_large},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "own.json";
        test::plant(c.kind, path, "{}", 1024);
        auto text = test::within_seconds(5, [&] { return read_own_file(path, 1024); });
        ASSERT_TRUE(text) << test::name_of(c.kind) << ": the read did not end";
        ASSERT_FALSE(*text) << test::name_of(c.kind) << ": read " << (*text)->size() << " bytes";
        EXPECT_EQ((*text).error().fault, c.fault) << test::name_of(c.kind);
        EXPECT_EQ((*text).error().planted(), c.fault != OwnFileFault::missing) << test::name_of(c.kind);
    }
}

TEST(ReadOwnFile, TheTextSaysWhatWasFound) {
    TempDir dir;
    test::plant(Planted::oversized_file, dir / "big", "", 10);
    EXPECT_EQ(read_own_file(dir / "big", 10).error().text(), "larger than 10 bytes");
    test::plant(Planted::fifo, dir / "fifo", "", 10);
    EXPECT_EQ(read_own_file(dir / "fifo", 10).error().text(), "not a regular file");
}

TEST(ReadOwnFileTail, ReadsTheLastBytesOfARegularFileOnly) {
    TempDir dir;
    test::write_file(dir / "log", "0123456789");
    EXPECT_EQ(read_own_file_tail(dir / "log", 4).value(), "6789");
    EXPECT_EQ(read_own_file_tail(dir / "log", 40).value(), "0123456789");
    test::plant(Planted::link_to_regular_file, dir / "linked", "secret", 0);
    EXPECT_EQ(read_own_file_tail(dir / "linked", 4).error().fault, OwnFileFault::not_regular);
}

}  // namespace
}  // namespace kavo
