// The client core against the stand-in service over HTTPS (test CA): what
// the service receives, how failed answers read, time-outs, proxies,
// redirects, refused tokens and cancellation.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "service/api.h"
#include "log/log.h"
#include "support/raw_http_server.h"
#include "support/standin.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "base/cancel_handle.h"

namespace kavo::service {
namespace {

using kavo::test::Standin;
using Clock = std::chrono::steady_clock;

// The log file of this test program, opened once.
using kavo::test::log_text;

// Uses the steady clock, so a change of the system time cannot upset the measured spans.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Leaves the other settings at their defaults, so a test can bring a time-out within a second or
// two.
net::HttpSettings read_timeout(int seconds) {
    net::HttpSettings settings;
    settings.read_timeout = std::chrono::seconds(seconds);
    return settings;
}

json translation_body(const std::string& text) {
    return {{"context", json::array()}, {"purpose", "PROMPT_FOR_AI"}, {"source", "ko"}, {"target", "en"}, {"text", text}};
}

class ServiceClientTest : public ::testing::Test {
protected:
    // log_text() is called here for its effect, before the first request; the text it returns is
    // dropped.
    static void SetUpTestSuite() {
        log_text();
        token_ = new std::string(Standin::shared().sign_up("client-test@example.com"));
    }
    static void TearDownTestSuite() {
        delete token_;
        token_ = nullptr;
    }
    Standin& standin() { return Standin::shared(); }
    const std::string& token() { return *token_; }

    BuiltRequest translation(const ServiceClient& service, const std::string& fault) {
        auto built = build_request(service, net::Method::post, "/api/v1/translations", token());
        built.request.add_header("Accept", "text/event-stream");
        if (!fault.empty()) built.request.add_header("X-Standin-Fault", fault);
        built.request.set_json_body(translation_body("안녕하세요, 반갑습니다"));
        return built;
    }

    // A pointer, so that the sign-up happens in the suite's set-up and not during static
    // initialisation. It is null before set-up and after tear-down.
    static std::string* token_;
};
std::string* ServiceClientTest::token_ = nullptr;

TEST_F(ServiceClientTest, TheServiceReceivesTheCommonHeaders) {
    auto service = standin().client();
    auto built = build_request(service, net::Method::get, "/api/v1/account", token());
    auto answer = send_request(built.request, "account", built.request_id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    auto account = json::parse(*answer->read_all());
    EXPECT_EQ(account["email"], "client-test@example.com");

    // Exactly one entry under this id also shows that the request was not sent twice.
    auto seen = standin().requests_with_id(built.request_id);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["headers"]["X-Request-Id"], built.request_id);
    EXPECT_EQ(seen[0]["headers"]["X-App-Version"], "9.8.7");
    EXPECT_EQ(seen[0]["headers"]["Authorization"], "Bearer " + token());
    EXPECT_NE(log_text().find("server: account [" + built.request_id + "] -> 200 in "), std::string::npos);
}

// The status alone settles the code when the body is empty: 401 gives "signed_out" and 503
// "unavailable", both with an empty message. With a JSON body the message is carried over.
TEST_F(ServiceClientTest, FailedAnswersBecomeServiceErrors) {
    struct Case {
        const char* fault;  // empty: a token the service does not know
        std::uint16_t status;
        const char* code;
        const char* message;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"unauthorized-empty", 401, "signed_out", ""},
             {"unavailable-empty", 503, "unavailable", ""},
             {"unavailable-json", 503, "unavailable", "the service is resting"},
             {"internal-json", 500, "internal", "something broke inside"},
             {"", 401, "signed_out", "this computer is not signed in"},
         }) {
        SCOPED_TRACE(c.fault);
        auto service = standin().client();
        auto built = build_request(service, net::Method::get, "/api/v1/account",
                                   *c.fault ? token() : std::string("not-a-token"));
        // Looks at the first character: for the empty fault that is the terminator, so no fault
        // header is sent and the unknown token alone brings the 401.
        if (*c.fault) built.request.add_header("X-Standin-Fault", c.fault);
        auto answer = send_request(built.request, "account", built.request_id);
        ASSERT_FALSE(answer.has_value());
        // Null when the failure was not an answer from the service, hence the check before the
        // fields are read.
        const ServerError* error = answer.error().server();
        ASSERT_NE(error, nullptr) << answer.error().text();
        EXPECT_EQ(error->status, c.status);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(error->request_id, built.request_id);
    }
    // A 5xx is logged at error level with the whole text.
    EXPECT_NE(log_text().find("[error] [kavo_lib::account::api] server: account ["), std::string::npos);
    // The empty brackets are where the service's message would stand; this line comes from the
    // case with no body.
    EXPECT_NE(log_text().find("the server answered 503: unavailable ()"), std::string::npos);
}

