// One app per user without a session bus: a second launch hands over to the
// app that holds the lock; a peer of another user is not heard; a lock let go
// (the app ended, its socket left behind) is taken by the next launch; of
// launches at once, one is the app and the others hand over to it; an app
// that holds the lock and never answers gives a clear answer in time; an app
// that can open no more descriptors waits for them instead of spinning; the
// folder is closed to others; the runtime folder is used only where it is
// the user's own and private, beside a folder of the user's that every launch
// finds; folders the guard cannot use are passed over, and with none at all
// the reasons are told.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "support/temp_dir.h"

namespace kavo::shell {
namespace {

using namespace std::chrono_literals;
using single_instance::Claim;

// The first claim stays in scope to the end, because its lock and listener are what the later
// launches meet. It starts with no folder at all, so the permission check covers a folder that
// claim itself made.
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
        // Read right after claim returns, with no waiting: the app must run its callback before it
        // answers, or the count could lag behind.
        EXPECT_EQ(shown.load(), launch) << "shown before the launch is answered";
    }
}

// The last argument is the user whose calls are heard. One above our own id matches no launch made
// here, so the second claim gets no answer and gives up after its 300 ms; the bound of 3 s leaves
// room for a slow machine.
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
        // Leaving the block destroys the claim, which lets go of the lock as the end of the app
        // would.
        auto first = single_instance::claim(dir, [] {}, 2s);
        ASSERT_TRUE(first) << first.error();
        ASSERT_EQ(first->kind, Claim::Kind::instance);
    }
    // An app that was killed leaves its socket behind, but not its lock.
    test::write_file(dir / "instance.socket", "");
    // A socket cannot be bound to a path that already exists, so the new app has to clear the
    // leftover file before it can listen.
    auto next = single_instance::claim(dir, [] {}, 2s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->kind, Claim::Kind::instance);
    // Holding the lock is not enough; this launch shows that the new app answers on its own
    // socket.
    auto after = single_instance::claim(dir, [] {}, 2s);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->kind, Claim::Kind::handed_over) << "the next app listens";
}

TEST(SingleInstance, OfLaunchesAtOnceOneIsTheAppAndTheOthersHandOverToIt) {
    constexpr int LAUNCHES = 8;
    // The race depends on timing, so it is run ten times, each in a fresh folder with no lock or
    // socket from the round before.
    for (int round = 0; round < 10; ++round) {
        test::TempDir root;
        const auto dir = root / "runtime";
        std::atomic<int> shown{0};
        // Sized before the threads start, so each writes only its own element and needs no lock.
        // The claims live until the round ends; if the winner's went earlier, a late launch could
        // take the lock and become a second app.
        std::vector<std::optional<Expected<Claim, std::string>>> claims(LAUNCHES);
        {
            // The jthreads join when this block closes, so the claims are read only once every
            // launch is done.
            std::vector<std::jthread> launches;
            for (auto& claimed : claims)
                launches.emplace_back([&] { claimed.emplace(single_instance::claim(dir, [&] { ++shown; }, 5s)); });
        }
        int apps = 0;
        for (auto& claimed : claims) {
            ASSERT_TRUE(*claimed) << claimed->error();
            if ((*claimed)->kind == Claim::Kind::instance) ++apps;
            else EXPECT_EQ((*claimed)->kind, Claim::Kind::handed_over) << "round " << round;
        }
        EXPECT_EQ(apps, 1) << "round " << round;
        // Of 8 launches one becomes the app and 7 hand over, each showing the window exactly once.
        EXPECT_EQ(shown.load(), LAUNCHES - 1) << "round " << round;
    }
}

TEST(SingleInstance, AnAppThatHoldsTheLockAndNeverAnswersIsNamedInTime) {
    test::TempDir root;
    const auto dir = root / "runtime";
    // The claim is a temporary and ends with this statement, so the lock is free again while the
    // folder and the lock file stay.
    ASSERT_TRUE(single_instance::claim(dir, [] {}, 1s));  // makes the folder
    const int held = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock belongs to the open file, not to the process, so this second opening shuts out claim
    // just as another program would. LOCK_NB makes the test fail at once, instead of hanging, if
    // the lock is still held.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto started = std::chrono::steady_clock::now();
    // The lock is held but nothing listens, so the launch can neither become the app nor hand
    // over, and has to say so once its time is up.
    auto launch = single_instance::claim(dir, [] {}, 300ms);
    ASSERT_TRUE(launch) << launch.error();
    EXPECT_EQ(launch->kind, Claim::Kind::unanswered);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ::close(held);
}

