#pragma once
// Temporary records folders for both agents, pointed at through
// CLAUDE_CONFIG_DIR and CODEX_HOME, with an AppState that follows sessions
// and a FakeDesktop whose window exists; and record lines as the agents
// write them, reduced to what the readers look at.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"
#include "sessions/follower.h"
#include "state/app_state.h"
#include "support/app_state_for_tests.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"

namespace kavo::sessions::testing {

namespace fs = std::filesystem;

inline std::string json_text(const std::string& text) { return to_json_text(ordered_json(text)); }

inline std::string claude_prompt(const std::string& uuid, const std::string& text, const std::string& more = "") {
    return R"({"type":"user","message":{"role":"user","content":)" + json_text(text) + R"(},"uuid":")" + uuid +
           R"(","cwd":"/work/shop","timestamp":"2025-10-01T09:00:00.000Z")" + more + "}\n";
}

inline std::string claude_reply(const std::string& uuid, const std::string& text, const std::string& stop = "end_turn") {
    return R"({"type":"assistant","message":{"role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text","text":)" +
           json_text(text) + R"(}],"stop_reason":")" + stop + R"("},"uuid":")" + uuid +
           R"(","timestamp":"2025-10-01T09:00:05.000Z"})" + "\n";
}

// A line no reader acts on, `size` bytes long with its line feed.
inline std::string filler_line(std::size_t size) {
    const std::string head = R"({"type":"progress","data":")", tail = "\"}\n";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

inline std::string codex_meta(const std::string& id, const std::string& source = "cli") {
    return R"({"timestamp":"2025-09-01T10:00:00.000Z","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":"/work/app","originator":"codex_cli_rs","source":")" + source + "\"}}\n";
}

inline std::string codex_prompt(const std::string& text) {
    return R"({"timestamp":"2025-09-01T10:00:01.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":)" +
           json_text(text) + "}]}}\n";
}

inline void append(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

class RecordFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"CLAUDE_CONFIG_DIR", "CODEX_HOME"})
            if (const char* v = std::getenv(name)) saved_[name] = v;
        ::setenv("CLAUDE_CONFIG_DIR", claude_home().c_str(), 1);
        ::setenv("CODEX_HOME", codex_home().c_str(), 1);
        fs::create_directories(projects());
        fs::create_directories(codex_sessions());
        desktop.window_exists = true;
    }
    void TearDown() override {
        state::stop_following(*state->follower);
        for (auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

    fs::path claude_home() const { return dir.path() / "claude"; }
    fs::path codex_home() const { return dir.path() / "codex"; }
    fs::path projects() const { return claude_home() / "projects"; }
    fs::path codex_sessions() const { return codex_home() / "sessions"; }
    fs::path claude_file(const std::string& id, const std::string& project = "-work-shop") const {
        return fs::canonical(projects()) / project / (id + ".jsonl");
    }
    fs::path codex_file(const std::string& id, const std::string& folders = "2025/09/01") const {
        return fs::canonical(codex_sessions()) / folders / ("rollout-2025-09-01T10-00-00-" + id + ".jsonl");
    }

    // The Follower in the slot, built as a session command builds it.
    void follower() { lock_built_follower(desktop, *state); }
    // The same without its watcher, for tests that feed it changes by hand.
    // The watcher stops outside the lock: its thread may be waiting for it.
    void quiet_follower() {
        std::unique_ptr<FileWatcher> watcher;
        {
            FollowerLock built = lock_built_follower(desktop, *state);
            watcher = std::move(built->watcher);
        }
    }
    // The slot's lock, with the Follower built when there was none.
    FollowerLock locked() { return lock_built_follower(desktop, *state); }

    std::vector<test::FakeDesktop::Emitted> emitted() {
        std::lock_guard lock(desktop.mutex);
        return desktop.emitted;
    }

    test::TempDir dir{"kavo-follow"};
    test::FakeDesktop desktop;
    std::shared_ptr<state::AppState> state = test::make_app_state(dir.path() / "app", [] {
        state::Settings settings;
        settings.follows_sessions = true;
        return settings;
    }());

private:
    std::map<std::string, std::string> saved_;
};

}  // namespace kavo::sessions::testing
