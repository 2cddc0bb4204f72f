// Test entry: every test program runs with HOME, the XDG folders and the
// agents' folders inside a fresh temporary folder, never the user's own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    static kavo::test::TempDir home("kavo-home");
    namespace fs = std::filesystem;
    auto set = [](const char* name, const fs::path& path) {
        fs::create_directories(path);
        ::setenv(name, path.c_str(), 1);
    };
    set("HOME", home.path());
    set("XDG_CONFIG_HOME", home.path() / ".config");
    set("XDG_DATA_HOME", home.path() / ".local/share");
    set("XDG_STATE_HOME", home.path() / ".local/state");
    set("XDG_CACHE_HOME", home.path() / ".cache");
    set("CLAUDE_CONFIG_DIR", home.path() / ".claude");
    set("CODEX_HOME", home.path() / ".codex");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