// Counts the time of every thread in the process, so a listener spinning in the background shows
// up while the test thread sleeps.
std::chrono::nanoseconds process_cpu_time() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(SingleInstance, AnAppOutOfDescriptorsWaitsForThemAndThenHearsTheLaunch) {
    test::TempDir root;
    const auto dir = root / "runtime";
    std::atomic<int> shown{0};
    auto first = single_instance::claim(dir, [&] { ++shown; }, 2s);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->kind, Claim::Kind::instance);
    // Opened before the limit drops, and used directly in place of a claim, which would need
    // descriptors of its own.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "instance.socket").string();
    // The added byte copies the closing zero. The first claim already listens at this path, so it
    // fits into sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // No descriptor can be opened: the launch's call stays queued, unaccepted.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup answers with the lowest free number, and the limit is one above the highest number
    // allowed. If 0 to 9 are open, dup gives 10, and a limit of 10 refuses every new descriptor
    // while the open ones go on working.
    const int lowest_free = ::dup(peer);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // For a listening Unix socket the kernel completes the connection in the queue, so this
    // succeeds before the app accepts it. It is accept that needs a new descriptor and fails.
    const int connected = ::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const auto cpu_before = process_cpu_time();
    std::this_thread::sleep_for(500ms);
    const auto busy = process_cpu_time() - cpu_before;
    // Restored before the results are checked, so a failed assertion cannot leave the following
    // tests without descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(connected, 0) << std::strerror(errno);
    // A thread that retried without a pause would use close to the whole 500 ms; one that waits
    // uses next to nothing.
    EXPECT_LT(busy, 100ms) << "the listener spun while it could not take the call";

    // With descriptors again, the queued launch is heard.
    ASSERT_EQ(::send(peer, "show\n", 5, MSG_NOSIGNAL), 5);
    pollfd answer{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&answer, 1, 5000), 1) << "no answer";
    // Filled with zeros and read one byte short, so the answer always ends in a zero for the
    // string comparison.
    char said[16] = {};
    EXPECT_EQ(::recv(peer, said, sizeof said - 1, 0), 6);
    EXPECT_STREQ(said, "shown\n");
    EXPECT_EQ(shown.load(), 1);
    ::close(peer);
}

// A folder that is already there and belongs to the user is narrowed to the owner alone, not
// refused.
TEST(SingleInstance, AFolderOpenToOthersIsClosed) {
    test::TempDir root;
    const auto dir = root / "runtime";
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::others_all);
    auto claimed = single_instance::claim(dir, [] {}, 1s);
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

namespace fs = std::filesystem;
constexpr uid_t NOBODY = 65534;

TEST(GuardPlaces, TheRuntimeFolderOnlyWhereItIsTheUsersOwnAndPrivate) {
    struct Case {
        const char* name;
        // Makes the runtime folder at `dir`; answers the value of $XDG_RUNTIME_DIR.
        std::function<std::string(const fs::path& dir)> make;
        bool used;
        // Looked for as a part of the message, so the wording around it may change. Empty where
        // the folder is used.
        const char* reason;  // part of why it is passed over
        // Only root can give a folder to another user. Run by anyone else, the chown fails, the
        // folder stays the user's own and the case would expect the wrong answer, so it is
        // skipped.
        bool needs_root = false;
    };
    // Reading by others is allowed, writing is not, neither for the group nor for all, and the
    // sticky bit does not excuse it. The link points at a private folder and is still refused, so
    // the path itself is looked at and not only where it leads.
    const std::vector<Case> cases = {
        {"private", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::owner_all); return dir.string(); }, true, ""},
        {"readable by others", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec); return dir.string(); }, true, ""},
        {"another user's", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::owner_all); (void)!::chown(dir.c_str(), NOBODY, NOBODY); return dir.string(); }, false, "another user's", true},
        {"open to all", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::all); return dir.string(); }, false, "open to others' writes"},
        {"open to the group", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::owner_all | fs::perms::group_all); return dir.string(); }, false, "open to others' writes"},
        {"shared with the sticky bit", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit); return dir.string(); }, false, "open to others' writes"},
        {"a link to a private folder", [](const fs::path& dir) { fs::create_directory(dir.string() + ".real"); fs::permissions(dir.string() + ".real", fs::perms::owner_all); fs::create_directory_symlink(dir.string() + ".real", dir); return dir.string(); }, false, "is a link"},
        {"a file", [](const fs::path& dir) { test::write_file(dir, ""); return dir.string(); }, false, "is not a folder"},
        {"missing", [](const fs::path& dir) { return dir.string(); }, false, "No such file"},
        {"a relative path", [](const fs::path&) { return std::string("run/user"); }, false, "not an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;
        test::TempDir root;
        const std::string runtime = c.make(root / "runtime");
        const fs::path own = root / "cache" / "instance-here";
        auto places = single_instance::guard_places(runtime.c_str(), own, "app.kavo.desktop");
        if (c.used) {
            // The order matters: the runtime folder comes first and the user's own folder last.
            // The app id is added under the runtime folder only; the own folder is taken as given.
            EXPECT_EQ(places.folders, (std::vector<fs::path>{fs::path(runtime) / "app.kavo.desktop", own}));
            EXPECT_FALSE(places.runtime_passed_over);
        } else {
            EXPECT_EQ(places.folders, std::vector<fs::path>{own});
            ASSERT_TRUE(places.runtime_passed_over);
            EXPECT_NE(places.runtime_passed_over->find(c.reason), std::string::npos) << *places.runtime_passed_over;
        }
    }
    // An unset variable, which is null here, is an ordinary case: there was no folder to pass
    // over, so no reason is given.
    auto unset = single_instance::guard_places(nullptr, fs::path("/c/own"), "app.kavo.desktop");
    EXPECT_EQ(unset.folders, std::vector<fs::path>{"/c/own"});
    EXPECT_FALSE(unset.runtime_passed_over);
}

