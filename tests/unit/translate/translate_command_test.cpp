// translate and cancel_translation against the local stand-in service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "state/languages.h"
#include "support/app_state_for_tests.h"
#include "support/raw_http_server.h"
#include "support/standin.h"
#include "support/temp_dir.h"
#include "translate/translation_commands.h"

namespace kavo::translate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Snapshots arrive on another thread while the test waits, so mutex_ guards messages_. Each
// message is stored with its arrival time, which lets a test measure the gaps.
class RecordingChannel : public commands::Channel {
public:
    void send(const ordered_json& message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({Clock::now(), message.get<std::string>()});
        cv_.notify_all();
    }
    bool wait_for_first(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so a message that came before the call is not
        // missed. The result is false if the limit passes with nothing received.
        return cv_.wait_for(lock, limit, [&] { return !messages_.empty(); });
    }
    std::vector<std::pair<Clock::time_point, std::string>> messages() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can walk it without the lock while more messages arrive.
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<Clock::time_point, std::string>> messages_;
};

// onSnapshot is only a placeholder here: the resolver in start ignores its argument and hands back
// the fixture's channel.
ordered_json translate_args(const std::string& id, const std::string& text, const std::string& role = "ai") {
    return {{"id", id}, {"text", text}, {"role", role}, {"context", ordered_json::array()}, {"onSnapshot", "channel"}};
}

class Translate : public ::testing::Test {
protected:
    static std::string token() {
        // The function-local static signs up once, on first use, and each later test reuses that
        // token.
        static const std::string t = test::Standin::shared().sign_up("translate-tests@example.com");
        return t;
    }

    void make(const std::string& provider = "hosted", std::optional<std::string> base_url = {}, bool signed_in = true) {
        state::Settings settings;
        settings.native_language = "ko";
        settings.provider = provider;
        auto& standin = test::Standin::shared();
        service::ServiceClient service = base_url ? standin.client({}, *base_url) : standin.client();
        runner = std::make_unique<test::CommandRunner>(test::make_app_state(dir.path(), settings, service));
        register_translation_commands(runner->table);
        if (signed_in) test::write_file(data() / "sign-in-token", token() + "\n");
    }
    fs::path data() const { return dir / "data"; }

    std::shared_ptr<test::RecordingReply> start(const ordered_json& args) {
        return runner->start("translate", args, [this](const ordered_json&) { return channel; });
    }
    // Gives JSON null when the call was not rejected, so a failed comparison prints a readable
    // value instead of dereferencing an empty optional.
    static ordered_json rejection(const test::RecordingReply& reply) { return reply.rejected ? *reply.rejected : ordered_json(); }
    // The lock lives only until the end of this statement, so polling the count does not hold up a
    // running translation.
    std::size_t running() { return runner->state().running_translations.lock()->size(); }

    // A fault that a test queued but did not use up would otherwise hit the next test's request.
    void TearDown() override { test::Standin::shared().clear_faults(); }

    test::TempDir dir;
    std::unique_ptr<test::CommandRunner> runner;
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};

TEST_F(Translate, StreamsSnapshotsAndRecordsUsage) {
    make();
    auto reply = start(translate_args("m1", "héllo"));
    ASSERT_TRUE(reply->wait(30s));
    ASSERT_TRUE(reply->resolved) << rejection(*reply).dump();
    // resolved holds JSON text, so the quotation marks are part of the expected value.
    EXPECT_EQ(*reply->resolved, R"("[en→ko] héllo")");
    auto messages = channel->messages();
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(messages.front().second.rfind("[en", 0), 0u);
    EXPECT_EQ(running(), 0u);
    // This guard keeps the ledger locked until the test ends, so anything that needs the ledger
    // has to be finished before it.
    auto ledger = runner->state().ledger.lock();
    ASSERT_EQ(ledger->days.size(), 1u);
    const state::Counts& counts = ledger->days.begin()->second;
    EXPECT_EQ(counts.requests, 1u);
    // Characters are counted, not bytes: héllo is 5 although it takes 6 bytes. The answer is 7 for
    // the bracketed part, 1 for the space and 5 for the word, 13 in all.
    EXPECT_EQ(counts.sent, 5u);
    EXPECT_EQ(counts.received, 13u);
    EXPECT_TRUE(fs::exists(data() / "usage.json"));
}

