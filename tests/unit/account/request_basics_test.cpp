// Request ids, local base URLs, header order on the wire (over TLS with the
// test CA), and how answers outside 200-299 are read, against a bare
// loopback listener.
#include <regex>

#include <gtest/gtest.h>

#include "service/api.h"
#include "net/local_endpoint.h"
#include "service/request_id.h"
#include "support/raw_http_server.h"
#include "support/standin.h"

namespace kavo::account {
namespace {

using kavo::test::RawHttpServer;

service::ServiceClient client_for(const std::string& base_url) {
    auto made = service::make_service_client(base_url, "9.8.7", net::HttpSettings{});
    EXPECT_TRUE(made.has_value());
    return *made;
}

// With counter 0 the clock value appears as plain hex padded to 16 digits, so 0xff becomes
// 00000000000000ff. Counter 1 changes the high digits as well, which keeps ids apart when two
// requests fall in the same nanosecond.
TEST(RequestId, IsAppAnd16LowerHexDigitsFromClockAndCounter) {
    EXPECT_EQ(service::request_id_from(0, 0), "app-0000000000000000");
    EXPECT_EQ(service::request_id_from(1, 1), "app-9e3779b97f4a7c14");
    EXPECT_EQ(service::request_id_from(0xff, 0), "app-00000000000000ff");
    // Same nanosecond, next counter value: a different id.
    EXPECT_NE(service::request_id_from(1234567890, 7), service::request_id_from(1234567890, 8));

    // The real clock and counter feed make_request_id, so the value can't be predicted; the test
    // checks its shape and that two ids made in a row differ.
    const std::regex form("^app-[0-9a-f]{16}$");
    std::string a = service::make_request_id(), b = service::make_request_id();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

TEST(LocalHost, OnlyLoopbackNamesCount) {
    struct Case {
        const char* url;
        bool local;
    };
    for (auto [url, local] : std::initializer_list<Case>{
             {"https://localhost:8787", true},
             {"http://127.0.0.1:8787", true},
             {"https://[::1]:9000", true},
             {"https://LOCALHOST", true},
             {"https://127.0.0.2", false},
             {"https://api.kavo.app", false},
             {"https://localhost.example.com", false},
             {"not a url", false},
             {"", false},
         }) {
        EXPECT_EQ(net::is_local_endpoint(url), local) << url;
    }
}

TEST(Headers, GoOutInTheirOrderWithTheTokenLast) {
    auto& standin = kavo::test::Standin::shared();  // for its test CA and certificate
    // Passing a certificate and key makes this listener speak TLS, and the client below must trust
    // the CA behind them or the send fails before any header is recorded.
    RawHttpServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", standin.cert_file(),
                         standin.key_file());
    auto service = standin.client({}, server.base_url());
    auto built = service::build_request(service, net::Method::get, "/api/v1/account", std::string("tok\twith-tab"));
    auto answer = service::send_request(built.request, "account", built.request_id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    EXPECT_EQ(answer->status(), 204);

    auto requests = server.requests();
    // Fatal on purpose, since the next line indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    // rfind with position 0 can match at the very start or not at all, so this is a "starts with"
    // check.
    EXPECT_EQ(head.rfind("GET /api/v1/account HTTP/1.1\r\n", 0), 0u) << head;
    // The line breaks on both sides of the needle make it match one complete header line, not a
    // part of a longer name or value.
    auto id = head.find("\r\nX-Request-Id: " + built.request_id + "\r\n");
    auto version = head.find("\r\nX-App-Version: 9.8.7\r\n");
    auto auth = head.find("\r\nAuthorization: Bearer tok\twith-tab\r\n");  // a tab is allowed
    // A missing header gives npos, the largest size_t, and would let an order check such as id <
    // version pass. The presence of the three headers is therefore settled before their order is
    // compared.
    ASSERT_NE(id, std::string::npos) << head;
    ASSERT_NE(version, std::string::npos) << head;
    ASSERT_NE(auth, std::string::npos) << head;
    EXPECT_LT(id, version);
    EXPECT_LT(version, auth);
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
}

// Without a token the header must be absent altogether, not sent with an empty value. The bare
// word is searched for, so a header with nothing after the name would be caught too.
TEST(Headers, NoAuthorizationWithoutAToken) {
    RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]");
    auto service = client_for(server.base_url());
    auto built = service::build_request(service, net::Method::get, "/api/v1/announcements", std::nullopt);
    auto answer = service::send_request(built.request, "announcements", built.request_id);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer->read_all(), "[]");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].find("Authorization"), std::string::npos);
}

TEST(Headers, JsonBodyIsCompactWithSortedKeys) {
    RawHttpServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    auto service = client_for(server.base_url());
    auto built = service::build_request(service, net::Method::patch, "/api/v1/account", std::string("t"));
    // ordered_json keeps insertion order and "text" goes in first, so the sorted keys seen on the
    // wire must come from the request code and not from this object.
    ordered_json body = ordered_json::object();
    body["text"] = "x";
    body["context"] = json::array();
    built.request.set_json_body(body);
    ASSERT_TRUE(service::send_request(built.request, "change nickname", built.request_id).has_value());
    const std::string raw = server.requests().at(0);
    EXPECT_EQ(raw.rfind("PATCH /api/v1/account HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(raw.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    // The body starts after the blank line; adding 4 skips its "\r\n\r\n".
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), R"({"context":[],"text":"x"})");
}

