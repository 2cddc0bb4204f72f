/*
 * Drives the core commands as the page would, by name and JSON arguments through the command
 * table, with a fake desktop and a temporary folder standing in for the real surroundings. Each
 * fixture test dispatches an invocation, waits for its recorded reply, then checks the answer or
 * rejection together with what the command left behind: stored settings, files, emitted events,
 * clipboard, shortcuts or log lines. The commands share one application state, so several tests
 * depend on the order of calls, above all on whether bootstrap has already run. Two tests work
 * without the fixture, one to vary the update address and one to call the level mapping directly.
 */
#include <gtest/gtest.h>

#include "account/sign_in_token.h"
#include "app/core_commands.h"
#include "log/log.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "support/app_state_fixture.h"
#include "support/fake_desktop.h"
#include "support/locale_env.h"
#include "support/log_capture.h"
#include "support/recording_reply.h"
#include "updates/pending.h"

namespace kavo::app {
namespace {

using test::FakeDesktop;
using test::RecordingReply;
using test::TempDir;

// GoogleTest builds a new fixture for each test, so settings, inbox, files and the desktop's
// records start afresh and no test sees what another one left.
class CoreCommands : public ::testing::Test {
protected:
    // The members below are already constructed when this body runs. The state has to be in the
    // registry before the first dispatch, since the commands are handed only the desktop and the
    // registry.
    CoreCommands() {
        register_core_commands(table);
        states.manage(state);
    }

    // Runs one command; answers the recorded reply.
    std::shared_ptr<RecordingReply> call(const std::string& name, ordered_json args = ordered_json::object()) {
        // The slot is shared with the invocation, so a reply given on another thread still has
        // somewhere to land.
        auto slot = std::make_shared<RecordingReply>();
        auto invocation = test::make_invocation(name, std::move(args), slot);
        EXPECT_TRUE(table.dispatch(invocation, &desktop, states)) << name;
        EXPECT_TRUE(slot->wait()) << name;  // an asynchronous body answers from the pool
        // Exactly one answer is required: a body that both resolves and rejects, or replies twice,
        // fails here. These are EXPECT checks because ASSERT needs a function returning void.
        EXPECT_EQ(slot->answers, 1) << name;
        return slot;
    }
    ordered_json answer(const std::string& name, ordered_json args = ordered_json::object()) {
        auto slot = call(name, std::move(args));
        // A rejection is recorded as a failure and turned into JSON null, so the test goes on.
        // Commands that succeed with null give the same value, and only the recorded failure tells
        // the two apart.
        if (!slot->resolved) {
            ADD_FAILURE() << name << " rejected: " << slot->rejected->dump();
            return nullptr;
        }
        // A resolved reply is held as JSON text and parsed here, while a rejection is already a
        // JSON value.
        return ordered_json::parse(*slot->resolved);
    }
    // The counterpart of answer: here resolving is the failure, and the rejection's value is
    // returned for comparison.
    ordered_json rejection(const std::string& name, ordered_json args = ordered_json::object()) {
        auto slot = call(name, std::move(args));
        if (!slot->rejected) {
            ADD_FAILURE() << name << " resolved: " << *slot->resolved;
            return nullptr;
        }
        return *slot->rejected;
    }

