/*
 * Checks which addresses may leave the app and how the window commands answer. The parameterized
 * suite calls openable_url directly, one row per address, and compares either the address to open
 * or the refusal's code and detail. The WindowCommands tests then send the same kind of input by
 * command name through a CommandTable, with a fake desktop recording what was opened and a
 * recording reply holding the answer. An address therefore passes from the dispatcher to the URL
 * check and only then to the desktop.
 */
#include <gtest/gtest.h>

#include "app/openable_url.h"
#include "app/window_commands.h"
#include "support/fake_desktop.h"
#include "support/recording_reply.h"

namespace kavo::app {
namespace {

struct UrlCase {
    const char* name;
    const char* text;
    const char* opened;                  // nullptr: refused
    std::optional<std::string> scheme;   // the refusal's detail
};

class OpenableUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenableUrl, OpensOnlyWebAndMailAddresses) {
    const auto& c = GetParam();
    auto judged = openable_url(c.text);
    if (c.opened) {
        ASSERT_TRUE(judged) << judged.error().code;
        EXPECT_EQ(*judged, c.opened);
    } else {
        ASSERT_FALSE(judged) << *judged;
        EXPECT_EQ(judged.error().code, "url_refused");
        EXPECT_EQ(judged.error().detail, c.scheme);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenableUrl,
    ::testing::Values(
        UrlCase{"https", "https://kavo.app/help?x=1#a", "https://kavo.app/help?x=1#a", {}},
        UrlCase{"http_with_port", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/", {}},
        UrlCase{"upper_case_scheme", "HTTPS://example.com/", "https://example.com/", {}},
        UrlCase{"mailto", "mailto:help@kavo.app?subject=Hi%20there", "mailto:help@kavo.app?subject=Hi%20there", {}},
        UrlCase{"file", "file:///etc/passwd", nullptr, "file"},
        UrlCase{"javascript", "javascript:alert(1)", nullptr, "javascript"},
        UrlCase{"javascript_mixed_case", "JavaScript:alert(1)", nullptr, "javascript"},
        UrlCase{"tel", "tel:+81312345678", nullptr, "tel"},
        UrlCase{"data", "data:text/html,<b>x</b>", nullptr, "data"},
        UrlCase{"leading_space", " javascript:alert(1)", nullptr, std::nullopt},
        UrlCase{"no_scheme", "example.com/page", nullptr, std::nullopt},
        UrlCase{"empty", "", nullptr, std::nullopt},
        UrlCase{"relative_path", "/assets/x.js", nullptr, std::nullopt},
        UrlCase{"newline_inside", "https://example.com/\nx", nullptr, "https"},
        UrlCase{"space_inside", "https://exa mple.com/", nullptr, "https"},
        UrlCase{"no_authority", "https:example.com", nullptr, "https"},
        UrlCase{"no_host", "https://", nullptr, "https"},
        UrlCase{"no_host_before_path", "http://:80/x", nullptr, "http"},
        UrlCase{"empty_mailto", "mailto:", nullptr, "mailto"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own table, desktop and state registry, so nothing opened or set in one test
// shows up in the next.
class WindowCommands : public ::testing::Test {
protected:
    WindowCommands() { register_window_commands(table); }

    // Runs one command from dispatch to answer and hands back the recorded reply. It waits for the
    // answer before returning, so callers can read resolved, rejected and the desktop's records at
    // once.
    std::shared_ptr<test::RecordingReply> call(const std::string& name, ordered_json args) {
        auto slot = std::make_shared<test::RecordingReply>();
        auto invocation = test::make_invocation(name, std::move(args), slot);
        EXPECT_TRUE(table.dispatch(invocation, &desktop, states));
        EXPECT_TRUE(slot->wait());
        // A handler must answer exactly once; a second answer would fail here, whatever its
        // content.
        EXPECT_EQ(slot->answers, 1);
        return slot;
    }

    test::FakeDesktop desktop;
    StateRegistry states;
    commands::CommandTable table;
};

TEST_F(WindowCommands, OpenUrlHandsAWebAddressToTheDesktop) {
    auto slot = call("open_url", {{"url", "https://example.com/a"}});
    // resolved holds JSON text, so a success without a value reads as the four letters null.
    EXPECT_EQ(slot->resolved, "null");
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://example.com/a"}));
}

TEST_F(WindowCommands, OpenUrlRefusesOtherSchemesWithoutTouchingTheDesktop) {
    auto slot = call("open_url", {{"url", "file:///home"}});
    ASSERT_TRUE(slot->rejected);
    // The text is compared whole, so the order of the keys counts too: code comes before detail.
    EXPECT_EQ(to_json_text(*slot->rejected), R"({"code":"url_refused","detail":"file"})");
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(WindowCommands, OpenUrlAnswersTheOpenersFailure) {
    // The address itself is acceptable, so the failure can only come from the opener, and its
    // message must arrive unchanged as the detail.
    desktop.open_error = "no app for x-scheme-handler/https";
    auto slot = call("open_url", {{"url", "https://example.com/"}});
    ASSERT_TRUE(slot->rejected);
    EXPECT_EQ(to_json_text(*slot->rejected), R"({"code":"open_failed","detail":"no app for x-scheme-handler/https"})");
}

TEST_F(WindowCommands, OpenUrlWithoutItsArgumentIsAnArgumentError) {
    auto slot = call("open_url", ordered_json::object());
    ASSERT_TRUE(slot->rejected);
    // A missing argument is rejected with a plain string, unlike the object with code and detail
    // that the command's own errors carry.
    ASSERT_TRUE(slot->rejected->is_string());
    EXPECT_NE(slot->rejected->get<std::string>().find("missing required key url"), std::string::npos);
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(WindowCommands, IsFullscreenFollowsTheWindowAndIsFalseWithoutOne) {
    // Set while no window exists, to show that the flag alone is not enough: the answers run
    // false, then true once the window is there, then false when the flag drops.
    desktop.fullscreen = true;
    EXPECT_EQ(call("is_fullscreen", ordered_json::object())->resolved, "false");
    desktop.window_exists = true;
    EXPECT_EQ(call("is_fullscreen", ordered_json::object())->resolved, "true");
    desktop.fullscreen = false;
    EXPECT_EQ(call("is_fullscreen", ordered_json::object())->resolved, "false");
}

}  // namespace
}  // namespace kavo::app
