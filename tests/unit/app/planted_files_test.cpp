// Something other than the program's own regular file at the name of one of
// its files (a FIFO, a link to /dev/zero or to any other file, a folder, a
// huge file): the app neither blocks nor reads without end nor follows the
// link; it logs the find and carries on as with a damaged file. Only
// settings.json is read through a link to a regular file the user owns.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "account/sign_in_token.h"
#include "background/window_state.h"
#include "conversations/store.h"
#include "log/rotating_file_sink.h"
#include "shell/paths.h"
#include "state/settings_reader.h"
#include "support/app_state_fixture.h"
#include "support/locale_env.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/support_requests.h"
#include "usage/usage_ledger.h"

namespace kavo::app {
namespace {

namespace fs = std::filesystem;
using test::Planted;
using test::TempDir;

// One of the program's files: where it lies, a content the program would
// accept, its size cap, and what a read gives (true: the planted content was
// not taken, and the read fell back as for a damaged file).
struct OwnFile {
    const char* name;
    fs::path (*where)(const TempDir& root);
    std::string content;
    std::uint64_t cap;
    std::function<bool(const TempDir& root)> falls_back;
    const char* logged;
    // A link to a regular file of the user's own is read through.
    bool reads_through_own_link = false;
};

std::vector<OwnFile> own_files() {
    return {
        {"settings.json", [](const TempDir& r) { return r / "config" / "settings.json"; },
         R"({"nativeLanguage": "ja"})", state::SETTINGS_FILE_MAX_BYTES,
         [](const TempDir& r) { return state::read_settings(r / "config").native_language != "ja"; },
         "reading settings.json: ", true},
        {"usage.json", [](const TempDir& r) { return r / "data" / "usage.json"; },
         R"({"days":{"2026-01-01":{"requests":3,"sent":4,"received":5}}})", usage::LEDGER_FILE_MAX_BYTES,
         [](const TempDir& r) { return usage::load_ledger(r / "data").days.empty(); }, "reading usage.json: "},
        {".window-state.json", [](const TempDir& r) { return r / "config" / ".window-state.json"; },
         R"({"main":{"width":500,"height":400,"x":10,"y":20}})", background::WINDOW_STATE_FILE_MAX_BYTES,
         [](const TempDir& r) { return !background::read_window_state(r / "config"); }, "reading .window-state.json: "},
        {"sign-in-token", [](const TempDir& r) { return r / "data" / "sign-in-token"; }, "planted-token",
         account::SIGN_IN_TOKEN_FILE_MAX_BYTES,
         [](const TempDir& r) {
             auto state = test::make_app_state(r);
             return !account::load_token(*state);
         },
         "reading the sign-in token: "},
        {"a saved conversation", [](const TempDir& r) { return r / "data" / "conversations" / "planted.json"; },
         R"({"id":"planted","title":"t","updated":"2026-01-01T00:00:00.000Z","messages":[]})",
         conversations::CONVERSATION_FILE_MAX_BYTES,
         [](const TempDir& r) {
             auto loaded = conversations::load_conversation(r / "data", "planted");
             return conversations::list_conversation_summaries(r / "data").empty() && !loaded &&
                    !loaded.error().not_found;
         },
         "listing conversations: planted.json: "},
    };
}

TEST(PlantedFiles, AreNeitherWaitedOnNorFollowedButSetAsideAsDamaged) {
    test::LocaleEnv env{std::map<std::string, std::string>{{"LANGUAGE", "ko_KR"}}};
    for (const auto& file : own_files()) {
        for (Planted kind : test::EVERY_PLANTED) {
            // A conversation file of 128 MiB is left out: the cap is far above any real one.
            if (kind == Planted::oversized_file && file.cap > 8 * 1024 * 1024) continue;
            SCOPED_TRACE(std::string(file.name) + " as " + test::name_of(kind));
            TempDir root;
            test::plant(kind, file.where(root), file.content, file.cap);
            const auto before = test::log_text().size();
            auto fell_back = test::within_seconds(5, [&] { return file.falls_back(root); });
            ASSERT_TRUE(fell_back) << "the read did not end";
            if (kind == Planted::link_to_regular_file && file.reads_through_own_link) {
                EXPECT_FALSE(*fell_back) << "the linked file was not read";
                EXPECT_EQ(test::log_text().find(file.logged, before), std::string::npos);
                continue;
            }
            EXPECT_TRUE(*fell_back) << "the planted content was taken";
            EXPECT_NE(test::log_text().find(file.logged, before), std::string::npos) << "nothing logged";
        }
    }
}

TEST(PlantedFiles, TheSameContentInARegularFileIsTaken) {
    test::LocaleEnv env{std::map<std::string, std::string>{{"LANGUAGE", "ko_KR"}}};
    for (const auto& file : own_files()) {
        SCOPED_TRACE(file.name);
        TempDir root;
        test::write_file(file.where(root), file.content);
        EXPECT_FALSE(file.falls_back(root));
    }
}

TEST(PlantedFiles, TheLogIsNeverWrittenThroughALink) {
    for (Planted kind : {Planted::link_to_regular_file, Planted::link_to_dev_zero, Planted::dangling_link, Planted::fifo}) {
        SCOPED_TRACE(test::name_of(kind));
        TempDir dir;
        const fs::path path = dir / "kavo.log";
        test::plant(kind, path, "the user's own file\n", 0);
        auto written = test::within_seconds(5, [&] {
            log::RotatingFileSink sink(dir.path(), "kavo", 5'000'000, 5);
            sink.write("a log line\n");
            sink.flush();
            return sink.replaced_planted();
        });
        ASSERT_TRUE(written) << "opening the log did not end";
        EXPECT_TRUE(*written);
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(test::read_file(path), "a log line\n");
        if (kind == Planted::link_to_regular_file)
            EXPECT_EQ(test::read_file(dir / "linked-kavo.log.target"), "the user's own file\n");
    }
}

TEST(PlantedFiles, AFolderAtTheLogsNameKeepsNoLogAndStopsNothing) {
    TempDir dir;
    fs::create_directories(dir / "kavo.log");
    log::RotatingFileSink sink(dir.path(), "kavo", 5'000'000, 5);
    sink.write("a log line\n");
    sink.flush();
    EXPECT_TRUE(fs::is_directory(dir / "kavo.log"));
}

TEST(PlantedFiles, ALinkedLogIsNeverSentToCustomerService) {
    auto logs = shell::paths::log_dir();
    ASSERT_TRUE(logs);
    fs::remove_all(*logs);
    test::plant(Planted::link_to_regular_file, *logs / "kavo.log", "someone else's file\n", 0);
    EXPECT_FALSE(support::read_log_tail());
    fs::remove_all(*logs);
    test::write_file(*logs / "kavo.log", "a log line\n");
    EXPECT_EQ(support::read_log_tail(), "a log line\n");
    fs::remove_all(*logs);
}

TEST(PlantedFiles, ALogThatWasNeverMovedAsideStillSendsItsEnd) {
    auto logs = shell::paths::log_dir();
    ASSERT_TRUE(logs);
    fs::remove_all(*logs);
    // 20 MiB of lines of "한" (three bytes each) and a last line: wherever
    // the cut falls, the tail begins at a line.
    std::string line = std::string("a line ") + std::string(30, 'x');
    for (int i = 0; i < 20; ++i) line += "\xed\x95\x9c";
    line += '\n';
    std::string text;
    while (text.size() < 20u * 1024 * 1024) text += line;
    text += "the last line\n";
    test::write_file(*logs / "kavo.log", text);
    auto tail = support::read_log_tail();
    ASSERT_TRUE(tail);
    EXPECT_LE(tail->size(), support::LOG_TAIL_BYTES);
    EXPECT_GT(tail->size(), support::LOG_TAIL_BYTES - line.size());
    EXPECT_TRUE(tail->starts_with("a line "));
    EXPECT_TRUE(tail->ends_with("\xed\x95\x9c\nthe last line\n"));
    fs::remove_all(*logs);
}

}  // namespace
}  // namespace kavo::app
