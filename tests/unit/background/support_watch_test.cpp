// The support watcher against the stand-in service: only a growing count is
// announced, in the interface language; a refused token signs out.
#include <unistd.h>

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "account/account_requests.h"
#include "account/sign_in_token.h"
#include "support/support_commands.h"
#include "background/support_watch.h"
#include "log/log.h"
#include "state/app_state.h"
#include "state/settings_reader.h"
#include "support/answer_value.h"
#include "support/fake_desktop.h"
#include "support/recording_reply.h"
#include "support/standin.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavo::background {
namespace {

using net::Method;
using test::Standin;
using test::TempDir;

using test::log_text;

// Counts where the phrase begins. The search resumes one character after each find, so overlapping
// finds count too: "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SupportWatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log_text(); }
    // The service is shared between tests, so a fault that was queued but not used up would strike
    // the next one.
    void TearDown() override { standin().clear_faults(); }
    Standin& standin() { return Standin::shared(); }

    void sign_up_here() {
        // The counter tells accounts of one process apart and the process id those of parallel
        // runs, as in "watch1-4242" and "watch2-4242". A reused name would bring along the unread
        // replies of an earlier account.
        static int n = 0;
        email = fmt::format("watch{}-{}@example.com", ++n, ::getpid());
        token = standin().sign_up(email);
        ASSERT_TRUE(account::store_token(*state, token).has_value());
    }
    // Replies to whatever email holds at the moment, so sign_up_here() must come first; after a
    // second sign-up the replies go to the new account.
    void staff_reply() {
        standin().control(Method::post, "/_test/support/reply", json{{"email", email}, {"body", "Hello from support"}});
    }
    // Marks the thread read on the service only, as another computer would.
    void read_elsewhere() {
        // Sent past the app's own support functions, so the count kept in the state stays as it
        // was until the next pass.
        ASSERT_TRUE(account::send_bare_request(state->service, Method::post, "/api/v1/support/read", "test", token));
    }
    std::vector<ordered_json> events() {
        // In one test the watch emits from a thread of its own, so the list is copied under the
        // desktop's lock.
        std::lock_guard lock(desktop.mutex);
        std::vector<ordered_json> out;
        for (const auto& e : desktop.emitted) {
            EXPECT_EQ(e.event, "support-unread");
            out.push_back(e.payload);
        }
        return out;
    }
    void pass() { support_watch_pass(*state, desktop); }
    void set_interface_language(const std::string& language) {
        auto settings = state->settings.lock();
        settings->interface_language = language;
    }

    // Declared before state, whose initializer builds its paths from it; the folder also goes away
    // after state, as members are destroyed in reverse order.
    TempDir root;
    std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>(root / "config", root / "data",
                                                                 state::read_settings(root / "config"), state::Ledger{},
                                                                 standin().client());
    test::FakeDesktop desktop;
    std::string email, token;
};

TEST_F(SupportWatch, AnnouncesOnlyAGrowingCount) {
    sign_up_here();
    pass();  // 0 unread: nothing
    EXPECT_TRUE(events().empty());

    for (int i = 0; i < 3; ++i) staff_reply();
    pass();
    pass();  // still 3
    // Two passes but one event: the second compares 3 with 3 and stays silent.
    EXPECT_EQ(events(), std::vector<ordered_json>{3});
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].first, "Kavo");
    EXPECT_EQ(desktop.notifications[0].second, "Customer service has replied. Open Help & support to read it.");
    EXPECT_EQ(count_of(log_text(), "customer service replied: 3 unread"), 1u);

    // 3, then 1 (read elsewhere, one new), then 2: only the 2 is announced.
    read_elsewhere();
    staff_reply();
    pass();
    // The drop from 3 to 1 is not announced, but it is remembered. The next look then compares 2
    // with 1 and speaks; measured against the old 3 it would have stayed silent.
    EXPECT_EQ(state->unread_replies.load(), 1u);
    staff_reply();
    pass();
    EXPECT_EQ(events(), (std::vector<ordered_json>{3, 2}));
    EXPECT_EQ(desktop.notifications.size(), 2u);
}

TEST_F(SupportWatch, ACountTheInterfaceAlreadyReadIsNotAnnouncedAgain) {
    sign_up_here();
    staff_reply();
    staff_reply();
    // Asking through the interface's own command stores the 2 in the state as well, so the pass
    // that follows finds no growth.
    auto seen = test::as_json(support::support_unread(*state));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, 2);
    pass();
    EXPECT_TRUE(events().empty());

    ASSERT_TRUE(test::as_json(support::support_read(*state)));  // 0 again
    staff_reply();
    pass();
    // Reading set the stored count back to 0, so a single new reply is growth again although 2 had
    // been seen before.
    EXPECT_EQ(events(), std::vector<ordered_json>{1});
}

TEST_F(SupportWatch, SpeaksTheInterfaceLanguage) {
    sign_up_here();
    set_interface_language("ja");
    staff_reply();
    pass();
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].second, "サポートから返信がありました。「ヘルプとサポート」を開いてご覧ください。");
}