TEST_F(ServiceClientTest, AStalledAnswerFailsAfterTheReadTimeOut) {
    auto service = standin().client(read_timeout(1));
    auto built = build_request(service, net::Method::get, "/api/v1/account", token());
    built.request.add_header("X-Standin-Fault", "stall");
    built.request.add_header("X-Standin-Stall-Ms", "15000");
    auto start = Clock::now();
    auto answer = send_request(built.request, "account", built.request_id);
    double took = seconds_since(start);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().unreachable());
    EXPECT_FALSE(answer.error().cancelled());
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 8.0);
    // Searched with the request id, because the log also holds the lines of other tests.
    EXPECT_NE(log_text().find("[warning] [kavo_lib::account::api] server: account [" + built.request_id +
                              "] could not reach the server: "),
              std::string::npos);
}

TEST_F(ServiceClientTest, AStreamThatStallsMidwayFailsAfterTheReadTimeOut) {
    auto service = standin().client(read_timeout(1));
    auto built = translation(service, "stall-mid");
    built.request.add_header("X-Standin-Stall-Ms", "15000");
    auto answer = send_request(built.request, "translate", built.request_id);
    // The head has arrived, so sending succeeds; the stall only shows while the body is read.
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    std::string got;
    auto start = Clock::now();
    auto read = answer->for_each_chunk([&](std::string_view chunk) { got += chunk; });
    ASSERT_FALSE(read.has_value());
    EXPECT_FALSE(read.error().text.empty());
    EXPECT_LT(seconds_since(start), 8.0);
    // What came before the stall was still handed over to the callback.
    EXPECT_NE(got.find("event: snapshot"), std::string::npos);
}

