// The keeper killed while it writes: every change it had written before the
// kill is read back, and a change after the restart is kept too, whatever
// the kill cut short.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "conversations/conversation_commands.h"
#include "conversations/keeper.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kavo {
namespace {

namespace fs = std::filesystem;
using namespace conversations;
using namespace std::chrono_literals;

constexpr const char* WORKER_DIR = "KAVO_KEEPER_KILL_DIR";

ordered_json conversation(const std::string& updated, ordered_json messages) {
    return {{"id", "c"}, {"title", "Shop"}, {"updated", updated}, {"messages", std::move(messages)}};
}

ordered_json reply(const std::string& id) {
    // Large enough that the log is folded into the file now and then, so
    // that kills land in appends and in folds.
    return {{"id", id}, {"role", "ai"}, {"original", std::string(256 * 1024, 'o')}, {"translation", "t"}, {"date", "d"}};
}

Changes changes_of(const ordered_json& value) {
    Conversation c = decode_conversation_argument(value);
    return Changes{Head{c.id, c.title, c.updated, c.session}, c.messages, {}, std::nullopt};
}

std::set<std::string> loaded_ids(const fs::path& data) {
    Keeper keeper(data);
    auto loaded = keeper.load("c");
    std::set<std::string> out;
    if (!loaded) return {"error: " + loaded.error().text};
    const ordered_json parsed = ordered_json::parse(loaded->joined());
    for (const auto& m : parsed["messages"]) out.insert(m["id"].get<std::string>());
    return out;
}

// Run by the test below in a process of its own: changes written one after
// another, each id noted in "acked" once written.
TEST(KeeperKill, Worker) {
    const char* dir = std::getenv(WORKER_DIR);
    if (!dir) GTEST_SKIP() << "run by KilledWhileWritingLosesNothingWritten";
    const fs::path data = fs::path(dir) / "data";
    const int acked = ::open((fs::path(dir) / "acked").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    Keeper keeper(data);
    const std::string round = std::getenv("KAVO_KEEPER_KILL_ROUND");
    for (int i = 0;; ++i) {
        const std::string id = fmt::format("{}-{}", round, i);
        ASSERT_TRUE(keeper.save_changes(changes_of(conversation(fmt::format("t{}", id), {reply(id)}))));
        keeper.flush();
        const std::string line = id + "\n";
        ASSERT_EQ(::write(acked, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
}

TEST(KeeperKill, KilledWhileWritingLosesNothingWritten) {
    test::TempDir dir;
    const fs::path data = dir / "data";
    {
        Keeper keeper(data);
        ASSERT_TRUE(keeper.save(decode_conversation_argument(conversation("t0", {reply("first")}))));
        keeper.flush();
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> after_ms(20, 300);
    for (int round = 0; round < 12; ++round) {
        const std::string env_dir = fmt::format("{}={}", WORKER_DIR, dir.path().string());
        const std::string env_round = fmt::format("KAVO_KEEPER_KILL_ROUND={}", round);
        const std::string filter = "--gtest_filter=KeeperKill.Worker";
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(const_cast<char*>(env_dir.c_str()));
        env.push_back(const_cast<char*>(env_round.c_str()));
        env.push_back(nullptr);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        // Every change written before the kill is there.
        const std::set<std::string> ids = loaded_ids(data);
        std::string acked_text;
        if (fs::exists(dir / "acked")) acked_text = test::read_file(dir / "acked");
        std::size_t start = 0;
        int checked = 0;
        for (std::size_t end; (end = acked_text.find('\n', start)) != std::string::npos; start = end + 1, ++checked)
            ASSERT_TRUE(ids.count(acked_text.substr(start, end - start))) << "round " << round << ": lost " << acked_text.substr(start, end - start);
        ASSERT_TRUE(ids.count("first"));

        // A change after the restart is kept, whatever the kill cut short.
        const std::string later = fmt::format("later-{}", round);
        {
            Keeper keeper(data);
            ASSERT_TRUE(keeper.save_changes(changes_of(conversation("t-later", {reply(later)}))));
            keeper.flush();
        }
        ASSERT_TRUE(loaded_ids(data).count(later)) << "round " << round;
    }
}

}  // namespace
}  // namespace kavo