TEST_F(Translate, SnapshotsAreThrottled) {
    make();
    // Forty steps 10 ms apart last about 400 ms, which leaves room for roughly seven snapshots at
    // 60 ms each. The upper bound of 20 below allows for a slow machine.
    test::Standin::shared().queue_fault({{"fault", "slow"}, {"path", "/api/v1/translations"}, {"steps", 40}, {"dripMs", 10}});
    auto reply = start(translate_args("m1", "a longer text that the stand-in sends in forty growing pieces"));
    ASSERT_TRUE(reply->wait(30s));
    ASSERT_TRUE(reply->resolved) << rejection(*reply).dump();
    auto messages = channel->messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_LT(messages.size(), 20u);  // forty snapshots 10 ms apart, at most one per 60 ms passes
    // Times are taken on arrival in send, slightly after the throttle made its decision, so a gap
    // can measure a little under 60 ms. Hence the limit of 55.
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_GE(messages[i].first - messages[i - 1].first, 55ms) << i;
}

TEST_F(Translate, ErrorEventAnswersItsCodeWithRequestId) {
    make();
    test::Standin::shared().queue_fault({{"fault", "error-event"}, {"path", "/api/v1/translations"}, {"errorCode", "busy"}});
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    auto error = rejection(*reply);
    EXPECT_EQ(error["code"], "busy");
    // Checked first because converting a null detail to a string would throw and hide the real
    // failure.
    ASSERT_TRUE(error["detail"].is_string());
    const std::string request_id = error["detail"];
    EXPECT_EQ(request_id.rfind("app-", 0), 0u);
    // The id is the one this request carried.
    EXPECT_EQ(test::Standin::shared().requests_with_id(request_id).size(), 1u);
    // Only a finished translation is entered in the ledger; a failed one leaves no day behind.
    EXPECT_TRUE(runner->state().ledger.lock()->days.empty());
}

TEST_F(Translate, SignedOutByTheServiceSignsOutLocally) {
    make();
    test::Standin::shared().queue_fault({{"fault", "unauthorized-empty"}, {"path", "/api/v1/translations"}});
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    // The detail is null although the request had an id: signed_out never carries one. The token
    // file goes as well, so the next call starts out signed out.
    EXPECT_EQ(rejection(*reply), ordered_json::parse(R"({"code":"signed_out","detail":null})"));
    EXPECT_FALSE(fs::exists(data() / "sign-in-token"));
}

TEST_F(Translate, UnavailableWithoutBodyCarriesOwnRequestId) {
    make();
    test::Standin::shared().queue_fault({{"fault", "unavailable-empty"}, {"path", "/api/v1/translations"}});
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    auto error = rejection(*reply);
    EXPECT_EQ(error["code"], "unavailable");
    EXPECT_EQ(error["detail"].get<std::string>().rfind("app-", 0), 0u);
    // An outage says nothing about the token, so the user stays signed in, unlike after
    // signed_out.
    EXPECT_TRUE(fs::exists(data() / "sign-in-token"));
}

TEST_F(Translate, StreamEndingEarly) {
    make();
    struct Case {
        const char* fault;
        const char* detail;  // null: any text
    };
    // The text for close-mid comes from the transport and may vary, so any string will do. A
    // stream that ends in good order but without a result has a fixed text of its own.
    for (const Case& c : {Case{"close-mid", nullptr},
                          Case{"no-result", "the connection closed before the translation was finished"}}) {
        test::Standin::shared().queue_fault({{"fault", c.fault}, {"path", "/api/v1/translations"}, {"steps", 8}, {"dripMs", 5}});
        // The fault name doubles as the translation id, which keeps the two runs apart.
        auto reply = start(translate_args(c.fault, "hello there"));
        ASSERT_TRUE(reply->wait(30s));
        auto error = rejection(*reply);
        EXPECT_EQ(error["code"], "network") << c.fault;
        ASSERT_TRUE(error["detail"].is_string()) << c.fault;
        if (c.detail) EXPECT_EQ(error["detail"], c.detail);
    }
    EXPECT_TRUE(runner->state().ledger.lock()->days.empty());
    EXPECT_EQ(running(), 0u);
}

