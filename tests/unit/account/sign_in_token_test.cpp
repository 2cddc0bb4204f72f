/*
 * Exercises loading, storing and dropping the sign-in token on a real folder. The token lives in
 * two places, the file data/sign-in-token and a cache held in AppState, and the tests check that
 * the two agree after successes and failures. Several of them delete or write the file behind the
 * code's back to see which of the two answers. Each test starts with its own temporary folder and
 * a state that has read nothing yet.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "account/sign_in_token.h"
#include "support/app_state_fixture.h"

namespace kavo::account {
namespace {

using test::TempDir;

// lstat looks at the path itself, so a symbolic link would show its own mode and not its target's.
// A failure gives 0, which matches none of the modes expected here.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class SignInToken : public ::testing::Test {
protected:
    // Declared first because state and file are built from it; it is also destroyed last, after
    // the state that uses the folder.
    TempDir root;
    std::shared_ptr<state::AppState> state = test::make_app_state(root);
    std::filesystem::path file = root / "data" / "sign-in-token";
};

struct FileCase {
    const char* content;
    std::optional<std::string> token;
};

TEST_F(SignInToken, ReadsTheFileOnce) {
    const FileCase cases[] = {
        {"tok-1\n", "tok-1"},
        {"  \u00a0tok-2\r\n\u3000", "tok-2"},
        {"   \n", std::nullopt},
        {"", std::nullopt},
        {"tok\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new state per case, since the old one would answer from its cache. The second load
        // runs with the file gone, so "no token" has to be remembered just as a token is. Trimming
        // covers Unicode spaces such as U+00A0 and U+3000, and invalid UTF-8 counts as no token.
        auto fresh = test::make_app_state(root);
        std::filesystem::create_directories(root / "data");
        test::write_file(file, c.content);
        EXPECT_EQ(load_token(*fresh), c.token) << c.content;
        std::filesystem::remove(file);
        EXPECT_EQ(load_token(*fresh), c.token) << "read again: " << c.content;
    }
}

TEST_F(SignInToken, MissingFileIsNoToken) { EXPECT_EQ(load_token(*state), std::nullopt); }

TEST_F(SignInToken, StoresOwnerOnlyInAPrivateFolder) {
    ASSERT_TRUE(store_token(*state, std::string("secret-token")));
    EXPECT_EQ(test::read_file(file), "secret-token");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(root / "data"), 0700u);
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "sign-in-token.tmp"));
    std::filesystem::remove(file);
    EXPECT_EQ(load_token(*state), "secret-token");  // from the cache, not the file
}

TEST_F(SignInToken, AStaleTemporaryFileLendsNeitherItsModeNorItsTarget) {
    std::filesystem::create_directories(root / "data");
    auto tmp = root / "data" / "sign-in-token.tmp";
    // Longer than the new token, so leftover bytes would show in the result if the old file were
    // written over without being emptied.
    test::write_file(tmp, "old and longer content");
    ::chmod(tmp.c_str(), 0644);
    ASSERT_TRUE(store_token(*state, std::string("t2")));
    EXPECT_EQ(test::read_file(file), "t2");
    EXPECT_EQ(mode_of(file), 0600u);

    // A link planted as the temporary file is replaced, not followed.
    auto elsewhere = root / "elsewhere";
    test::write_file(elsewhere, "keep");
    std::filesystem::create_symlink(elsewhere, tmp);
    ASSERT_TRUE(store_token(*state, std::string("t3")));
    EXPECT_EQ(test::read_file(elsewhere), "keep");
    EXPECT_EQ(test::read_file(file), "t3");
    EXPECT_EQ(mode_of(file), 0600u);
}

// Removing a token that is already gone is a success, so signing out can be repeated.
TEST_F(SignInToken, RemovingTwiceSucceeds) {
    ASSERT_TRUE(store_token(*state, std::string("t")));
    EXPECT_TRUE(store_token(*state, std::nullopt));
    EXPECT_TRUE(store_token(*state, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(load_token(*state), std::nullopt);
}

TEST_F(SignInToken, AFailedStoreKeepsTheOldTokenAndFile) {
    ASSERT_TRUE(store_token(*state, std::string("old")));
    // A folder where the temporary file belongs cannot be unlinked as a file.
    std::filesystem::create_directories(root / "data" / "sign-in-token.tmp" / "inner");
    auto stored = store_token(*state, std::string("new"));
    ASSERT_FALSE(stored);
    // The system's text for EISDIR, which Linux gives when unlink is called on a folder. The store
    // fails before it touches the cache or the real file, so both keep "old".
    EXPECT_EQ(stored.error(), "Is a directory");
    EXPECT_EQ(load_token(*state), "old");
    EXPECT_EQ(test::read_file(file), "old");

    // Removal works although the folder still blocks the temporary name; it fails further down,
    // once a folder stands in the place of the token file itself.
    auto removed = store_token(*state, std::nullopt);
    ASSERT_TRUE(removed);
    std::filesystem::create_directories(file / "inner");
    EXPECT_FALSE(store_token(*state, std::nullopt));
}

TEST_F(SignInToken, ARefusalRemovesOnlyTheTokenItRefused) {
    ASSERT_TRUE(store_token(*state, std::string("old")));
    ASSERT_TRUE(store_token(*state, std::string("new")));  // signed in again meanwhile
    // A late refusal of the old token must not sign out the newer session, so the refused token is
    // compared with the current one first.
    sign_out_locally(*state, "old");
    EXPECT_EQ(load_token(*state), "new");
    EXPECT_EQ(test::read_file(file), "new");

    sign_out_locally(*state, "new");
    EXPECT_EQ(load_token(*state), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SignInToken, ARefusalBeforeAnyReadComparesWithTheFile) {
    std::filesystem::create_directories(root / "data");
    // Nothing has been loaded yet, so the comparison has to read the file, and the line break is
    // trimmed before "on-disk" can match.
    test::write_file(file, "on-disk\n");
    sign_out_locally(*state, "other");
    EXPECT_TRUE(std::filesystem::exists(file));
    sign_out_locally(*state, "on-disk");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(load_token(*state), std::nullopt);
}

}  // namespace
}  // namespace kavo::account
