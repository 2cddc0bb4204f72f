// The tray's items, the toggle shortcut, the first opening of the window and
// selection capture, against a desktop that records what it was asked.
#include <gtest/gtest.h>

#include "background/selection.h"
#include "background/tray_menu.h"
#include "background/window.h"
#include "state/app_state.h"
#include "state/window_inbox.h"
#include "support/app_state_fixture.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"

namespace kavo::background {
namespace {

// The menu has five entries, of which the second and fourth carry an empty id and no choice of
// their own. French stands for a language without titles here, which gets the English ones.
TEST(TrayMenu, TitlesFollowTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* open;
        const char* quit;
    };
    for (const Case& c : {Case{"en", "Open Kavo", "Quit Kavo"}, Case{"fr", "Open Kavo", "Quit Kavo"}}) {
        auto menu = build_tray_menu(c.language);
        ASSERT_EQ(menu.size(), 5u);
        EXPECT_EQ(menu[0].id, "open");
        EXPECT_EQ(menu[0].title, c.open);
        EXPECT_TRUE(menu[1].id.empty());
        EXPECT_EQ(menu[2].id, "settings");
        EXPECT_EQ(menu[2].title, "Settings…");
        EXPECT_TRUE(menu[3].id.empty());
        EXPECT_EQ(menu[4].title, c.quit);
    }
    // Only a difference from the English title is asked for, so a translation can be reworded
    // without touching this test.
    for (const char* language : {"ko", "ja", "zh-Hans"}) {
        auto menu = build_tray_menu(language);
        EXPECT_NE(menu[0].title, "Open Kavo") << language;
        EXPECT_NE(menu[4].title, "Quit Kavo") << language;
    }
}

// Follows one menu choice through both states of the page. Before the page has taken its inbox,
// "settings" shows the window and leaves a flag there; afterwards the same choice is emitted as an
// event.
TEST(TrayMenu, SettingsWaitsForThePageQuitEndsWithZero) {
    test::TempDir root;
    auto state = test::make_app_state(root);
    test::FakeDesktop desktop;
    on_tray_menu(desktop, *state, "settings");
    EXPECT_EQ(desktop.windows_shown, 1);
    EXPECT_TRUE(desktop.emitted.empty());
    // Taking the inbox does two things the rest of the test depends on: it clears the flag, and it
    // marks the page as listening, so the next choice is emitted at once.
    EXPECT_TRUE(state::take_inbox_for_page(*state).open_settings);
    EXPECT_FALSE(state::take_inbox_for_page(*state).open_settings) << "a second bootstrap answers false";

    on_tray_menu(desktop, *state, "settings");  // the page is ready now
    ASSERT_EQ(desktop.emitted.size(), 1u);
    EXPECT_EQ(desktop.emitted[0].event, "open-settings");
    EXPECT_TRUE(desktop.emitted[0].payload.is_null());

    // Ids are matched with their case, so "Quit" must leave the exit code unset.
    on_tray_menu(desktop, *state, "Quit");
    EXPECT_FALSE(desktop.exit_code);
    on_tray_menu(desktop, *state, "quit");
    EXPECT_EQ(desktop.exit_code, 0);
}

// Walks through the three states in turn: no window, a window without the focus, and a focused
// one. The first two both ask for the window to be shown, which brings the count to 2, and only
// the third closes it.
TEST(ToggleWindow, ClosesOnlyAFocusedWindow) {
    test::FakeDesktop desktop;
    toggle_window(desktop);
    EXPECT_EQ(desktop.windows_shown, 1);
    desktop.window_exists = true;
    toggle_window(desktop);  // open but another app has the focus
    EXPECT_EQ(desktop.windows_shown, 2);
    EXPECT_EQ(desktop.windows_closed, 0);
    desktop.window_focused = true;
    toggle_window(desktop);
    EXPECT_EQ(desktop.windows_closed, 1);
}

TEST(FirstOpen, NarrowWindowIsResizedOnceAndTheSidebarStored) {
    struct Case {
        std::optional<int> width;
        bool resized;
    };
    // A width of 700 is resized and 800 is not; without a known width nothing is resized either.
    // The sidebar setting is stored in all three cases.
    for (const Case& c : {Case{700, true}, Case{800, false}, Case{std::nullopt, false}}) {
        test::TempDir root;
        auto state = test::make_app_state(root);
        test::FakeDesktop desktop;
        EXPECT_EQ(settle_first_open(desktop, *state, c.width), c.resized);
        EXPECT_EQ(state::settings_snapshot(*state).shows_sidebar, true);
        // Reads the file as well as the snapshot above, since the setting has to outlast this run.
        // The stored value is also what a later start can go by.
        EXPECT_NE(test::read_file(root / "config" / "settings.json").find("\"showsSidebar\": true"), std::string::npos);
        // 500 is narrower than the 700 that was resized, so the width cannot be the reason for
        // this false: the first call already settled the matter.
        EXPECT_FALSE(settle_first_open(desktop, *state, 500)) << "a window opened before keeps its size";
    }
}

struct SelectionCase {
    const char* name;
    bool readable;
    std::optional<std::string> selected;
    std::optional<std::string> clipboard;
    std::optional<std::string> delivered;  // empty: the notice is shown
};

// Separates an empty selection from one of blanks. The empty one falls back to the clipboard,
// while "  \n " counts as a selection without usable text and ends in the notice, even though the
// clipboard holds "earlier text". Text that is delivered keeps its outer spaces, as " a word "
// shows.
TEST(ShowSelection, ChoosesTheSelectionThenTheClipboardElseTheNotice) {
    const SelectionCase cases[] = {
        {"selection wins", true, " a word ", "earlier", " a word "},
        {"no selection: the clipboard", true, std::nullopt, "earlier text", "earlier text"},
        {"empty selection: the clipboard", true, "", "earlier text", "earlier text"},
        {"spaces selected: no fallback", true, "  \n ", "earlier text", std::nullopt},
        {"nothing anywhere", true, std::nullopt, std::nullopt, std::nullopt},
        {"clipboard of spaces", true, std::nullopt, " \t", std::nullopt},
        {"unreadable selection: clipboard at once", false, "ignored", "clip", "clip"},
    };
    for (const auto& c : cases) {
        test::TempDir root;
        auto state = test::make_app_state(root);
        state::take_inbox_for_page(*state);  // the page listens
        test::FakeDesktop desktop;
        // When the selection cannot be read, its value must not matter: the row that sets
        // "ignored" still expects "clip".
        desktop.primary_readable = c.readable;
        desktop.selected_text = c.selected;
        desktop.clipboard = c.clipboard;
        show_selection(desktop, *state);
        if (c.delivered) {
            ASSERT_EQ(desktop.emitted.size(), 1u) << c.name;
            EXPECT_EQ(desktop.emitted[0].event, "incoming-text");
            EXPECT_EQ(desktop.emitted[0].payload["text"], *c.delivered) << c.name;
            EXPECT_EQ(desktop.windows_shown, 1) << c.name;
            EXPECT_TRUE(desktop.notifications.empty()) << c.name;
        } else {
            EXPECT_TRUE(desktop.emitted.empty()) << c.name;
            // The window stays closed when there is nothing to deliver; the notification is all
            // the user gets.
            EXPECT_EQ(desktop.windows_shown, 0) << c.name;
            ASSERT_EQ(desktop.notifications.size(), 1u) << c.name;
            EXPECT_EQ(desktop.notifications[0].first, "Kavo");
            EXPECT_EQ(desktop.notifications[0].second, "Select some text first.");
        }
        EXPECT_EQ(desktop.clipboard, c.clipboard) << "a capture never changes the clipboard: " << c.name;
    }
}

TEST(ShowSelection, ACaptureStartedWhileAnotherWaitsRunsToItsOwnEnd) {
    test::TempDir root;
    auto state = test::make_app_state(root);
    take_inbox_for_page(*state);
    test::FakeDesktop desktop;
    desktop.primary_readable = true;
    // Reads are parked in waiting_reads until the test answers them, which lets two captures
    // overlap in a fixed order.
    desktop.reads_answer_later = true;
    show_selection(desktop, *state);
    show_selection(desktop, *state);
    ASSERT_EQ(desktop.waiting_reads.size(), 2u) << "the second press is not dropped";
    // An answer may start the next read, which joins the list.
    auto answer = [&](std::size_t i, std::optional<std::string> text) {
        // Moved out before it is called, because the call may append to waiting_reads. The vector
        // could then move its elements while one of them is still running.
        auto read = std::move(desktop.waiting_reads[i]);
        read(std::move(text));
    };
    // The first owner never answered in time: the clipboard is read next.
    answer(0, std::nullopt);
    // Answers the second capture while the first is still waiting for the clipboard. The clipboard
    // read from the first capture has joined the list as index 2, and its empty answer gives the
    // one notification.
    answer(1, "second words");
    ASSERT_EQ(desktop.waiting_reads.size(), 3u);
    answer(2, std::nullopt);
    EXPECT_EQ(desktop.notifications.size(), 1u);
    ASSERT_EQ(desktop.emitted.size(), 1u);
    EXPECT_EQ(desktop.emitted[0].payload["text"], "second words");
}

TEST(ShowSelection, WithoutAPageTheTextWaitsAndANewerCaptureReplacesIt) {
    test::TempDir root;
    auto state = test::make_app_state(root);
    test::FakeDesktop desktop;
    desktop.primary_readable = true;
    desktop.selected_text = "first";
    show_selection(desktop, *state);
    desktop.selected_text = "second";
    show_selection(desktop, *state);
    EXPECT_TRUE(desktop.emitted.empty());
    // The inbox holds a single text, so the second capture overwrites "first" and the page gets
    // just the latest.
    EXPECT_EQ(state::take_inbox_for_page(*state).incoming_text, "second");
}

}  // namespace
}  // namespace kavo::background