TEST_F(Translate, CancelMidStreamStopsAtOnce) {
    make();
    // Uncancelled, this stream would take 50 times 400 ms, about 20 s.
    test::Standin::shared().queue_fault({{"fault", "slow"}, {"path", "/api/v1/translations"}, {"steps", 50}, {"dripMs", 400}});
    auto reply = start(translate_args("m1", "a slowly dripping translation"));
    ASSERT_TRUE(channel->wait_for_first(30s));
    auto cancelled_at = Clock::now();
    auto cancel = runner->call("cancel_translation", {{"id", "m1"}});
    // call returns with the answer already there, so no wait is needed before reading it.
    EXPECT_EQ(*cancel->resolved, "null");
    ASSERT_TRUE(reply->wait(30s));
    // The limit is shorter than the 400 ms between two steps. A cancel noticed only when the next
    // piece arrives could miss it, so the waiting read itself has to be interrupted.
    EXPECT_LT(Clock::now() - cancelled_at, 300ms);
    EXPECT_EQ(rejection(*reply), ordered_json::parse(R"({"code":"cancelled","detail":null})"));
    EXPECT_TRUE(runner->state().ledger.lock()->days.empty());
    EXPECT_EQ(running(), 0u);
    EXPECT_TRUE(fs::exists(data() / "sign-in-token"));
}

TEST_F(Translate, CancelRightAfterTheCallStillCancels) {
    make();
    // Nothing is awaited between start and cancel, so the id must be registered by the time start
    // returns. Twenty rounds give a race between the two a chance to show.
    for (int i = 0; i < 20; ++i) {
        const std::string id = "early-" + std::to_string(i);
        auto reply = start(translate_args(id, "hello"));
        runner->call("cancel_translation", {{"id", id}});
        ASSERT_TRUE(reply->wait(30s));
        EXPECT_EQ(rejection(*reply)["code"], "cancelled") << i;
    }
    EXPECT_TRUE(runner->state().ledger.lock()->days.empty());
    EXPECT_EQ(running(), 0u);
}

