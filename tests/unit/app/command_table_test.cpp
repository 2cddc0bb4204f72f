#include <gtest/gtest.h>

#include "app/all_commands.h"

namespace kavo::app {
namespace {

TEST(CommandTable, HoldsEveryCommandOfTheInterfaceAndNoOther) {
    commands::CommandTable table;
    register_all_commands(table);
    const char* names[] = {
        "bootstrap", "update_settings", "set_api_key", "write_log", "copy_text", "pause_shortcuts",
        "accessibility_status", "request_accessibility", "cancel_translation", "detect_direction", "usage",
        "list_conversations", "load_conversation", "save_conversation", "update_conversation", "remove_conversation", "translate",
        "list_sessions", "open_session", "follow_sessions", "session_picture", "account_status",
        "send_sign_in_code", "verify_sign_in_code", "register_account", "sign_in_with_password", "reset_password",
        "change_password", "rename_account", "sign_out", "list_devices", "remove_device", "announcements",
        "support_thread", "support_unread", "support_read", "support_send", "support_upload", "support_picture",
        "support_signed_out", "check_for_update", "install_update", "open_url", "is_fullscreen", "conversations_save_state",
    };
    EXPECT_EQ(std::size(names), 45u);
    for (const char* name : names) EXPECT_TRUE(table.contains(name)) << name;
    EXPECT_EQ(table.size(), std::size(names));
}

// Every command that waits on the service runs on the pool kept for such
// waits, the translations' streams within their share of it; the session
// commands and the window's own never do.
TEST(CommandTable, CommandsThatWaitOnTheNetworkHaveAPoolOfTheirOwn) {
    commands::CommandTable table;
    register_all_commands(table);
    using Mode = commands::CommandTable::Mode;
    EXPECT_EQ(table.mode_of("translate"), Mode::stream);
    const char* network[] = {
        "account_status", "send_sign_in_code", "verify_sign_in_code", "register_account",
        "sign_in_with_password", "reset_password", "change_password", "rename_account", "sign_out", "list_devices",
        "remove_device", "announcements", "support_thread", "support_unread", "support_read", "support_send",
        "support_upload", "support_picture", "support_signed_out", "check_for_update", "install_update", "open_url",
    };
    for (const char* name : network) EXPECT_EQ(table.mode_of(name), Mode::network) << name;
    for (const char* name : {"list_sessions", "open_session", "follow_sessions", "session_picture"})
        EXPECT_EQ(table.mode_of(name), Mode::async) << name;
    // Saved conversations: saves are taken at once and written by their own
    // thread; loading and listing wait for it off the intake.
    for (const char* name : {"save_conversation", "update_conversation", "remove_conversation"})
        EXPECT_EQ(table.mode_of(name), Mode::sync) << name;
    for (const char* name : {"load_conversation", "list_conversations"}) EXPECT_EQ(table.mode_of(name), Mode::async) << name;
    EXPECT_EQ(table.mode_of("bootstrap"), Mode::sync);
    EXPECT_FALSE(table.mode_of("Bootstrap"));
}

}  // namespace
}  // namespace kavo::app