// A launch whose environment names no runtime folder (a terminal from su or
// ssh) finds the app that took the guard in the runtime folder too.
TEST(ClaimEach, ALaunchThatNamesOnlyItsOwnFolderFindsTheApp) {
    test::TempDir root;
    const fs::path runtime = root / "runtime" / "app", own = root / "cache" / "instance-here";
    std::atomic<int> shown{0};
    // The app takes every folder in the list, not just the first that works. That is why a launch
    // that knows only one of them still meets it.
    auto first = single_instance::claim_each({runtime, own}, [&] { ++shown; }, 2s);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->claim.kind, Claim::Kind::instance);
    EXPECT_TRUE(first->passed_over.empty());
    for (const auto& folders : {std::vector<fs::path>{own}, std::vector<fs::path>{runtime, own}, std::vector<fs::path>{runtime}}) {
        auto next = single_instance::claim_each(folders, [] { ADD_FAILURE() << "a launch that handed over shows nothing"; }, 2s);
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(next->claim.kind, Claim::Kind::handed_over);
    }
    // One for each of the three launches, so the launch that names both folders asks the app only
    // once.
    EXPECT_EQ(shown.load(), 3);
}

// What lies in the runtime folder may keep the guard from it: the launches
// then keep one app through the other folder.
TEST(ClaimEach, AFolderTheGuardCannotUseIsPassedOver) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& root)> spoil;
        bool needs_root = false;
    };
    // Each case but the last puts something in the way before the first claim. The last needs
    // nothing, since the length of its path is the obstacle.
    const std::vector<Case> cases = {
        {"the folder is another user's", [](const fs::path& dir, const fs::path&) { fs::create_directories(dir); (void)!::chown(dir.c_str(), NOBODY, NOBODY); }, true},
        {"the folder is a link", [](const fs::path& dir, const fs::path& root) { fs::create_directories(root / "elsewhere"); fs::create_directories(dir.parent_path()); fs::create_directory_symlink(root / "elsewhere", dir); }},
        {"the lock is a link", [](const fs::path& dir, const fs::path& root) { fs::create_directories(dir); test::write_file(root / "other.lock", ""); fs::create_symlink(root / "other.lock", dir / "instance.lock"); }},
        {"a folder stands at the socket's path", [](const fs::path& dir, const fs::path&) { fs::create_directories(dir / "instance.socket"); }},
        {"the path is too long for a socket", [](const fs::path&, const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;
        test::TempDir root;
        // The case is picked out by the words in its name, so renaming it would give it the short
        // path and no obstacle. Two names of 60 characters are fine as folders, but together they
        // exceed the 108 bytes Linux allows for a socket path.
        const fs::path bad = std::string(c.name).find("too long") != std::string::npos
                                 ? root / std::string(60, 'r') / std::string(60, 'u') / "app"
                                 : root / "runtime" / "app";
        c.spoil(bad, root.path());
        const fs::path own = root / "cache" / "instance-here";
        std::atomic<int> shown{0};
        auto first = single_instance::claim_each({bad, own}, [&] { ++shown; }, 2s);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first->claim.kind, Claim::Kind::instance);
        // Exactly one folder is passed over, the spoiled one; the guard still holds through the
        // other.
        EXPECT_EQ(first->passed_over.size(), 1u);
        // The second launch meets the same obstacle and must also go on to the user's own folder,
        // where it finds the app instead of starting another.
        auto second = single_instance::claim_each({bad, own}, [] {}, 2s);
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->claim.kind, Claim::Kind::handed_over);
        EXPECT_EQ(shown.load(), 1);
    }
}

TEST(ClaimEach, WithNoFolderItCanUseEveryReasonIsTold) {
    test::TempDir root;
    test::write_file(root / "file", "");
    // The first path runs through a plain file, so no folder can be made there. The second is a
    // valid folder name, but with the socket's name added it is too long for a socket address.
    auto claimed = single_instance::claim_each({root / "file" / "a", root / std::string(120, 'x')}, [] {}, 1s);
    ASSERT_FALSE(claimed);
    // Both reasons must be in the one message, so a failure in the last folder does not hide that
    // of the first.
    EXPECT_NE(claimed.error().find(root.path().string() + "/file"), std::string::npos) << claimed.error();
    EXPECT_NE(claimed.error().find("too long"), std::string::npos) << claimed.error();
}

}  // namespace
}  // namespace kavo::shell
