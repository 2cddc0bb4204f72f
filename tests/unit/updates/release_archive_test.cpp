/*
 * Checks that exactly one top-level AppImage is taken out of a release archive and that anything
 * unexpected refuses the whole archive. ReleaseKit packs the given name and content pairs, and
 * extract_app_image writes the image to out or returns an error. The tests look for a word in the
 * error text, so that each refusal is known to have the intended cause.
 */
#include <gtest/gtest.h>

#include "support/release_kit.h"
#include "support/temp_dir.h"
#include "updates/release_archive.h"

using namespace kavo;
using namespace kavo::updates;

namespace {

constexpr std::uint64_t LIMIT = 1 << 20;

class ReleaseArchive : public ::testing::Test {
protected:
    test::TempDir tmp;
    test::ReleaseKit kit{tmp / "kit"};
    std::filesystem::path out = tmp / "out" / "Kavo.AppImage.new";

    // The folder for the extracted image is prepared here; the image itself must not exist before
    // a test extracts it.
    void SetUp() override { std::filesystem::create_directories(out.parent_path()); }

    Expected<Unit, UpdateError> extract(const std::vector<std::pair<std::string, std::string>>& files) {
        return extract_app_image(kit.archive("r", files), out, LIMIT, 2 * LIMIT);
    }
};

}  // namespace

TEST_F(ReleaseArchive, TakesTheOneTopLevelAppImage) {
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape.
    const std::string image = "\x7f" "ELF appimage " + std::string(70000, 'x');
    // The AppImage in the subfolder is skipped and does not count as a second one.
    auto done = extract({{"docs/readme.txt", "skip me"}, {"Kavo_0.2.0_amd64.AppImage", image},
                         {"nested/Other.AppImage", "not this one"}});
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(test::read_file(out), image);
}

TEST_F(ReleaseArchive, TakesALongName) {
    // 159 characters do not fit the 100-byte name field of a tar header, so the name is stored in
    // an extended form that the reader has to understand.
    const std::string name = std::string(150, 'k') + ".AppImage";
    ASSERT_TRUE(extract({{name, "long"}}));
    EXPECT_EQ(test::read_file(out), "long");
}

TEST_F(ReleaseArchive, RefusesUnsafeOrUnexpectedContent) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        // The first and third rows put the bad entry after a good image, so reading must go on to
        // the end of the archive before success is reported. "./B.AppImage" counts as top level,
        // which makes it the second image.
        const char* says;
    } cases[] = {
        {{{"Kavo.AppImage", "new"}, {"../x", "escape"}}, "\"..\""},
        {{{"../x", "escape"}, {"Kavo.AppImage", "new"}}, "\"..\""},
        {{{"Kavo.AppImage", "new"}, {"/abs-kavo-test-x", "escape"}}, "absolute"},
        {{{"readme.txt", "no image"}}, "no AppImage"},
        {{{"A.AppImage", "one"}, {"./B.AppImage", "two"}}, "more than one"},
    };
    for (const auto& c : cases) {
        // Each row starts without an image left by the one before.
        std::filesystem::remove(out);
        auto done = extract(c.files);
        ASSERT_FALSE(done) << c.says;
        EXPECT_EQ(done.error().kind, UpdateError::Kind::failed);
        EXPECT_NE(done.error().text.find(c.says), std::string::npos) << done.error().text;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "kit" / "x"));
}

TEST_F(ReleaseArchive, RefusesLinks) {
    auto work = tmp / "links";
    std::filesystem::create_directories(work);
    test::write_file(work / "Kavo.AppImage", "new");
    test::run_command("cd " + work.string() + " && ln -s /etc/passwd link && ln Kavo.AppImage hard");
    for (const char* entry : {"link", "hard"}) {
        auto archive = tmp / (std::string(entry) + ".tar.gz");
        // Kavo.AppImage is named first, so tar stores its content there and records hard as a link
        // to it. In the other order, hard would be the regular file.
        test::run_command("cd " + work.string() + " && tar -czf " + archive.string() + " Kavo.AppImage " + entry);
        auto done = extract_app_image(archive, out, LIMIT, 2 * LIMIT);
        ASSERT_FALSE(done) << entry;
        EXPECT_NE(done.error().text.find("link"), std::string::npos) << done.error().text;
    }
}

TEST_F(ReleaseArchive, RefusesOversizedDamagedAndPlainFiles) {
    // 5000 bytes exceed the first limit of 4096 but stay well below the second, so it is the first
    // that refuses the image.
    auto big = extract_app_image(kit.archive("big", {{"Kavo.AppImage", std::string(5000, 'b')}}), out, 4096, LIMIT);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().text.find("larger"), std::string::npos);

    auto archive = kit.archive("cut", {{"Kavo.AppImage", std::string(50000, 'c')}});
    auto bytes = test::read_file(archive);
    // Half of the file leaves a valid gzip start with a missing end, so the damage shows only
    // while unpacking.
    test::write_file(archive, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(extract_app_image(archive, out, LIMIT, 2 * LIMIT));

    test::write_file(archive, "#!/bin/sh\necho not an archive\n");
    auto plain = extract_app_image(archive, out, LIMIT, 2 * LIMIT);
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().text.find("gzip"), std::string::npos);
}
