// Strict reading of the service's account records, the error mapping, the
// computer's name and path segments: no service needed.
#include <gtest/gtest.h>

#include "account/account_requests.h"
#include "account/computer.h"
#include "account/service_records.h"

namespace kavo::account {
namespace {

// One body and what the reader should make of it. An empty error_part matches whatever text comes
// back, because find("") returns 0; it is used where the JSON itself is broken and the wording is
// not pinned.
struct ReadCase {
    const char* body;
    bool readable;
    const char* error_part;  // a piece of the reader's text when unreadable
};

// Absent flags and an absent bannedReason are fine, and unknown fields are skipped. A null is
// accepted for bannedReason but not for banned, and a repeated field is an error rather than the
// last one winning.
TEST(AccountViewReader, ReadsStrictly) {
    const ReadCase cases[] = {
        {R"({"id":"a1","email":"e@x","nickname":"N","hasPassword":true,"banned":true,"bannedReason":"spam"})", true, ""},
        {R"({"id":"a1","email":"e@x","nickname":"N"})", true, ""},
        {R"({"id":"a1","email":"e@x","nickname":"N","bannedReason":null,"extra":{"x":[1]}})", true, ""},
        {R"({"id":"a1","nickname":"N"})", false, "missing field `email`"},
        {R"({"id":"a1","email":"e@x","email":"f@x","nickname":"N"})", false, "duplicate field `email`"},
        {R"({"id":1,"email":"e@x","nickname":"N"})", false, "invalid type: integer `1`, expected a string"},
        {R"({"id":"a1","email":"e@x","nickname":"N","hasPassword":"yes"})", false, "expected a boolean"},
        {R"({"id":"a1","email":"e@x","nickname":"N","banned":null})", false, "expected a boolean"},
        {R"({"id":"a1","email":"e@x","nickname":"N","bannedReason":5})", false, "expected a string"},
        {R"([{"id":"a1","email":"e@x","nickname":"N"}])", false, "invalid type: sequence"},
        {R"(not json)", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        auto read = read_account_view(c.body);
        // Must be fatal: if the outcome is the wrong way round, the next line would ask a
        // successful read for its error.
        ASSERT_EQ(read.has_value(), c.readable) << c.body;
        if (!c.readable) EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
}

// The input has its keys in another order plus an unknown one. The written text follows the view's
// own order, drops the unknown key, and spells out the defaults: false for both flags, null for
// the reason.
TEST(AccountViewReader, DefaultsAndWritesInItsOrder) {
    auto plain = read_account_view(R"({"nickname":"N","email":"e@x","id":"a1","unknown":true})");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(to_json_text(write_account_view(*plain)),
              R"({"id":"a1","email":"e@x","nickname":"N","hasPassword":false,"banned":false,"bannedReason":null})");
    auto barred = read_account_view(R"({"id":"a","email":"e","nickname":"n","banned":true,"bannedReason":"why"})");
    ASSERT_TRUE(barred.has_value());
    EXPECT_EQ(write_account_view(*barred)["bannedReason"], "why");
}

// A reader returns the whole list or an error, never the good items alone, so a caller can't
// mistake a partly read list for a complete one.
TEST(ListReaders, OneBadItemSpoilsTheWholeList) {
    const std::string device =
        R"({"id":"d1","name":"box","platform":"linux","signedInAt":"t1","lastSeenAt":"t2","current":true})";
    const std::string with_one = "[" + device + "]";
    struct ListCase {
        std::string body;
        bool readable;
        std::string error_part;
    };
    // The fourth case puts a valid device before one whose "current" is text, so the reader has to
    // fail after it has already accepted an item. An object wrapping the list is refused as well.
    const ListCase devices[] = {
        {"[]", true, ""},
        {with_one, true, ""},
        {R"([{"id":"d1","name":"box","platform":"linux","signedInAt":"t1","current":true}])", false,
         "missing field `lastSeenAt`"},
        {"[" + device + R"(,{"id":"d2","name":"b","platform":"p","signedInAt":"t","lastSeenAt":"t","current":"no"}])",
         false, "expected a boolean"},
        {R"({"devices":[]})", false, "invalid type: map, expected a sequence"},
    };
    for (const auto& c : devices) {
        auto read = read_device_list(c.body);
        ASSERT_EQ(read.has_value(), c.readable) << c.body;
        if (!c.readable) EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
    // Reading and writing back gives the same text as the input device, so no field is lost or
    // reordered on the way.
    auto one = read_device_list(with_one);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(to_json_text(write_device_view(one->at(0))),
              R"({"id":"d1","name":"box","platform":"linux","signedInAt":"t1","lastSeenAt":"t2","current":true})");

    // The first notice is good and the second lacks startsAt. The same first notice is read alone
    // below, which shows that the second one caused the failure.
    auto notices = read_announcement_list(
        R"([{"startsAt":"s","body":"b\nc","title":"t","id":"n1","x":1},{"id":"n2","title":"t","body":"b"}])");
    ASSERT_FALSE(notices.has_value());
    EXPECT_NE(notices.error().find("missing field `startsAt`"), std::string::npos);
    auto fine = read_announcement_list(R"([{"startsAt":"s","body":"b\nc","title":"t","id":"n1","x":1}])");
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(to_json_text(write_announcement(fine->at(0))), R"({"id":"n1","title":"t","body":"b\nc","startsAt":"s"})");
}

// The token is the one field needed; others such as "expires" are ignored. Two tokens are refused
// because there would be no telling which one is meant.
TEST(SignedInReader, NeedsOneTextToken) {
    const ReadCase cases[] = {
        {R"({"token":"abc","expires":"later"})", true, ""},
        {R"({})", false, "missing field `token`"},
        {R"({"token":"a","token":"b"})", false, "duplicate field `token`"},
        {R"({"token":7})", false, "expected a string"},
        {"<html>", false, ""},
    };
    for (const auto& c : cases) {
        auto read = read_signed_in(c.body);
        ASSERT_EQ(read.has_value(), c.readable) << c.body;
        if (c.readable) EXPECT_EQ(read->token, "abc");
        else EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
}

// The detail is what a person can pass on: the reason when the server was unreachable, the request
// id for internal and unavailable, nothing otherwise. The code passes through unchanged, even when
// empty, and the server's message ("boom", "nope") is not carried as the detail.
TEST(CommandErrorFromAccount, RequestIdOnlyForInternalAndUnavailable) {
    struct Case {
        service::AccountError error;
        const char* code;
        std::optional<std::string> detail;
    };
    // Codes are compared exactly, so "Internal" with a capital gets no request id although its
    // status is 500.
    const Case cases[] = {
        {service::unreachable_error("connection refused"), "server_unreachable", "connection refused"},
        {{service::ServerError{"internal", "boom", "req-1", 500}}, "internal", "req-1"},
        {{service::ServerError{"unavailable", "", "req-2", 503}}, "unavailable", "req-2"},
        {{service::ServerError{"Internal", "", "req-3", 500}}, "Internal", std::nullopt},
        {{service::ServerError{"signed_out", "", "req-4", 401}}, "signed_out", std::nullopt},
        {{service::ServerError{"code_wrong", "nope", "req-5", 400}}, "code_wrong", std::nullopt},
        {{service::ServerError{"", "", "req-6", 400}}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        commands::CommandError mapped = command_error_from_account(c.error);
        EXPECT_EQ(mapped.code, c.code);
        EXPECT_EQ(mapped.detail, c.detail) << c.code;
    }
}

// One trailing ".local" is cut, in lower case only, so devbox.local.local keeps one of the two. If
// nothing is left the name is "Computer". A byte that is not valid UTF-8 becomes U+FFFD (EF BF
// BD), so the name can go into JSON, and spaces stay.
TEST(ComputerName, FromTheHostName) {
    const std::pair<std::string, std::string> cases[] = {
        {"devbox", "devbox"},
        {"devbox.local", "devbox"},
        {"devbox.LOCAL", "devbox.LOCAL"},
        {"devbox.local.local", "devbox.local"},
        {".local", "Computer"},
        {"", "Computer"},
        {"box\xff", "box\xEF\xBF\xBD"},
        {" spaced ", " spaced "},
    };
    for (const auto& [host, name] : cases) EXPECT_EQ(computer_name_from_host(host), name) << host;
    // The real host name differs by machine, so the check is that there is some name.
    EXPECT_FALSE(computer_name().empty());
}

// The keys come out in alphabetical order, so the text sent is the same whatever order the
// arguments are stored in.
TEST(DeviceIdentity, SortedKeys) {
    EXPECT_EQ(device_identity("1.2.3", "box", "linux").dump(),
              R"({"appVersion":"1.2.3","deviceName":"box","platform":"linux"})");
}

// Dots are escaped when the id is exactly "." or "..", because URL handling would take those as
// steps in the path; v1.2 keeps its dot. A percent sign becomes %25 so that it can't be read as
// the start of an escape, and UTF-8 is escaped byte by byte: C3 A9 gives %C3%A9.
TEST(PathSegment, NeverMoreThanOneSegment) {
    const std::pair<std::string, std::string> cases[] = {
        {"dev-1a2b", "dev-1a2b"},
        {"a/b", "a%2Fb"},
        {"a b?c#d%", "a%20b%3Fc%23d%25"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"v1.2", "v1.2"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const auto& [id, segment] : cases) EXPECT_EQ(path_segment(id), segment) << id;
}

}  // namespace
}  // namespace kavo::account