// What an answer outside 200-299 becomes.
TEST(ReadResponse, FillsTheServiceErrorOrItsDefaults) {
    // The expected outcome of one canned answer. An unusable code falls back by status: 401
    // becomes signed_out, the other statuses here become unavailable. An unusable message becomes
    // empty.
    struct Case {
        const char* name;
        std::string answer;
        std::uint16_t status;
        const char* code;
        const char* message;
        const char* request_id;  // nullptr: this request's own id
    };
    // Content-Length is computed from the body, so {"code":"signed_out"} is announced as 21 bytes
    // and the client reads it complete.
    auto with_body = [](int status, const char* reason, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n" +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    // Fields of the wrong type are dropped rather than failing the read: code 5 and message 7 on a
    // 404 give unavailable and an empty message. An array or HTML body counts as no fields, and a
    // redirect with no target is reported like any other status outside 200-299.
    const std::vector<Case> cases = {
        {"401 without a body", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 401,
         "signed_out", "", nullptr},
        {"401 naming signed_out", with_body(401, "Unauthorized", R"({"code":"signed_out"})"), 401, "signed_out", "",
         nullptr},
        {"503 without a body", "HTTP/1.1 503 Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 503,
         "unavailable", "", nullptr},
        {"404 with a number as code", with_body(404, "Not Found", R"({"code":5,"message":7})"), 404, "unavailable", "",
         nullptr},
        {"500 with all three", with_body(500, "Oops", R"({"code":"internal","message":"boom","requestId":"srv-1"})"),
         500, "internal", "boom", "srv-1"},
        {"500 not JSON", with_body(500, "Oops", "<html>"), 500, "unavailable", "", nullptr},
        {"401 array body", with_body(401, "Unauthorized", R"(["signed_out"])"), 401, "signed_out", "", nullptr},
        {"302 without a target", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 302,
         "unavailable", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A listener has one fixed answer, so each case starts its own.
        RawHttpServer server(c.answer);
        auto service = client_for(server.base_url());
        auto built = service::build_request(service, net::Method::get, "/api/v1/account", std::string("t"));
        auto answer = service::send_request(built.request, "account", built.request_id);
        ASSERT_FALSE(answer.has_value());
        // server() gives null when the error did not come from an answer, so this also proves that
        // the failure was not filed as unreachable.
        const service::ServerError* error = answer.error().server();
        ASSERT_NE(error, nullptr) << answer.error().text();
        EXPECT_EQ(error->status, c.status);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(error->request_id, c.request_id ? std::string(c.request_id) : built.request_id);
    }
}

// One form is for a server that answered, one for a server that could not be reached. The
// parentheses stay even when the message is empty, and the request id does not appear in the text.
TEST(AccountErrorText, HasItsTwoForms) {
    service::AccountError unavailable{service::ServerError{"unavailable", "", "app-1", 503}};
    service::AccountError internal{service::ServerError{"internal", "boom", "srv", 500}};
    EXPECT_EQ(unavailable.text(), "the server answered 503: unavailable ()");
    EXPECT_EQ(internal.text(), "the server answered 500: internal (boom)");
    EXPECT_EQ(service::unreachable_error("timed out").text(), "could not reach the server: timed out");
}

// build_request has no way to report failure, so a bad URL or header value is held until
// send_request, which must return an unreachable error without opening a connection.
TEST(BuildRequest, BadUrlAndBadHeadersFailAtSendWithoutConnecting) {
    RawHttpServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    auto service = client_for(server.base_url());

    // A line break in the token would end the Authorization line and start a second header.
    auto bad_token = service::build_request(service, net::Method::get, "/api/v1/account", std::string("s3cr3t\nX-Evil: 1"));
    auto a = service::send_request(bad_token.request, "account", bad_token.request_id);
    ASSERT_FALSE(a.has_value());
    EXPECT_TRUE(a.error().unreachable());
    EXPECT_EQ(a.error().text().find("s3cr3t"), std::string::npos) << "the token must not show: " << a.error().text();

    // DEL is a control character and is refused like the line break, while the tab in the header
    // order test is let through.
    auto del = service::build_request(service, net::Method::get, "/api/v1/account", std::string("tok\x7f"));
    EXPECT_FALSE(service::send_request(del.request, "account", del.request_id).has_value());

    auto header = service::build_request(service, net::Method::get, "/api/v1/announcements", std::nullopt);
    header.request.add_header("Accept-Language", "en\r\nX-Evil: 1");
    EXPECT_FALSE(service::send_request(header.request, "announcements", header.request_id).has_value());

    // Works on a copy and replaces base_url after the client was made, so the bad address first
    // meets the code at build and send time.
    service::ServiceClient broken = service;
    broken.base_url = "not a url";
    auto url = service::build_request(broken, net::Method::get, "/api/v1/account", std::nullopt);
    auto c = service::send_request(url.request, "account", url.request_id);
    ASSERT_FALSE(c.has_value());
    EXPECT_TRUE(c.error().unreachable());

    // The listener was up the whole time, so an empty list shows that the refusals came from the
    // client and not from a failed connection.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kavo::account
