/*
 * Checks how raw event-stream bytes become snapshots and one final outcome, and how the snapshot
 * rate limit, the error mapping and the request encoding behave. feed_all cuts a stream into
 * pieces and passes them to feed_stream with one StreamState and one SnapshotThrottle, which carry
 * everything remembered between pieces. finish_stream has to come last, since an unterminated
 * final line cannot be known to be complete before then. Snapshots end up in a RecordingChannel,
 * the result in state.outcome. The throttle cases run on an injected clock and so need no
 * sleeping.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "translate/hosted.h"
#include "translate/stream.h"
#include "translate/translate_error.h"

namespace kavo::translate {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Keeps the snapshots in arrival order. It has no lock because these tests feed the stream on
// their own thread, and get throws if a message is not a JSON string.
class RecordingChannel : public commands::Channel {
public:
    std::vector<std::string> sent;
    void send(const ordered_json& message) override { sent.push_back(message.get<std::string>()); }
};

// The function from clock() captures this object by pointer, so a throttle built on it sees later
// changes to now and must not be used after the FakeClock is gone.
struct FakeClock {
    TimePoint now{};
    Clock clock() {
        return [this] { return now; };
    }
};

StreamState feed_all(const std::string& bytes, RecordingChannel& channel, std::size_t piece = 3) {
    StreamState state;
    // Each look at the clock is 100 ms later: every snapshot passes the throttle.
    SnapshotThrottle throttle([now = TimePoint{}]() mutable { return now += 100ms; });
    // substr clamps the last piece to what is left, so piece need not divide the size; it must not
    // be zero, or the loop would never advance.
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        // ASSERT_TRUE cannot be used here, because it returns without a value and this function
        // returns a StreamState.
        EXPECT_TRUE(feed_stream(std::string_view(bytes).substr(i, piece), state, throttle, &channel));
    }
    finish_stream(state, throttle, &channel);
    return state;
}

TEST(EventStream, LinesAndEvents) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> snapshots;
        StreamOutcome::Kind kind;
        std::string text_or_code;
    };
    // The rows pin down rules that differ from a browser's event stream: each data line is handled
    // by itself as soon as it ends, and a blank line neither dispatches nor resets the event name.
    // Names match by exact case, and a data line before the first event line is dropped. When both
    // done and error arrive, the later one decides the outcome.
    const Case cases[] = {
        {"snapshots then done", "event: snapshot\ndata: {\"text\":\"a\"}\n\nevent: snapshot\ndata: {\"text\":\"ab\"}\n\nevent: done\ndata: {\"text\":\"abc\"}\n\n",
         {"a", "ab"}, StreamOutcome::Kind::done, "abc"},
        {"no space after colon, CRLF lines", "event:snapshot\r\ndata:{\"text\":\"x\"}\r\n", {"x"}, StreamOutcome::Kind::nothing, ""},
        {"capital letter is another event", "event: Snapshot\ndata: {\"text\":\"x\"}\n", {}, StreamOutcome::Kind::nothing, ""},
        {"data before any event", "data: {\"text\":\"x\"}\nevent: done\n", {}, StreamOutcome::Kind::nothing, ""},
        {"two data lines are two snapshots", "event: snapshot\ndata: {\"text\":\"1\"}\ndata: {\"text\":\"2\"}\n", {"1", "2"},
         StreamOutcome::Kind::nothing, ""},
        {"blank line keeps the event", "event: snapshot\n\n\ndata: {\"text\":\"1\"}\n", {"1"}, StreamOutcome::Kind::nothing, ""},
        {"invalid JSON is ignored", "event: done\ndata: {nope\n", {}, StreamOutcome::Kind::nothing, ""},
        {"snapshot without text sends empty", "event: snapshot\ndata: {}\n", {""}, StreamOutcome::Kind::nothing, ""},
        {"done then error fails", "event: done\ndata: {\"text\":\"t\"}\nevent: error\ndata: {\"code\":\"busy\",\"message\":\"m\"}\n", {},
         StreamOutcome::Kind::error, "busy"},
        {"error then done succeeds", "event: error\ndata: {\"code\":\"busy\"}\nevent: done\ndata: {\"text\":\"t\"}\n", {},
         StreamOutcome::Kind::done, "t"},
        {"last line without newline", "event: done\ndata: {\"text\":\"end\"}", {}, StreamOutcome::Kind::done, "end"},
        {"plain JSON body", "{\"text\":\"hello\"}", {}, StreamOutcome::Kind::nothing, ""},
        {"comments and ids", ": hi\nid: 4\nretry: 10\nevent: done\ndata: {\"text\":\"x\"}\n", {}, StreamOutcome::Kind::done, "x"},
    };
    for (const auto& c : cases) {
        // One byte at a time splits every line, name and CRLF pair; seven bytes cut at shifting
        // places; size + 1 delivers the whole stream in one call. The result must not depend on
        // the cuts.
        for (std::size_t piece : {std::size_t(1), std::size_t(7), c.stream.size() + 1}) {
            RecordingChannel channel;
            auto state = feed_all(c.stream, channel, piece);
            EXPECT_EQ(channel.sent, c.snapshots) << c.name;
            EXPECT_EQ(state.outcome.kind, c.kind) << c.name;
            // The last column holds the text for done and the code for error; rows that end in
            // nothing leave it unchecked.
            if (c.kind == StreamOutcome::Kind::done) EXPECT_EQ(state.outcome.text, c.text_or_code) << c.name;
            if (c.kind == StreamOutcome::Kind::error) EXPECT_EQ(state.outcome.code, c.text_or_code) << c.name;
        }
    }
}

TEST(EventStream, InvalidUtf8BecomesReplacementCharacter) {
    RecordingChannel channel;
    feed_all("event: snapshot\ndata: {\"text\":\"a\xFF\"}\n", channel);
    ASSERT_EQ(channel.sent.size(), 1u);
    // EF BF BD is U+FFFD in UTF-8. The bad byte is replaced rather than making the JSON
    // unreadable, which would have lost the snapshot.
    EXPECT_EQ(channel.sent[0], "a\xEF\xBF\xBD");
}

TEST(EventStream, EmptyRequestIdCountsAsNone) {
    RecordingChannel channel;
    auto state = feed_all("event: error\ndata: {\"code\":\"unavailable\",\"requestId\":\"\"}\n", channel);
    // An empty id is stored as no id at all, so the command error carries no detail instead of an
    // empty string.
    EXPECT_FALSE(state.outcome.request_id);
    failure::Server error{state.outcome.code, state.outcome.message, state.outcome.request_id};
    EXPECT_FALSE(translate_command_error(error).detail);
}

TEST(EventStream, UnfinishedLineIsBounded) {
    StreamState state;
    SnapshotThrottle throttle;
    std::string piece(1 << 20, 'x');
    bool ok = true;
    // Nine pieces of 1 MiB without a newline keep growing the same unfinished line, so a refusal
    // has to come by 9 MiB at the latest. The loop stops at the first one. The null channel is
    // never needed, as no line is completed.
    for (int i = 0; i < 9 && ok; ++i) ok = feed_stream(piece, state, throttle, nullptr);
    EXPECT_FALSE(ok);
}

TEST(SnapshotThrottle, SixtyMillisecondsApart) {
    FakeClock clock;
    SnapshotThrottle throttle(clock.clock());
    RecordingChannel channel;
    clock.now = TimePoint{} + 1s;
    for (int i = 0; i < 13; ++i) {
        // Each text is its own offset in milliseconds, so the sent list reads as a list of times.
        // A snapshot exactly 60 ms after the last one passes; those between are dropped, not
        // queued.
        send_snapshot(throttle, &channel, std::to_string(i * 10));
        clock.now += 10ms;
    }
    // Sent at 0, 60 and 120 ms.
    EXPECT_EQ(channel.sent, (std::vector<std::string>{"0", "60", "120"}));
    clock.now = TimePoint{} + 1s + 150ms;  // 30 ms after the last one
    // Even the newest text is dropped when it comes too soon, so the complete translation has to
    // travel in the outcome and not in a last snapshot.
    send_snapshot(throttle, &channel, "final");
    EXPECT_EQ(channel.sent.size(), 3u);
    clock.now = TimePoint{} + 1s;  // the clock reads earlier than the stamp
    // The last stamp is at 1.12 s and the clock now reads 1 s, an elapsed time of -120 ms. It must
    // count as too soon and not wrap into a huge unsigned gap.
    send_snapshot(throttle, &channel, "earlier");
    EXPECT_EQ(channel.sent.size(), 3u);
}

TEST(TranslateErrors, CodesAndDetails) {
    struct Case {
        TranslateError error;
        const char* code;
        std::optional<std::string> detail;
        const char* message;
    };
    // A known error type outranks the HTTP status: 500 with billing_error is billing, 500 with
    // rate_limit_error is rate_limited. Detail is filled for not_found, api_error and network, and
    // for a server error that has a request id, except signed_out, which drops it. The message
    // keeps the original status or code in each case.
    const Case cases[] = {
        {failure::NotConfigured{}, "not_configured", std::nullopt, "the translation service has not been set up"},
        {failure::MissingApiKey{}, "missing_api_key", std::nullopt, "no API key has been set"},
        {failure::Http{401, std::nullopt, "m"}, "bad_api_key", std::nullopt, "the service returned error 401: m"},
        {failure::Http{500, std::string("billing_error"), "m"}, "billing", std::nullopt, "the service returned error 500: m"},
        {failure::Http{404, std::nullopt, "gone"}, "not_found", std::string("404: gone"), "the service returned error 404: gone"},
        {failure::Http{500, std::string("rate_limit_error"), "m"}, "rate_limited", std::nullopt, "the service returned error 500: m"},
        {failure::Http{529, std::nullopt, "m"}, "overloaded", std::nullopt, "the service returned error 529: m"},
        {failure::Http{418, std::nullopt, "tea"}, "api_error", std::string("418: tea"), "the service returned error 418: tea"},
        {failure::Refused{}, "refused", std::nullopt, "the service declined to translate this text"},
        {failure::Empty{}, "empty", std::nullopt, "the translation came back empty"},
        {failure::Network{"boom"}, "network", std::string("boom"), "could not reach the service: boom"},
        {failure::Server{"busy", "m", std::string("app-1")}, "busy", std::string("app-1"), "the server reported busy: m"},
        {failure::Server{"internal", "m", std::nullopt}, "internal", std::nullopt, "the server reported internal: m"},
        {failure::Server{"signed_out", "m", std::string("app-2")}, "signed_out", std::nullopt, "the server reported signed_out: m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translate_error_code(c.error), c.code);
        EXPECT_EQ(translate_command_error(c.error).detail, c.detail) << c.code;
        EXPECT_EQ(translate_error_message(c.error), c.message);
    }
}

TEST(TranslateArguments, RequestBodyAndDecoding) {
    TranslateArgs args;
    args.text = "héllo";
    args.role = sessions::Role::ai;
    // Keys come out in alphabetical order and an empty context is still written as []. Role ai
    // means a reply to be read by the user, and é is written as UTF-8, not as an escape.
    EXPECT_EQ(translation_request_body(args, "en", "ko").dump(),
              R"({"context":[],"purpose":"REPLY_FOR_READER","source":"en","target":"ko","text":"héllo"})");
    // A role may also be an object whose single key is the variant name with a null value.
    args.role = decode_role(ordered_json::parse(R"({"me":null})"));
    // A context entry may be an object, with keys in any order and unknown ones such as x ignored,
    // or a pair with the speaker first and the text second.
    args.context = decode_context(ordered_json::parse(R"([{"text":"a","speaker":"assistant","x":1},["user","b"]])"));
    EXPECT_EQ(translation_request_body(args, "ko", "en").dump(),
              R"({"context":[{"speaker":"ASSISTANT","text":"a"},{"speaker":"USER","text":"b"}],)"
              R"("purpose":"PROMPT_FOR_AI","source":"ko","target":"en","text":"héllo"})");
    // In turn: an unknown speaker, a missing speaker, a pair without its text, and an object where
    // the list should be.
    for (const char* bad : {R"([{"speaker":"bot","text":"a"}])", R"([{"text":"a"}])", R"([["user"]])", R"({"a":1})"}) {
        EXPECT_THROW(decode_context(ordered_json::parse(bad)), commands::ArgumentError) << bad;
    }
    EXPECT_THROW(decode_role(ordered_json("robot")), commands::ArgumentError);
    EXPECT_THROW(decode_role(ordered_json(3)), commands::ArgumentError);
}

}  // namespace
}  // namespace kavo::translate
