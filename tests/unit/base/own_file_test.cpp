/*
 * Checks reading a file by a name at which something else may have been put: the result is the
 * whole text or a fault that tells missing, not regular and too large apart. The tests plant
 * links, FIFOs, folders and oversized files at the name and compare the fault. Links are refused
 * by default; a caller can ask to follow them to a regular file of the user's own, and
 * own_file_target tells where such a link leads. A tail read gives just the last bytes and refuses
 * links too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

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
    // The cap is inclusive: five bytes pass a cap of 5.
    auto text = read_own_file(dir / "a.json", 5);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "12345");
    test::write_file(dir / "empty", "");
    // An empty file is a success with empty text, not a fault.
    EXPECT_EQ(read_own_file(dir / "empty", 5).value(), "");
}

// Read at its size, once: no second allocation beyond it; with padding, zero
// bytes past the text.
TEST(ReadOwnFile, ReadsAFileOnceAtItsSizeWithZerosPastIt) {
    struct Case {
        std::size_t size;
        std::size_t padding;
    };
    // The sizes run from nothing over exactly 4096 bytes to more than 5 MiB, some with an odd
    // remainder, and all stay under the cap of 8 MiB used below.
    const Case cases[] = {{0, 0}, {5, 64}, {4096, 0}, {3 << 20, 0}, {(3 << 20) + 7, 64}, {(5 << 20) + 3, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, padding " << c.padding);
        TempDir dir;
        std::string content(c.size, 'a');
        // A mark from b to n stands at every 4099th byte, so a block that is lost, repeated or
        // moved changes the content. As 4099 is 4096 + 3, the marks sit at a different offset in
        // each following block of 4096.
        for (std::size_t i = 0; i < content.size(); i += 4099) content[i] = static_cast<char>('b' + i % 13);
        test::write_file(dir / "f", content);
        auto text = read_own_file(dir / "f", 8 << 20, OwnFileLinks::refused, c.padding);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, content);
        // One byte beyond size and padding is allowed, so 5 bytes with padding 64 may take up to
        // 70. The floor of 32 lets the built-in buffer of a short string pass, which gives even an
        // empty string some capacity.
        EXPECT_LE(text->capacity(), std::max<std::size_t>(c.size + 1 + c.padding, 32));
        // Asserted before the loop, which goes on to look at the bytes up to this length. They are
        // not counted in size(), so the comparison with content does not cover them.
        ASSERT_GE(text->capacity(), c.size + c.padding);
        for (std::size_t i = c.size; i < c.size + c.padding; ++i) ASSERT_EQ(text->data()[i], '\0') << i;
    }
}

TEST(ReadOwnFile, TellsEveryOtherThingAtTheName) {
    struct Case {
        Planted kind;
        OwnFileFault fault;
    };
    // By default a link is refused for being a link, whatever it leads to. So a dangling link is
    // not_regular, and missing is left for a name with nothing at it.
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
        // The same 1024 goes to plant and to the read, so that the oversized file comes out above
        // the cap.
        test::plant(c.kind, path, "{}", 1024);
        // There are two layers here: text is empty when the read did not end in time, and *text is
        // the result of the read. Opening a FIFO without a writer can block, and /dev/zero has no
        // end, so a careless read would hang on either.
        auto text = test::within_seconds(5, [&] { return read_own_file(path, 1024); });
        ASSERT_TRUE(text) << test::name_of(c.kind) << ": the read did not end";
        ASSERT_FALSE(*text) << test::name_of(c.kind) << ": read " << (*text)->size() << " bytes";
        EXPECT_EQ((*text).error().fault, c.fault) << test::name_of(c.kind);
        // Of these faults, missing alone means that nothing was put at the name.
        EXPECT_EQ((*text).error().planted(), c.fault != OwnFileFault::missing) << test::name_of(c.kind);
    }
}

// Dotfile managers link a file kept elsewhere: a link is read through only
// to a regular file of the user's own, within the cap.
TEST(ReadOwnFile, ThroughALinkReadsOnlyARegularFileTheUserOwns) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Sets the case up: name is the path that will be read, elsewhere a folder that already
        // exists in the same temporary folder.
        std::function<void(const fs::path& name, const fs::path& elsewhere)> make;
        std::optional<OwnFileFault> fault;  // none: "{}" is read
        bool target_is_replaced;            // own_file_target gives where the link leads
    };
    // Turns a function that makes a target into one that makes a whole case: the target first,
    // then the link to it at name.
    auto link_to = [](std::function<void(const fs::path&)> make_target) {
        return [make_target](const fs::path& name, const fs::path& elsewhere) {
            make_target(elsewhere / "target");
            fs::create_symlink(elsewhere / "target", name);
        };
    };
    // Giving a file to another user takes root. Run as an ordinary user, the last case leaves the
    // target the user's own, so it expects the text and a resolved target instead of a fault.
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"a regular file", [](const fs::path& name, const fs::path&) { test::write_file(name, "{}"); }, {}, false},
        {"a link to a regular file", link_to([](const fs::path& t) { test::write_file(t, "{}"); }), {}, true},
        {"a link to a link to a regular file",
         [](const fs::path& name, const fs::path& elsewhere) {
             test::write_file(elsewhere / "target", "{}");
             // Two links in a row: the read must get through both, and own_file_target must give
             // the final file, not middle.
             fs::create_symlink(elsewhere / "target", elsewhere / "middle");
             fs::create_symlink(elsewhere / "middle", name);
         },
         {}, true},
        {"a link to a FIFO", link_to([](const fs::path& t) { ::mkfifo(t.c_str(), 0600); }), OwnFileFault::not_regular, false},
        {"a link to a folder", link_to([](const fs::path& t) { fs::create_directories(t); }), OwnFileFault::not_regular, false},
        {"a link to /dev/zero", [](const fs::path& name, const fs::path&) { fs::create_symlink("/dev/zero", name); },
         OwnFileFault::not_regular, false},
        {"a dangling link", [](const fs::path& name, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "gone", name); },
         OwnFileFault::not_regular, false},
        {"a link to a file over the cap", link_to([](const fs::path& t) { test::write_file(t, std::string(1025, ' ')); }),
         OwnFileFault::too_large, true},
        {"a link to another user's file",
         link_to([root](const fs::path& t) {
             test::write_file(t, "{}");
             if (root) ::chown(t.c_str(), 65534, 65534);
         }),
         root ? std::optional(OwnFileFault::not_regular) : std::nullopt, !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "elsewhere");
        const auto path = dir / "own.json";
        c.make(path, dir / "elsewhere");
        auto text = test::within_seconds(5, [&] { return read_own_file(path, 1024, OwnFileLinks::to_own_regular_file); });
        ASSERT_TRUE(text) << "the read did not end";
        if (c.fault) {
            ASSERT_FALSE(*text);
            EXPECT_EQ((*text).error().fault, *c.fault);
        } else {
            ASSERT_TRUE(*text) << (*text).error().text();
            EXPECT_EQ(**text, "{}");
        }
        // Where the link does not end at a regular file of the user's own, the path comes back
        // unchanged. The file over the cap still resolves, because own_file_target is given no
        // cap. The expected path is made canonical since the temporary folder may itself lie
        // behind a link.
        EXPECT_EQ(own_file_target(path), c.target_is_replaced ? fs::canonical(dir / "elsewhere" / "target") : path);
        // Read as the program's own file alone, every link is refused.
        if (fs::is_symlink(path)) EXPECT_EQ(read_own_file(path, 1024).error().fault, OwnFileFault::not_regular);
    }
}

TEST(ReadOwnFile, TheTextSaysWhatWasFound) {
    TempDir dir;
    test::plant(Planted::oversized_file, dir / "big", "", 10);
    // The number in the text is the cap the caller gave, not the size of the file.
    EXPECT_EQ(read_own_file(dir / "big", 10).error().text(), "larger than 10 bytes");
    test::plant(Planted::fifo, dir / "fifo", "", 10);
    EXPECT_EQ(read_own_file(dir / "fifo", 10).error().text(), "not a regular file");
}

TEST(ReadOwnFileTail, ReadsTheLastBytesOfARegularFileOnly) {
    TempDir dir;
    test::write_file(dir / "log", "0123456789");
    EXPECT_EQ(read_own_file_tail(dir / "log", 4).value(), "6789");
    // Asking for more than the file holds gives the whole file, not a fault.
    EXPECT_EQ(read_own_file_tail(dir / "log", 40).value(), "0123456789");
    test::plant(Planted::link_to_regular_file, dir / "linked", "secret", 0);
    EXPECT_EQ(read_own_file_tail(dir / "linked", 4).error().fault, OwnFileFault::not_regular);
}

}  // namespace
}  // namespace kavo