TEST_F(ServiceClientTest, ASlowStreamIsNotCutHoweverLongItRuns) {
    auto service = standin().client(read_timeout(1));
    auto built = translation(service, "slow");
    // Nine steps of 300 ms take about 2.7 s in all, well over the 1 s time-out, while each pause
    // stays far below it. The time-out therefore has to measure silence and not total length.
    built.request.add_header("X-Standin-Steps", "9");
    built.request.add_header("X-Standin-Drip-Ms", "300");
    auto start = Clock::now();
    auto answer = send_request(built.request, "translate", built.request_id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    int chunks = 0;
    std::string got;
    auto read = answer->for_each_chunk([&](std::string_view chunk) {
        ++chunks;
        got += chunk;
    });
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_GT(seconds_since(start), 2.0);  // twice the read time-out
    // Fewer than the nine steps, since pieces that arrive close together may be delivered as one
    // chunk.
    EXPECT_GE(chunks, 6);
    EXPECT_NE(got.find("event: done\ndata: {\"text\":\"[ko→en] 안녕하세요, 반갑습니다\"}"), std::string::npos) << got;
}

// One byte every 1.5 s is live: against a read time-out of 2 s it must not
// be cut, neither by an averaged speed limit nor while the head is incomplete.
TEST_F(ServiceClientTest, AnAnswerDribblingOneByteAtATimeIsNotCut) {
    const auto every = std::chrono::milliseconds(1500);
    {
        SCOPED_TRACE("the body, from the stand-in");
        auto service = standin().client(read_timeout(2));
        auto built = build_request(service, net::Method::get, "/api/v1/account", token());
        built.request.add_header("X-Standin-Fault", "drip-bytes");
        // Five steps of 1.5 s come to about 7.5 s, which leaves room above the 6 s checked below.
        built.request.add_header("X-Standin-Steps", "5");
        built.request.add_header("X-Standin-Drip-Ms", std::to_string(every.count()));
        auto start = Clock::now();
        auto answer = send_request(built.request, "account", built.request_id);
        ASSERT_TRUE(answer.has_value()) << answer.error().text();
        auto body = answer->read_all();
        ASSERT_TRUE(body.has_value()) << body.error().text;
        EXPECT_GT(seconds_since(start), 6.0);  // three times the read time-out
        EXPECT_NE(body->find("client-test@example.com"), std::string::npos) << *body;
    }
    {
        SCOPED_TRACE("the head, from a bare listener");
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n";
        test::RawHttpServer server(head + "[]");
        // The drip begins at the first letter of "Content-Length", so the client waits with a
        // header line half read.
        server.drip(head.find("Content"), 5, every);  // inside one header line
        auto service = make_service_client(server.base_url(), "9.8.7", read_timeout(2));
        ASSERT_TRUE(service.has_value());
        auto built = build_request(*service, net::Method::get, "/api/v1/announcements", std::nullopt);
        auto start = Clock::now();
        auto answer = send_request(built.request, "announcements", built.request_id);
        ASSERT_TRUE(answer.has_value()) << answer.error().text();
        EXPECT_GT(seconds_since(start), 6.0);
        EXPECT_EQ(*answer->read_all(), "[]");
    }
}

// A connection closed too early must come back as an error and not as a shorter body, and must not
// pass for a cancellation.
TEST_F(ServiceClientTest, AStreamClosedMidwayIsAReadFailure) {
    auto service = standin().client();
    auto built = translation(service, "close-mid");
    auto answer = send_request(built.request, "translate", built.request_id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    auto read = answer->read_all();
    ASSERT_FALSE(read.has_value());
    EXPECT_FALSE(read.error().cancelled);
}

TEST_F(ServiceClientTest, ALocalServiceIsReachedPastADeadProxy) {
    // Restores the environment in its destructor, so a failed ASSERT that leaves the test early
    // does not pass the proxy settings on to later tests.
    struct SavedEnv {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const char* name, const char* value) {
            // The old value is copied before the variable is changed, because the pointer from
            // getenv() may not survive setenv(). A variable that did not exist is saved as empty
            // and removed again at the end.
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
        // Values go back in the order they were saved, so each name is to be set only once per
        // object.
        ~SavedEnv() {
            for (auto& [name, value] : saved) {
                if (value) ::setenv(name.c_str(), value->c_str(), 1);
                else ::unsetenv(name.c_str());
            }
        }
    } env;
    env.set("https_proxy", "http://127.0.0.1:9");
    env.set("HTTPS_PROXY", "http://127.0.0.1:9");
    // Cleared so that exceptions inherited from the surrounding shell cannot let a request past
    // the proxy and make this test pass for the wrong reason.
    env.set("all_proxy", nullptr);
    env.set("no_proxy", nullptr);
    env.set("NO_PROXY", nullptr);

    // Takes the port together with its colon, to put the same service behind the name localhost as
    // well.
    std::string port = standin().https_url().substr(standin().https_url().rfind(':'));
    for (std::string base : {standin().https_url(), "https://localhost" + port}) {
        auto service = standin().client({}, base);
        // The bypass must have been switched on from the address alone, as the settings passed in
        // are the defaults.
        ASSERT_TRUE(service.client->settings().bypass_proxy) << base;
        auto built = build_request(service, net::Method::get, "/api/v1/account", token());
        auto answer = send_request(built.request, "account", built.request_id);
        EXPECT_TRUE(answer.has_value()) << base << ": " << answer.error().text();
    }

    // The same request through a client that honours the proxy cannot get out.
    net::HttpSettings proxied;
    // With the test CA in place, an untrusted certificate cannot be the cause of the failure
    // expected below.
    proxied.ca_bundle = standin().ca_file();
    auto client = net::HttpClient::create(proxied);
    ASSERT_TRUE(client.has_value());
    net::Request through_proxy(*client, net::Method::get, standin().https_url() + "/api/v1/announcements");
    // The counter-check: if this succeeded, the proxy variables would not be in force and the loop
    // above would prove nothing.
    EXPECT_FALSE((*client)->send(through_proxy).has_value());
}

TEST_F(ServiceClientTest, ARedirectIsNotFollowed) {
    const int hits_before = standin().redirect_hits();
    auto service = standin().client();
    auto built = build_request(service, net::Method::get, "/api/v1/account", token());
    built.request.add_header("X-Standin-Fault", "redirect");
    auto answer = send_request(built.request, "account", built.request_id);
    ASSERT_FALSE(answer.has_value());
    const ServerError* error = answer.error().server();
    ASSERT_NE(error, nullptr) << answer.error().text();
    // The redirect itself is reported as a failed answer, with its own status.
    EXPECT_EQ(error->status, 302);
    EXPECT_EQ(error->code, "unavailable");
    EXPECT_EQ(standin().redirect_hits(), hits_before);
}

// Inside a header value a line feed would end the line and turn the rest into a header of its own.
TEST_F(ServiceClientTest, ATokenWithALineFeedIsRefusedBeforeSending) {
    auto service = standin().client();
    auto built = build_request(service, net::Method::get, "/api/v1/account", token() + "\nX-Injected: yes");
    auto answer = send_request(built.request, "account", built.request_id);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().unreachable());
    // Nothing with this id arrived, so the refusal happened on the client's side, although it
    // reads like an unreachable server.
    EXPECT_TRUE(standin().requests_with_id(built.request_id).empty());
    EXPECT_NE(log_text().find("server: account [" + built.request_id + "] could not reach the server: "),
              std::string::npos);
}

TEST_F(ServiceClientTest, CancellingStopsAWaitingRequestAtOnce) {
    auto service = standin().client();  // the full 120-second read time-out
    auto built = build_request(service, net::Method::get, "/api/v1/account", token());
    built.request.add_header("X-Standin-Fault", "stall");
    built.request.add_header("X-Standin-Stall-Ms", "20000");
    // Shared with the thread by value, so the handle lives on whichever side finishes last.
    auto handle = std::make_shared<CancelHandle>();
    built.request.set_cancel(handle);
    // The delay gives the request time to be sent and to be waiting for its answer when the cancel
    // comes.
    std::thread canceller([handle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        handle->cancel();
    });
    auto start = Clock::now();
    auto answer = send_request(built.request, "translate", built.request_id);
    double took = seconds_since(start);
    // Joined before the first ASSERT: leaving the test with a joinable thread would end the whole
    // program.
    canceller.join();
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().cancelled());
    EXPECT_LT(took, 0.9);  // well inside curl's own one-second poll
    // A cancellation is the caller's own wish, so it must not be logged as a failure to reach the
    // server.
    EXPECT_EQ(log_text().find("[" + built.request_id + "] could not reach"), std::string::npos);
}

