// One app per user without a session bus: a second launch hands over to the
// app that holds the lock; a peer of another user is not heard; a lock let go
// (the app ended, its socket left behind) is taken by the next launch; an app
// that holds the lock and never answers gives a clear answer in time; the
// folder is closed to others.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "shell/single_instance.h"
#include "support/temp_dir.h"

namespace kavo {
namespace {

using namespace std::chrono_literals;
using single_instance::Claim;

TEST(SingleInstance, ASecondLaunchHandsOverAndTheAppShowsItsWindow) {
    test::TempDir root;
    const auto dir = root / "runtime";
    std::atomic<int> shown{0};
    auto first = single_instance::claim(dir, [&] { ++shown; }, 2s);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->kind, Claim::Kind::instance);
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    for (int launch = 1; launch <= 2; ++launch) {
        auto second = single_instance::claim(dir, [] { ADD_FAILURE() << "a launch that handed over shows nothing"; }, 2s);
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->kind, Claim::Kind::handed_over);
        EXPECT_FALSE(second->listener);
        EXPECT_EQ(shown.load(), launch) << "shown before the launch is answered";
    }
}

TEST(SingleInstance, ThePeerOfAnotherUserIsNotHeard) {
    test::TempDir root;
    const auto dir = root / "runtime";
    std::atomic<int> shown{0};
    // This app hears only another user: this user's launch is not heard.
    auto first = single_instance::claim(dir, [&] { ++shown; }, 2s, ::geteuid() + 1);
    ASSERT_TRUE(first) << first.error();
    const auto started = std::chrono::steady_clock::now();
    auto second = single_instance::claim(dir, [] {}, 300ms);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->kind, Claim::Kind::unanswered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(shown.load(), 0);
}

TEST(SingleInstance, TheNextLaunchTakesALockLetGoEvenWithTheOldSocketLeft) {
    test::TempDir root;
    const auto dir = root / "runtime";
    {
        auto first = single_instance::claim(dir, [] {}, 2s);
        ASSERT_TRUE(first) << first.error();
        ASSERT_EQ(first->kind, Claim::Kind::instance);
    }
    // An app that was killed leaves its socket behind, but not its lock.
    test::write_file(dir / "instance.socket", "");
    auto next = single_instance::claim(dir, [] {}, 2s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->kind, Claim::Kind::instance);
    auto after = single_instance::claim(dir, [] {}, 2s);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->kind, Claim::Kind::handed_over) << "the next app listens";
}

TEST(SingleInstance, AnAppThatHoldsTheLockAndNeverAnswersIsNamedInTime) {
    test::TempDir root;
    const auto dir = root / "runtime";
    ASSERT_TRUE(single_instance::claim(dir, [] {}, 1s));  // makes the folder
    const int held = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto started = std::chrono::steady_clock::now();
    auto launch = single_instance::claim(dir, [] {}, 300ms);
    ASSERT_TRUE(launch) << launch.error();
    EXPECT_EQ(launch->kind, Claim::Kind::unanswered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ::close(held);
}

TEST(SingleInstance, AFolderOpenToOthersIsClosed) {
    test::TempDir root;
    const auto dir = root / "runtime";
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::others_all);
    auto claimed = single_instance::claim(dir, [] {}, 1s);
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kavo