TEST_F(Translate, CancelOfAnUnknownIdChangesNothing) {
    make();
    auto cancel = runner->call("cancel_translation", {{"id", "nobody"}});
    ASSERT_TRUE(cancel->resolved);
    EXPECT_EQ(*cancel->resolved, "null");
    // The earlier cancel must leave no mark behind: a translation that later uses the same id runs
    // to its end.
    auto reply = start(translate_args("nobody", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    EXPECT_TRUE(reply->resolved);
}

TEST_F(Translate, SameIdTwiceFiresTheFirstAndKeepsTheSecondCancellable) {
    make();
    // The fault applies twice because both requests must still be running when they are cancelled.
    test::Standin::shared().queue_fault(
        {{"fault", "slow"}, {"path", "/api/v1/translations"}, {"steps", 50}, {"dripMs", 400}, {"times", 2}});
    auto first = start(translate_args("same", "first"));
    // Makes sure the first translation is streaming before the second takes over its id. Both
    // write to the same channel, so this wait would prove nothing after the second start.
    ASSERT_TRUE(channel->wait_for_first(30s));
    auto second = start(translate_args("same", "second"));
    ASSERT_TRUE(first->wait(30s));
    EXPECT_EQ(rejection(*first)["code"], "cancelled");
    // The first run's end left the second's entry in place.
    EXPECT_EQ(running(), 1u);
    // Shows that the remaining entry belongs to the second run. If the first had removed it while
    // cleaning up, this cancel would find nothing and second would run on.
    runner->call("cancel_translation", {{"id", "same"}});
    ASSERT_TRUE(second->wait(30s));
    EXPECT_EQ(rejection(*second)["code"], "cancelled");
    EXPECT_EQ(running(), 0u);
}

TEST_F(Translate, RefusedBeforeSending) {
    // The custom provider has no further settings here, so the call is refused even though the
    // token file exists.
    make("custom");
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    EXPECT_EQ(rejection(*reply), ordered_json::parse(R"({"code":"not_configured","detail":null})"));

    // A second app state in its own folder, with the hosted service but no token file.
    test::TempDir other;
    state::Settings settings;
    settings.native_language = "ko";
    test::CommandRunner signed_out(test::make_app_state(other.path(), settings, test::Standin::shared().client()));
    register_translation_commands(signed_out.table);
    auto answer = signed_out.start("translate", translate_args("m1", "hello"), [this](const ordered_json&) { return channel; });
    ASSERT_TRUE(answer->wait(30s));
    EXPECT_EQ(rejection(*answer), ordered_json::parse(R"({"code":"signed_out","detail":null})"));
    // A call refused for want of a sign-in must not even create the data folder.
    EXPECT_FALSE(fs::exists(other / "data"));
}

TEST_F(Translate, ArgumentErrorsRegisterNothing) {
    make();
    auto args = translate_args("m1", "hello");
    args["role"] = "robot";
    auto reply = start(args);
    ASSERT_TRUE(reply->wait(30s));
    // Argument errors reject with a plain string, whereas translation errors reject with an object
    // of code and detail.
    ASSERT_TRUE(reply->rejected && reply->rejected->is_string());
    EXPECT_EQ(reply->rejected->get<std::string>(),
              "invalid args `role` for command `translate`: unknown variant `robot`, expected `me` or `ai`");
    EXPECT_EQ(running(), 0u);
}

// Content-Length counts bytes, which is what size() gives; a count of characters would cut off a
// body with Korean text, at three bytes for each syllable.
std::string sse_answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(Translate, RequestOnTheWire) {
    test::RawHttpServer server(sse_answer("event: done\ndata: {\"text\":\"번역\"}\n\n"));
    make("hosted", server.base_url());
    // The text is already English but is still sent as Korean to English: the role decides the
    // direction, not the content.
    auto args = translate_args("m1", "Fix the bug", "me");
    args["context"] = ordered_json::parse(R"([{"speaker":"assistant","text":"Done."},["user","ok"]])");
    auto reply = start(args);
    ASSERT_TRUE(reply->wait(30s));
    ASSERT_TRUE(reply->resolved) << rejection(*reply).dump();
    EXPECT_EQ(*reply->resolved, "\"번역\"");
    auto requests = server.requests();
    // Exactly one request, so a successful call is neither repeated nor preceded by another one.
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind("POST /api/v1/translations ", 0), 0u);
    // The line breaks on both sides make the match cover a whole header line and not part of a
    // longer one.
    EXPECT_NE(request.find("\r\nAccept: text/event-stream\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nAuthorization: Bearer " + token() + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    // Sorted keys, compact, speakers upper case, the user's text from Korean to English.
    EXPECT_NE(request.find(R"({"context":[{"speaker":"ASSISTANT","text":"Done."},{"speaker":"USER","text":"ok"}],)"
                           R"("purpose":"PROMPT_FOR_AI","source":"ko","target":"en","text":"Fix the bug"})"),
              std::string::npos)
        << request;
    // Sent: 11 + 5 + 2 characters; received: 2.
    const state::Counts counts = runner->state().ledger.lock()->days.begin()->second;
    EXPECT_EQ(counts.sent, 18u);
    EXPECT_EQ(counts.received, 2u);
}

TEST_F(Translate, DoneWithoutTextIsEmptyNotSuccess) {
    // The snapshot's x must not stand in for the missing final text: a done event without text
    // ends as empty and is not counted as usage.
    test::RawHttpServer server(sse_answer("event: snapshot\ndata: {\"text\":\"x\"}\n\nevent: done\ndata: {}\n\n"));
    make("hosted", server.base_url());
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    EXPECT_EQ(rejection(*reply), ordered_json::parse(R"({"code":"empty","detail":null})"));
    EXPECT_TRUE(runner->state().ledger.lock()->days.empty());
}

TEST_F(Translate, OverlongLineFailsAsNetwork) {
    // 9 MiB without a line end exceeds what the stream reader will hold for one line. The refusal
    // surfaces as a network error instead of growing memory further.
    test::RawHttpServer server(sse_answer("event: snapshot\ndata: " + std::string(9u << 20, 'x')));
    make("hosted", server.base_url());
    auto reply = start(translate_args("m1", "hello"));
    ASSERT_TRUE(reply->wait(30s));
    EXPECT_EQ(rejection(*reply)["code"], "network");
}

TEST_F(Translate, DetectDirection) {
    make();
    struct Case {
        const char* text;
        const char* answer;
    };
    // With Korean as the native language, Korean text is the user's own and English text is the
    // assistant's. Fenced code is left out of the decision, so the code-only case has nothing to
    // judge and falls back to me, just like empty text.
    for (const Case& c : {Case{"Please run the tests again.", "\"ai\""}, Case{"테스트를 다시 실행해 주세요.", "\"me\""},
                          Case{"", "\"me\""}, Case{"```\ncode\n```", "\"me\""}}) {
        auto reply = runner->call("detect_direction", {{"text", c.text}});
        ASSERT_TRUE(reply->resolved);
        EXPECT_EQ(*reply->resolved, c.answer) << c.text;
    }
}

}  // namespace
}  // namespace kavo::translate