TEST_F(ServiceClientTest, CancellingStopsAStreamAtOnce) {
    auto service = standin().client();
    auto built = translation(service, "slow");
    built.request.add_header("X-Standin-Steps", "50");
    built.request.add_header("X-Standin-Drip-Ms", "2000");
    auto handle = std::make_shared<CancelHandle>();
    built.request.set_cancel(handle);
    auto answer = send_request(built.request, "translate", built.request_id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    // Two layers: the outer one holds a failure, the inner one is empty at the end of the stream.
    // A first chunk shows that the stream is under way before it is cancelled.
    auto first = answer->next_chunk();
    ASSERT_TRUE(first.has_value() && first->has_value());
    // The steps are 2 s apart, so a cancel after 150 ms should fall into a pause, where only the
    // handle can wake the reader.
    std::thread canceller([handle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        handle->cancel();
    });
    auto start = Clock::now();
    std::optional<net::TransferFailure> failure;
    // Chunks that still arrive are passed over. A stream that ends normally leaves the loop
    // without a failure, and the ASSERT below catches that.
    while (!failure) {
        auto next = answer->next_chunk();
        if (!next) failure = next.error();
        else if (!*next) break;
    }
    canceller.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->cancelled);
    EXPECT_LT(seconds_since(start), 0.9);
}

TEST_F(ServiceClientTest, RequestsShareConnectionsAndRunInParallel) {
    auto service = standin().client();
    // Returns the client's port as the service saw it; two requests with the same port used the
    // same connection.
    auto port_of = [&] {
        auto built = build_request(service, net::Method::get, "/api/v1/account", token());
        auto answer = send_request(built.request, "account", built.request_id);
        EXPECT_TRUE(answer.has_value());
        // The body is read to its end, because a connection with unread data cannot be used again.
        if (answer) (void)answer->read_all();
        return standin().requests_with_id(built.request_id).at(0)["remotePort"].get<int>();
    };
    int first = port_of();
    EXPECT_EQ(port_of(), first);  // the same connection again

    // Atomic, as six threads count at once. Six threads with five requests each make the 30
    // expected below, and a request counts only when its whole body was read.
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto built = translation(service, "");
                auto answer = send_request(built.request, "translate", built.request_id);
                if (answer && answer->read_all().has_value()) ++ok;
            }
        });
    }
    // The threads hold references to locals of this test, so they must all end before it returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 30);
}

TEST_F(ServiceClientTest, TheTokenNeverReachesTheLog) {
    auto service = standin().client(read_timeout(1));
    // One request each for a good answer, a 503, a 401 and a time-out, since each takes a
    // different path to the log.
    for (const char* fault : {"", "unavailable-json", "unauthorized-empty", "stall"}) {
        auto built = build_request(service, net::Method::get, "/api/v1/account", token());
        if (*fault) built.request.add_header("X-Standin-Fault", fault);
        built.request.add_header("X-Standin-Stall-Ms", "5000");
        (void)send_request(built.request, "account", built.request_id);
    }
    std::string text = log_text();
    // Shows that the requests were logged at all; without it, the two absences below would also
    // hold for an empty log.
    EXPECT_NE(text.find("server: account ["), std::string::npos);
    EXPECT_EQ(text.find(token()), std::string::npos);
    EXPECT_EQ(text.find("Bearer"), std::string::npos);
}

}  // namespace
}  // namespace kavo::service