    // Declared first because members are initialised in this order: LANG must be set before the
    // state is made, and the tests expect "ja" from it. The folder likewise precedes the state
    // built on it.
    test::LocaleEnv env{std::map<std::string, std::string>{{"LANG", "ja_JP.UTF-8"}}};
    TempDir root;
    std::shared_ptr<state::AppState> state = test::make_app_state(root);
    FakeDesktop desktop;
    StateRegistry states;
    commands::CommandTable table;
};

using test::keys_of;

TEST_F(CoreCommands, BootstrapAnswersItsKeysInOrder) {
    auto view = answer("bootstrap");
    // Comparing with a vector makes the order count as well as the names, so a key added or moved
    // in the answer needs a change here.
    EXPECT_EQ(keys_of(view), (std::vector<std::string>{"interfaceLanguage", "hasApiKey", "serviceReady", "settings",
                                                       "languages", "models", "platform", "version", "devBuild",
                                                       "checksForUpdates", "conversations", "openSettings",
                                                       "incomingText"}));
    EXPECT_EQ(view["interfaceLanguage"], "ja");
    EXPECT_EQ(view["hasApiKey"], false);
    EXPECT_EQ(view["serviceReady"], false);
    EXPECT_EQ(view["settings"]["nativeLanguage"], "ja");
    EXPECT_EQ(keys_of(view["settings"]).size(), 16u);
    ASSERT_EQ(view["languages"].size(), 20u);
    // Compared as text, which also pins the order of the keys and the native name written as plain
    // UTF-8 rather than escapes.
    EXPECT_EQ(to_json_text(view["languages"][1]),
              R"js({"code":"zh-Hans","englishName":"Chinese (Simplified)","nativeName":"简体中文"})js");
    EXPECT_EQ(view["models"], ordered_json::array());
    EXPECT_EQ(view["platform"], "linux");
    EXPECT_EQ(view["version"], "1.2.3-beta.1+7");
    EXPECT_EQ(view["devBuild"], false);
    EXPECT_EQ(view["checksForUpdates"], false);  // no updater registered
    EXPECT_EQ(view["conversations"], ordered_json::array());
    EXPECT_EQ(view["openSettings"], false);
    EXPECT_TRUE(view["incomingText"].is_null());
}

// The page runs its automatic update checks only where the build has an
// https update address.
TEST(BootstrapUpdates, ChecksForUpdatesOnlyWithAnHttpsUpdateAddress) {
    struct Case {
        const char* base_url;
        bool checks;
    } cases[] = {
        {"https://kavo.example", true},
        {"http://127.0.0.1:8787", false},
        {"no url at all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_url);
        test::TempDir root("kavo-bootstrap-updates");
        auto state = test::make_app_state(root);
        updates::UpdaterConfig config;
        config.base_url = c.base_url;
        StateRegistry states;
        states.manage(state);
        // This registration is what sets the case apart from the fixture, where no updater is
        // managed and the same key is false.
        states.manage(std::make_shared<updates::Pending>(config));
        commands::CommandTable table;
        register_core_commands(table);
        FakeDesktop desktop;
        auto slot = std::make_shared<test::RecordingReply>();
        auto invocation = test::make_invocation("bootstrap", ordered_json::object(), slot);
        ASSERT_TRUE(table.dispatch(invocation, &desktop, states));
        // Read without waiting: bootstrap is a synchronous command, so its reply is there once
        // dispatch returns.
        ASSERT_TRUE(slot->resolved);
        EXPECT_EQ(ordered_json::parse(*slot->resolved)["checksForUpdates"], c.checks);
    }
}

TEST_F(CoreCommands, BootstrapTakesTheInboxOnceAndMarksThePageReady) {
    state::deliver_incoming_text(*state, desktop, "waiting text");
    state::deliver_open_settings(*state, desktop);
    // Before the first bootstrap nothing may be emitted, as no page would hear it; both deliveries
    // are kept for the answer instead.
    EXPECT_TRUE(desktop.emitted.empty());

    auto first = answer("bootstrap");
    EXPECT_EQ(first["incomingText"], "waiting text");
    EXPECT_EQ(first["openSettings"], true);
    auto second = answer("bootstrap");
    EXPECT_TRUE(second["incomingText"].is_null());
    EXPECT_EQ(second["openSettings"], false);

    // The page listens now: captures go to it as events.
    state::deliver_incoming_text(*state, desktop, "live");
    state::deliver_open_settings(*state, desktop);
    ASSERT_EQ(desktop.emitted.size(), 2u);
    EXPECT_EQ(desktop.emitted[0].event, "incoming-text");
    EXPECT_EQ(to_json_text(desktop.emitted[0].payload), R"({"text":"live"})");
    EXPECT_EQ(desktop.emitted[1].event, "open-settings");
    EXPECT_TRUE(desktop.emitted[1].payload.is_null());

    // A new page waits for its own bootstrap again.
    state::page_gone(*state);
    // Only the latest text is kept: "second" replaces "first", and the count stays at the two
    // events emitted earlier.
    state::deliver_incoming_text(*state, desktop, "first");
    state::deliver_incoming_text(*state, desktop, "second");
    EXPECT_EQ(desktop.emitted.size(), 2u);
    EXPECT_EQ(answer("bootstrap")["incomingText"], "second");
}

TEST_F(CoreCommands, ServiceReadyFollowsTheSignInToken) {
    ASSERT_TRUE(account::store_token(*state, std::string("token")));
    EXPECT_EQ(answer("bootstrap")["serviceReady"], true);
}

TEST_F(CoreCommands, UpdateSettingsWritesThroughTheTemporaryFileAndAnswersTheView) {
    auto settings = answer("bootstrap")["settings"];
    settings["provider"] = "custom";
    settings["interfaceLanguage"] = "ko";
    // A key the settings don't know must not make the update fail.
    settings["unknownKey"] = {{"anything", 1}};
    auto view = answer("update_settings", {{"settings", settings}});

    EXPECT_EQ(keys_of(view), (std::vector<std::string>{"interfaceLanguage", "hasApiKey", "serviceReady", "settings"}));
    EXPECT_EQ(view["interfaceLanguage"], "ko");
    // The provider sent as "custom" comes back as "hosted", and the file check below shows that
    // the stored value is the corrected one too.
    EXPECT_EQ(view["settings"]["provider"], "hosted");
    auto file = test::read_file(root / "config" / "settings.json");
    // Ties the file to the settings in memory, so neither can change without the other.
    EXPECT_EQ(file, state::settings_file_text(state::settings_snapshot(*state)));
    EXPECT_NE(file.find("\"provider\": \"hosted\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "settings.json.tmp"));
    EXPECT_EQ(desktop.tray_languages, std::vector<std::string>{"ko"});
}

TEST_F(CoreCommands, UpdateSettingsThatCannotBeSavedSaysSo) {
    auto settings = answer("bootstrap")["settings"];
    // The configuration folder's place is taken by a file.
    test::write_file(root / "config", "not a folder");
    settings["interfaceLanguage"] = "ko";
    auto error = rejection("update_settings", {{"settings", settings}});
    EXPECT_EQ(error, (ordered_json{{"code", "settings_not_saved"}, {"detail", "Not a directory"}}));
    // A failed save leaves the old settings in force, and the tray keeps its language. Otherwise
    // the running program would differ from what the next start reads.
    EXPECT_EQ(state::settings_snapshot(*state).interface_language, "auto");
    EXPECT_TRUE(desktop.tray_languages.empty());
}

TEST_F(CoreCommands, UpdateSettingsTakesTheArrayForm) {
    // Values are taken by position, and three are enough although the view has sixteen settings.
    auto view = answer("update_settings", {{"settings", ordered_json::array({"fr", "en", "en"})}});
    EXPECT_EQ(view["settings"]["nativeLanguage"], "fr");
    EXPECT_EQ(view["interfaceLanguage"], "en");
    EXPECT_EQ(state::settings_snapshot(*state).native_language, "fr");
}

struct RefusalCase {
    const char* name;
    ordered_json args;
    const char* text;
};

TEST_F(CoreCommands, ArgumentErrorsAnswerTheShellsTexts) {
    // Whole texts are compared, so wording and quoting are fixed. Values aren't converted: the
    // string "300" is no number and 300.5 isn't rounded. Argument names are case-sensitive, so
    // "Key" counts as a missing "key".
    const RefusalCase cases[] = {
        {"update_settings", ordered_json::object(),
         "invalid args `settings` for command `update_settings`: command update_settings missing required key settings"},
        {"update_settings", {{"settings", {{"sidebarWidth", "300"}}}},
         "invalid args `settings` for command `update_settings`: invalid type: string \"300\", expected u32"},
        {"update_settings", {{"settings", {{"sidebarWidth", 300.5}}}},
         "invalid args `settings` for command `update_settings`: invalid type: floating point `300.5`, expected u32"},
        {"update_settings", {{"settings", nullptr}},
         "invalid args `settings` for command `update_settings`: invalid type: null, expected struct Settings"},
        {"write_log", {{"message", "m"}},
         "invalid args `level` for command `write_log`: command write_log missing required key level"},
        {"write_log", {{"level", "info"}, {"message", 3}},
         "invalid args `message` for command `write_log`: invalid type: integer `3`, expected a string"},
        {"copy_text", {{"text", 5}},
         "invalid args `text` for command `copy_text`: invalid type: integer `5`, expected a string"},
        {"pause_shortcuts", {{"paused", "true"}},
         "invalid args `paused` for command `pause_shortcuts`: invalid type: string \"true\", expected a boolean"},
        {"set_api_key", {{"Key", "k"}},
         "invalid args `key` for command `set_api_key`: command set_api_key missing required key key"},
    };
    for (const auto& c : cases) EXPECT_EQ(rejection(c.name, c.args), c.text) << c.name;
    // Refused arguments must have no effect: no settings file is written and the clipboard stays
    // untouched.
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "settings.json"));
    EXPECT_FALSE(desktop.clipboard);
}

TEST_F(CoreCommands, SetApiKeyAlwaysFails) {
    for (const char* key : {"", "sk-something"}) {
        EXPECT_EQ(to_json_text(rejection("set_api_key", {{"key", key}})),
                  R"({"code":"credential_store","detail":"a release build keeps no keys"})");
    }
}

TEST_F(CoreCommands, CopyTextWritesTheClipboard) {
    EXPECT_TRUE(answer("copy_text", {{"text", "héllo"}}).is_null());
    EXPECT_EQ(desktop.clipboard, "héllo");
    desktop.clipboard_error = "no clipboard owner";
    EXPECT_EQ(to_json_text(rejection("copy_text", {{"text", "x"}})),
              R"({"code":"clipboard","detail":"no clipboard owner"})");
}

TEST_F(CoreCommands, PauseShortcutsUnregistersAndRegistersTheStoredOnes) {
    EXPECT_TRUE(answer("pause_shortcuts", {{"paused", true}}).is_null());
    EXPECT_FALSE(desktop.shortcuts_active);
    EXPECT_EQ(desktop.unregistrations, 1);
    EXPECT_TRUE(answer("pause_shortcuts", {{"paused", false}}).is_null());
    EXPECT_TRUE(desktop.shortcuts_active);
    // One registration in all: pausing only unregisters, and resuming registers both stored
    // shortcuts in a single call.
    ASSERT_EQ(desktop.registrations.size(), 1u);
    EXPECT_EQ(desktop.registrations[0], std::make_pair(std::string("Control+Alt+C"), std::string("Control+Alt+N")));
}

TEST_F(CoreCommands, AccessibilityFollowsThePrimarySelection) {
    EXPECT_EQ(answer("accessibility_status"), "denied");
    // Changed between two calls on the same state, which shows that the status is read anew each
    // time and not remembered.
    desktop.primary_readable = true;
    EXPECT_EQ(answer("accessibility_status"), "granted");
    EXPECT_TRUE(answer("request_accessibility").is_null());
}

TEST(LogLevel, OnlyExactWordsRaiseTheLevel) {
    EXPECT_EQ(log_level_of("error"), log::Level::error);
    EXPECT_EQ(log_level_of("warn"), log::Level::warn);
    // Matching is exact and case-sensitive; whatever else comes, the empty string and "warning"
    // included, is logged as info rather than refused.
    for (const char* other : {"info", "Error", "WARN", "debug", "", "warning"})
        EXPECT_EQ(log_level_of(other), log::Level::info) << other;
}

TEST_F(CoreCommands, WriteLogKeepsTwoThousandCharacters) {
    // Static, so the folder object outlives this test, which opens the log file there and doesn't
    // close it.
    static TempDir logs;
    log::open_file(logs.path());

    std::string ascii(2001, 'a');
    // The Z is character 2001, the first one past the limit, so finding it in the log would mean
    // the cut came too late.
    ascii.back() = 'Z';
    std::string wide;
    // Exactly 2000 characters but 6000 bytes: this message must survive whole, which a limit
    // counted in bytes would break.
    for (int i = 0; i < 2000; ++i) wide += "한";
    std::string wide_long = "end-of-wide-" + wide;  // 2012 characters, 6012 bytes

    EXPECT_TRUE(answer("write_log", {{"level", "warn"}, {"message", ascii}}).is_null());
    EXPECT_TRUE(answer("write_log", {{"level", "error"}, {"message", wide}}).is_null());
    // "WARN" isn't an exact level word, so this line is expected under info below.
    EXPECT_TRUE(answer("write_log", {{"level", "WARN"}, {"message", wide_long}}).is_null());
    // Buffered lines must reach the file before it is read.
    log::flush();
    auto text = test::read_file(logs / "kavo.log");

    // The newline in the searched text pins the end of the message; without it a longer one would
    // match as well.
    EXPECT_NE(text.find("[warning] [kavo_lib::commands] " + std::string(2000, 'a') + "\n"), std::string::npos);
    // Searches the whole log, so this also relies on no other line, nor its time stamp, containing
    // a capital Z.
    EXPECT_EQ(text.find('Z'), std::string::npos);
    EXPECT_NE(text.find("[error] [kavo_lib::commands] " + wide + "\n"), std::string::npos);
    // 12 ASCII characters, then 1988 whole characters of three bytes each.
    std::string kept = "end-of-wide-";
    for (int i = 0; i < 1988; ++i) kept += "한";
    EXPECT_NE(text.find("[info] [kavo_lib::commands] " + kept + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kavo::app