TEST_F(SupportWatch, ANewAccountStartsFromNothing) {
    sign_up_here();
    for (int i = 0; i < 3; ++i) staff_reply();
    pass();
    EXPECT_EQ(events(), std::vector<ordered_json>{3});

    ASSERT_TRUE(account::store_token(*state, std::nullopt).has_value());  // signed out
    // Signing out must reset the count. If the 3 of the old account remained, the 2 replies of the
    // next one would look like a drop and never be announced.
    EXPECT_EQ(state->unread_replies.load(), 0u);
    sign_up_here();  // another account, with 2 unread
    staff_reply();
    staff_reply();
    pass();
    EXPECT_EQ(events(), (std::vector<ordered_json>{3, 2}));
}

TEST_F(SupportWatch, ARefusedTokenSignsOutAndLaterLooksSendNothing) {
    sign_up_here();
    // The fault is tied to the path the pass asks for, so the refusal meets the watcher and not
    // another request.
    standin().queue_fault(json{{"fault", "unauthorized-empty"}, {"path", "/api/v1/support/unread"}});
    pass();
    EXPECT_FALSE(account::load_token(*state));
    EXPECT_NE(log_text().find("signed out here too"), std::string::npos);

    // Counts the requests the service has seen. The comparison relies on these control calls
    // adding no entry of their own, so an equal count means the pass sent nothing.
    auto before = standin().control(Method::get, "/_test/requests").size();
    pass();
    EXPECT_EQ(standin().control(Method::get, "/_test/requests").size(), before);
    EXPECT_TRUE(events().empty());
}

TEST_F(SupportWatch, OtherFailuresChangeNothing) {
    sign_up_here();
    // The new account has no replies on the service. A pass that accepted an answer would
    // therefore move the count away from 5, and an untouched 5 shows that the failure was left
    // alone.
    state->unread_replies.store(5);
    for (const char* fault : {"unavailable-json", "internal-json"}) {
        standin().queue_fault(json{{"fault", fault}, {"path", "/api/v1/support/unread"}});
        pass();
    }
    // Here the answer lacks the count itself; a missing value must not be read as 0, which would
    // lose what was already announced.
    standin().queue_fault(json{{"fault", "missing-field"}, {"path", "/api/v1/support/unread"}, {"dropKey", "unread"}});
    pass();
    EXPECT_EQ(state->unread_replies.load(), 5u);
    EXPECT_EQ(account::load_token(*state), token);
    EXPECT_TRUE(events().empty());
}

TEST_F(SupportWatch, RunsOnItsOwnWithShortenedIntervals) {
    sign_up_here();
    staff_reply();
    // Shared between the test and the watch, so the flag stays valid for whichever of them lets go
    // of it last.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The desktop must outlive the watch's last look.
    static test::FakeDesktop watched_desktop;
    watch_support(state, watched_desktop, SupportWatchTimes{std::chrono::milliseconds(50), std::chrono::milliseconds(100)},
                  stop);
    // The watch emits from its own thread, so even the size is read under the lock.
    auto emitted = [&] {
        std::lock_guard lock(watched_desktop.mutex);
        return watched_desktop.emitted.size();
    };
    // Polls up to 100 times with 20 ms between, about two seconds in all, and leaves as soon as an
    // event is there.
    for (int i = 0; i < 100 && emitted() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(emitted(), 1u);
    staff_reply();
    for (int i = 0; i < 100 && emitted() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(emitted(), 2u);
    // Longer than several of the 100 ms intervals, so a repeated announcement of the same count
    // would have time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // more looks, nothing new
    EXPECT_EQ(emitted(), 2u);
    stop->store(true);
    // The thread is not joined; after the flag is set, this pause leaves it room to notice before
    // the fixture is taken down.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The bridge hands support_upload the raw bytes; JSON is answered as a
// CommandError, not refused by the dispatcher.
TEST_F(SupportWatch, SupportUploadTakesRawBytesThroughTheDispatcher) {
    sign_up_here();
    commands::CommandTable table;
    support::register_support_commands(table);
    StateRegistry states;
    // The command gets the app state through this registry, so it has to be entered before the
    // first dispatch.
    states.manage(state);
    // Takes either form of payload, so the same path through the dispatcher serves the raw bytes
    // and the JSON object below.
    auto run = [&](std::variant<ordered_json, commands::RawBody> payload) {
        auto slot = std::make_shared<test::RecordingReply>();
        commands::Invocation invocation;
        invocation.name = "support_upload";
        invocation.payload = std::move(payload);
        invocation.reply = std::make_shared<commands::Reply>("support_upload", slot);
        EXPECT_TRUE(table.dispatch(invocation, &desktop, states));
        EXPECT_TRUE(slot->wait());
        return slot;
    };
    // The leading bytes are not valid UTF-8 and could not travel as JSON text, which is why the
    // body goes in raw with its content type beside it.
    auto uploaded = run(commands::RawBody{"\xff\xd8\xff jpeg", {{"x-content-type", "image/jpeg"}}});
    ASSERT_TRUE(uploaded->resolved) << uploaded->rejected->dump();
    // The answer is JSON text, so the returned id is checked with its opening quote.
    EXPECT_EQ(uploaded->resolved->rfind("\"pic-", 0), 0u);

    auto json_args = run(ordered_json::object());
    ASSERT_TRUE(json_args->rejected);
    // A code in the rejection shows that the command itself ran and answered; a refusal by the
    // dispatcher would not carry this object.
    EXPECT_EQ((*json_args->rejected)["code"], "invalid_request");
}

}  // namespace
}  // namespace kavo::background
