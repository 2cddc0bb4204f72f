/*
 * Checks update_settings from end to end: it sanitises the incoming record, saves it, stores it in
 * the shared state, and applies what changed to the shortcuts, tray, window, session follower and
 * autostart entry. A failed save leaves the stored record as it was and reaches nothing on the
 * desktop. FakeDesktop keeps its calls in lists, so an empty list means that no such call was
 * made. The other tests look at the disk: unreadable files kept aside, links, leftover temporary
 * files and concurrent saves.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "log/log.h"
#include "state/app_state.h"
#include "state/autostart.h"
#include "state/settings_reader.h"
#include "state/settings_update.h"
#include "support/app_state_fixture.h"
#include "support/fake_desktop.h"
#include "support/locale_env.h"
#include "support/log_capture.h"

namespace kavo::state {
namespace {

using test::FakeDesktop;
using test::TempDir;

class UpdateSettings : public ::testing::Test {
protected:
    // The order of the members matters: env comes first so that the state is built under the
    // Korean locale, and root comes before state and file, which are made from it.
    test::LocaleEnv env{std::map<std::string, std::string>{{"LANGUAGE", "ko_KR"}}};
    TempDir root;
    std::shared_ptr<AppState> state = test::make_app_state(root);
    FakeDesktop desktop;
    std::filesystem::path file = root / "config" / "settings.json";

    Settings stored() { return settings_snapshot(*state); }
};

TEST_F(UpdateSettings, SanitisesSavesAndStores) {
    Settings incoming = stored();
    incoming.provider = "custom";
    incoming.sidebar_width = 100;
    incoming.shows_originals = true;
    Settings answer = update_settings(desktop, *state, incoming).value();

    EXPECT_EQ(answer.provider, "hosted");
    EXPECT_FALSE(answer.sidebar_width);
    EXPECT_TRUE(answer.shows_originals);
    EXPECT_EQ(stored(), answer);
    EXPECT_EQ(test::read_file(file), settings_file_text(answer));
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "settings.json.tmp"));
    EXPECT_EQ(read_settings(root / "config"), answer);
}

TEST_F(UpdateSettings, AnUnchangedRecordWritesTheFileAndAppliesNothing) {
    // The first update creates the file; once it is removed, a second update with the same record
    // must bring it back. So the write does not wait for a change, while the desktop calls checked
    // below do.
    ASSERT_TRUE(update_settings(desktop, *state, stored()));
    std::filesystem::remove(file);
    ASSERT_TRUE(update_settings(desktop, *state, stored()));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(desktop.registrations.empty());
    EXPECT_TRUE(desktop.tray_languages.empty());
    EXPECT_TRUE(desktop.always_on_top.empty());
    EXPECT_FALSE(autostart_entry_path() && std::filesystem::exists(*autostart_entry_path()));
}

TEST_F(UpdateSettings, ReRegistersShortcutsOnlyWhenOneChanges) {
    Settings s = stored();
    s.shortcuts.toggle_window = "";
    ASSERT_TRUE(update_settings(desktop, *state, s));
    ASSERT_EQ(desktop.registrations.size(), 1u);
    // Both shortcuts are handed over together, including the unchanged one, and the empty text is
    // passed on as it is.
    EXPECT_EQ(desktop.registrations[0], std::make_pair(std::string(""), std::string("Control+Alt+N")));
    s.has_completed_setup = true;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_EQ(desktop.registrations.size(), 1u);
}

TEST_F(UpdateSettings, RebuildsTheTrayOnlyWhenTheResolvedLanguageChanges) {
    Settings s = stored();
    s.interface_language = "ko";  // what "auto" resolves to on this system
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_TRUE(desktop.tray_languages.empty());
    s.interface_language = "en";
    ASSERT_TRUE(update_settings(desktop, *state, s));
    s.interface_language = "ja";
    ASSERT_TRUE(update_settings(desktop, *state, s));
    s.interface_language = "zh-Hant";  // sanitised to "auto", which resolves to "ko"
    ASSERT_TRUE(update_settings(desktop, *state, s));
    // Four updates leave three entries, because the step from auto to ko resolves to the same
    // language.
    EXPECT_EQ(desktop.tray_languages, (std::vector<std::string>{"en", "ja", "ko"}));
}

TEST_F(UpdateSettings, StaysOnTopReachesOnlyAnExistingWindow) {
    Settings s = stored();
    s.stays_on_top = true;
    // With no window there is nothing to call, but the setting must still be stored.
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_TRUE(desktop.always_on_top.empty());
    EXPECT_TRUE(stored().stays_on_top);
    desktop.window_exists = true;
    s.stays_on_top = false;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_EQ(desktop.always_on_top, std::vector<bool>{false});
}

TEST_F(UpdateSettings, SwitchingFollowingOffEmptiesTheFollowerSlot) {
    Settings s = stored();
    s.follows_sessions = true;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    // The slot only holds and drops what it is given.
    struct Followed : LiveFollower {
        // The flag is shared with the test, which reads it after this object is gone.
        explicit Followed(std::shared_ptr<bool> dropped) : dropped(std::move(dropped)) {}
        ~Followed() override { *dropped = true; }
        std::shared_ptr<bool> dropped;
    };
    auto dropped = std::make_shared<bool>(false);
    *state->follower->lock() = std::make_shared<Followed>(dropped);
    s.has_completed_setup = true;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_FALSE(*dropped);
    // The slot is the only owner of the object, so emptying it runs the destructor and sets the
    // flag.
    s.follows_sessions = false;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_TRUE(*dropped);
    EXPECT_EQ(*state->follower->lock(), nullptr);
}

TEST_F(UpdateSettings, OpensAtLoginWritesAndRemovesTheAutostartEntry) {
    auto entry = autostart_entry_path();
    ASSERT_TRUE(entry);
    Settings s = stored();
    s.opens_at_login = true;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    ASSERT_TRUE(std::filesystem::exists(*entry));
    EXPECT_NE(test::read_file(*entry).find(" --hidden\n"), std::string::npos);
    s.opens_at_login = false;
    ASSERT_TRUE(update_settings(desktop, *state, s));
    EXPECT_FALSE(std::filesystem::exists(*entry));
}

// What a user's settings file looks like when the app cannot read it (the
// whole record falls back to the defaults): the file is kept aside, whole,
// before the first save replaces it, and the save goes on.
TEST_F(UpdateSettings, AFileThatCouldNotBeReadIsKeptAsideBeforeASave) {
    const std::string set_by_user = R"("nativeLanguage": "ja", "followsSessions": true, "hasCompletedSetup": true)";
    // Each text stops the read in its own way: a width given as a string, a fraction, a number too
    // large for a double, a byte order mark, a repeated key, extra closing braces, and a file one
    // byte over the size limit. In the first six the user's own values are valid, so losing them
    // shows that the whole record fell back.
    const std::string damaged[] = {
        "{" + set_by_user + R"(, "sidebarWidth": "wide"})",
        "{" + set_by_user + R"(, "sidebarWidth": 300.5})",
        "{" + set_by_user + R"(, "sidebarWidth": 1e400})",
        "\xEF\xBB\xBF{" + set_by_user + "}",
        "{" + set_by_user + R"(, "nativeLanguage": "ko"})",
        "{" + set_by_user + "}}}}",
        std::string(SETTINGS_FILE_MAX_BYTES + 1, ' '),
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content.substr(0, 80));
        std::filesystem::remove_all(root / "config");
        test::write_file(file, content);
        // The log grows from case to case; its length here lets the checks below look at the lines
        // of this pass alone.
        const auto logged = test::log_text().size();
        Settings s = read_settings(root / "config");
        EXPECT_FALSE(s.follows_sessions);  // the defaults, as before
        s.shows_sidebar = true;
        ASSERT_TRUE(update_settings(desktop, *state, s));

        EXPECT_EQ(test::read_file(file), settings_file_text(s));
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(root / "config"))
            if (entry.path() != file) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(aside[0].filename().string().starts_with("settings.json.unreadable-")) << aside[0];
        EXPECT_EQ(test::read_file(aside[0]), content);
        const std::string text = test::log_text().substr(logged);
        EXPECT_NE(text.find("[warning] [kavo_lib::state] settings.json could not be read ("), std::string::npos) << text;
        EXPECT_NE(text.find("kept aside as " + aside[0].filename().string()), std::string::npos) << text;

        // Once the app's own file is there, later saves keep nothing aside.
        ASSERT_TRUE(update_settings(desktop, *state, s));
        // Two entries are the settings file and the copy from the first save; a third would be
        // another copy or a leftover temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "config"), {}), 2);
    }
}

TEST_F(UpdateSettings, AFileThatWasReadIsReplacedWithoutKeepingItAside) {
    // None of these leaves anything to keep. The forced aiLanguage replaces fr, but the file still
    // counts as read; an empty array gives the defaults; the empty string stands for no file at
    // all.
    for (const std::string content : {R"({"nativeLanguage": "ja", "aiLanguage": "fr"})", "[]", ""}) {
        SCOPED_TRACE(content);
        std::filesystem::remove_all(root / "config");
        if (!content.empty()) test::write_file(file, content);
        ASSERT_TRUE(update_settings(desktop, *state, read_settings(root / "config")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "config"), {}), 1);
    }
}

// Dotfile managers keep the file elsewhere and link it here.
TEST_F(UpdateSettings, ASaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const std::filesystem::path dotfiles = root / "dotfiles" / "kavo";
    test::write_file(dotfiles / "settings.json", R"({"nativeLanguage": "ja"})");
    std::filesystem::create_directories(root / "config");
    // A relative target is resolved from the link's own folder, so this leads from root/config to
    // root/dotfiles/kavo.
    std::filesystem::create_symlink("../dotfiles/kavo/settings.json", file);

    Settings s = read_settings(root / "config");
    EXPECT_EQ(s.native_language, "ja");
    s.stays_on_top = true;
    ASSERT_TRUE(update_settings(desktop, *state, s));

    ASSERT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(std::filesystem::read_symlink(file), "../dotfiles/kavo/settings.json");
    EXPECT_EQ(test::read_file(dotfiles / "settings.json"), settings_file_text(s));
    // One entry in each folder shows that neither the target's side nor the link's side has a
    // temporary file or a copy left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "config"), {}), 1);
    EXPECT_EQ(read_settings(root / "config"), s);

    // A linked file that cannot be read is kept aside beside it; the link stays.
    test::write_file(dotfiles / "settings.json", R"({"nativeLanguage": "ja",)");
    ASSERT_TRUE(update_settings(desktop, *state, s));
    ASSERT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(test::read_file(dotfiles / "settings.json"), settings_file_text(s));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dotfiles)) names.push_back(entry.path().filename());
    // Directory order is unspecified. The name settings.json is a prefix of the other one, so it
    // sorts first and names[1] is the kept copy.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[1].starts_with("settings.json.unreadable-")) << names[1];
    EXPECT_EQ(test::read_file(dotfiles / names[1]), R"({"nativeLanguage": "ja",)");
}

// A write that fails the way a full disk does: the file system refuses to
// grow the temporary file past a few bytes (as root, a read-only folder
// would not stop the write).
class FileSizeLimit {
public:
    // Lowers the soft limit alone, so the destructor can raise it again without special rights.
    // The limit holds for the whole process, so other files written meanwhile are bound by it too.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Growing a file past the limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write returns an error instead.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Comes after the limit is lifted, so that no write meets the low limit with the old
        // handler in place.
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(UpdateSettings, AFailedSaveChangesNothingAndSaysWhy) {
    struct Way {
        const char* name;
        std::function<void()> break_it;
        // When true, FileSizeLimit makes the write fail and break_it is not called.
        bool full_disk;
    };
    const Way ways[] = {
        // The configuration folder's place is taken by a file.
        {"no folder",
         [&] {
             std::filesystem::remove_all(root / "config");
             test::write_file(root / "config", "not a folder");
         },
         false},
        {"a folder at the file's name", [&] { std::filesystem::create_directories(file / "inside"); }, false},
        {"a full disk", [] {}, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::filesystem::remove_all(root.path());
        std::filesystem::create_directories(root.path());
        state = test::make_app_state(root);
        Settings old_record = stored();
        old_record.has_completed_setup = true;
        // A good save comes first, so that the file and the stored record agree before anything is
        // broken.
        ASSERT_TRUE(update_settings(desktop, *state, old_record));
        old_record = stored();
        const std::string old_file = std::filesystem::is_regular_file(file) ? test::read_file(file) : "";
        // The name has to be free for the case that makes a folder there; the full-disk case gets
        // its file back from old_file.
        std::filesystem::remove(file);
        if (!way.full_disk) way.break_it();
        else test::write_file(file, old_file);
        const std::string before = std::filesystem::is_regular_file(file) ? test::read_file(file) : "";
        const auto logged = test::log_text().size();

        Settings s = old_record;
        s.stays_on_top = true;
        s.follows_sessions = true;
        s.shortcuts.show_selection = "Alt+KeyQ";
        s.interface_language = "ja";
        // Has seen none of the calls from the good save. With a window present, the always-on-top
        // change would show up here too if it were applied.
        FakeDesktop fresh;
        fresh.window_exists = true;
        Expected<Settings, std::string> answer = std::string();
        {
            // The optional limits one case alone, and the block lifts the limit before the checks
            // run. The settings text is longer than 64 bytes, so the write cannot finish.
            std::optional<FileSizeLimit> full;
            if (way.full_disk) full.emplace(64);
            answer = update_settings(fresh, *state, s);
        }
        ASSERT_FALSE(answer);
        EXPECT_FALSE(answer.error().empty());
        // The app goes on with what the file holds; nothing reached the desktop.
        EXPECT_EQ(stored(), old_record);
        EXPECT_TRUE(fresh.registrations.empty());
        EXPECT_TRUE(fresh.tray_languages.empty());
        EXPECT_TRUE(fresh.always_on_top.empty());
        // Nothing on disk is damaged, and no temporary file is left.
        if (std::filesystem::is_regular_file(file)) EXPECT_EQ(test::read_file(file), before);
        EXPECT_FALSE(std::filesystem::exists(root / "config" / "settings.json.tmp"));
        // On a full disk the old file survives and still gives old_record. In the other two cases
        // there is no file to read, so the answer must equal that for a folder that does not
        // exist.
        EXPECT_EQ(read_settings(root / "config"), way.full_disk ? old_record : read_settings(root / "nowhere"));
        if (!way.full_disk) {
            // (With the full disk the log file cannot grow either.)
            auto text = test::log_text().substr(logged);
            EXPECT_NE(text.find("[warning] [kavo_lib::state] could not save settings: " + answer.error()),
                      std::string::npos)
                << text;
        }
    }
}

TEST_F(UpdateSettings, ConcurrentUpdatesLeaveTheFileAndTheRecordAlike) {
    std::vector<std::thread> threads;
    // The widths run from 208 to 215, inside the allowed range, so sanitising keeps them and each
    // thread saves a different record.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this, i] {
            for (int round = 0; round < 20; ++round) {
                Settings s = stored();
                s.sidebar_width = 208 + i;
                ASSERT_TRUE(update_settings(desktop, *state, s));
            }
        });
    }
    for (auto& t : threads) t.join();
    // Which thread comes last is open; the file and the record just have to agree. If saving and
    // storing could interleave between threads, the file might end with 209 and the record with
    // 210.
    EXPECT_EQ(read_settings(root / "config"), stored());
}

}  // namespace
}  // namespace kavo::state
