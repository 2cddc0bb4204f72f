#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "sessions/follower.h"
#include "logging/log.h"
#include "state/app_state.h"
#include "state/autostart.h"
#include "state/settings_update.h"
#include "support/app_state_fixture.h"
#include "support/fake_desktop.h"
#include "support/locale_env.h"

namespace kavo {
namespace {

using test::FakeDesktop;
using test::TempDir;

class UpdateSettings : public ::testing::Test {
protected:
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
    Settings answer = update_settings(desktop, *state, incoming);

    EXPECT_EQ(answer.provider, "hosted");
    EXPECT_FALSE(answer.sidebar_width);
    EXPECT_TRUE(answer.shows_originals);
    EXPECT_EQ(stored(), answer);
    EXPECT_EQ(test::read_file(file), settings_file_text(answer));
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "settings.json.tmp"));
    EXPECT_EQ(read_settings(root / "config"), answer);
}

TEST_F(UpdateSettings, AnUnchangedRecordWritesTheFileAndAppliesNothing) {
    update_settings(desktop, *state, stored());
    std::filesystem::remove(file);
    update_settings(desktop, *state, stored());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(desktop.registrations.empty());
    EXPECT_TRUE(desktop.tray_languages.empty());
    EXPECT_TRUE(desktop.always_on_top.empty());
    EXPECT_FALSE(autostart_entry_path() && std::filesystem::exists(*autostart_entry_path()));
}

TEST_F(UpdateSettings, ReRegistersShortcutsOnlyWhenOneChanges) {
    Settings s = stored();
    s.shortcuts.toggle_window = "";
    update_settings(desktop, *state, s);
    ASSERT_EQ(desktop.registrations.size(), 1u);
    EXPECT_EQ(desktop.registrations[0], std::make_pair(std::string(""), std::string("Control+Alt+N")));
    s.has_completed_setup = true;
    update_settings(desktop, *state, s);
    EXPECT_EQ(desktop.registrations.size(), 1u);
}

TEST_F(UpdateSettings, RebuildsTheTrayOnlyWhenTheResolvedLanguageChanges) {
    Settings s = stored();
    s.interface_language = "ko";  // what "auto" resolves to on this system
    update_settings(desktop, *state, s);
    EXPECT_TRUE(desktop.tray_languages.empty());
    s.interface_language = "en";
    update_settings(desktop, *state, s);
    s.interface_language = "ja";
    update_settings(desktop, *state, s);
    s.interface_language = "zh-Hant";  // sanitised to "auto", which resolves to "ko"
    update_settings(desktop, *state, s);
    EXPECT_EQ(desktop.tray_languages, (std::vector<std::string>{"en", "ja", "ko"}));
}

TEST_F(UpdateSettings, StaysOnTopReachesOnlyAnExistingWindow) {
    Settings s = stored();
    s.stays_on_top = true;
    update_settings(desktop, *state, s);
    EXPECT_TRUE(desktop.always_on_top.empty());
    EXPECT_TRUE(stored().stays_on_top);
    desktop.window_exists = true;
    s.stays_on_top = false;
    update_settings(desktop, *state, s);
    EXPECT_EQ(desktop.always_on_top, std::vector<bool>{false});
}

TEST_F(UpdateSettings, SwitchingFollowingOffEmptiesTheFollowerSlot) {
    Settings s = stored();
    s.follows_sessions = true;
    update_settings(desktop, *state, s);
    // An empty Follower: the slot only holds and drops it.
    auto dropped = std::make_shared<bool>(false);
    *state->follower->lock() =
        std::shared_ptr<sessions::Follower>(new sessions::Follower(), [dropped](sessions::Follower* f) {
            *dropped = true;
            delete f;
        });
    s.has_completed_setup = true;
    update_settings(desktop, *state, s);
    EXPECT_FALSE(*dropped);
    s.follows_sessions = false;
    update_settings(desktop, *state, s);
    EXPECT_TRUE(*dropped);
    EXPECT_EQ(*state->follower->lock(), nullptr);
}

TEST_F(UpdateSettings, OpensAtLoginWritesAndRemovesTheAutostartEntry) {
    auto entry = autostart_entry_path();
    ASSERT_TRUE(entry);
    Settings s = stored();
    s.opens_at_login = true;
    update_settings(desktop, *state, s);
    ASSERT_TRUE(std::filesystem::exists(*entry));
    EXPECT_NE(test::read_file(*entry).find(" --hidden\n"), std::string::npos);
    s.opens_at_login = false;
    update_settings(desktop, *state, s);
    EXPECT_FALSE(std::filesystem::exists(*entry));
}

TEST_F(UpdateSettings, AFailedSaveStillStoresAndApplies) {
    static TempDir logs;
    log::open_file(logs.path());
    // The configuration folder's place is taken by a file.
    std::filesystem::create_directories(root.path());
    test::write_file(root / "config", "not a folder");
    Settings s = stored();
    s.stays_on_top = true;
    s.shortcuts.show_selection = "Alt+KeyQ";
    Settings answer = update_settings(desktop, *state, s);
    EXPECT_TRUE(answer.stays_on_top);
    EXPECT_EQ(stored(), answer);
    EXPECT_EQ(desktop.registrations.size(), 1u);
    log::flush();
    auto text = test::read_file(logs / "kavo.log");
    EXPECT_NE(text.find("[warning] [kavo_lib::state] could not save settings: "), std::string::npos) << text;
    EXPECT_EQ(text.find("could not save settings"), text.rfind("could not save settings"));
}

TEST_F(UpdateSettings, ConcurrentUpdatesLeaveTheFileAndTheRecordAlike) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this, i] {
            for (int round = 0; round < 20; ++round) {
                Settings s = stored();
                s.sidebar_width = 208 + i;
                update_settings(desktop, *state, s);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(read_settings(root / "config"), stored());
}

}  // namespace
}  // namespace kavo
