// The support chat commands against the stand-in service: requests sent,
// answers read, pictures, the log tail, and the refusals.
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "service/api.h"
#include "account/sign_in_token.h"
#include "support/support_commands.h"
#include "support/support_requests.h"
#include "log/log.h"
#include "shell/paths.h"
#include "state/app_state.h"
#include "state/settings_reader.h"
#include "support/answer_value.h"
#include "support/standin.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavo::support {
namespace {

using net::Method;
using test::Standin;
using test::TempDir;

using test::log_text;

// The counter keeps addresses apart within one run, and the process id keeps apart runs that
// overlap, so no sign-up meets an address already taken by another test.
std::string fresh_email() {
    static int n = 0;
    return fmt::format("support{}-{}@example.com", ++n, ::getpid());
}

using test::keys_of;

// The error is read only when the answer holds no value. A success gives the string "no error"
// instead, so comparing it with an expected error object fails plainly.
template <class Answer>
ordered_json error_of(const Answer& answer) {
    return answer ? ordered_json("no error") : commands::serialize_command_error(answer.error());
}

class SupportCommands : public ::testing::Test {
protected:
    // Called once before the first test with its result dropped. The tests later search log_text()
    // for the lines their commands wrote.
    static void SetUpTestSuite() { log_text(); }
    // The service is shared between tests, so a queued fault that a failed test did not use up
    // would otherwise strike the next one.
    void TearDown() override { standin().clear_faults(); }

    // One service answers for all the tests here, so its request list may hold earlier tests'
    // requests. Tests therefore compare counts before and after, or look for the newest match.
    Standin& standin() { return Standin::shared(); }

    // Fills in email and token, which staff_reply() and the later token checks rely on. The check
    // is EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string sign_up_here() {
        email = fresh_email();
        token = standin().sign_up(email);
        EXPECT_TRUE(account::store_token(*state, token).has_value());
        return token;
    }
    // Needs sign_up_here() first: the reply is addressed by the email member, which is empty until
    // then.
    void staff_reply(const std::string& text = "We are on it.") {
        standin().control(Method::post, "/_test/support/reply", json{{"email", email}, {"body", text}});
    }
    ordered_json requests() { return standin().control(Method::get, "/_test/requests"); }
    // Walks the recorded requests from the newest back, so an earlier request to the same target
    // does not hide the latest. The target is compared exactly, percent-encoding included.
    ordered_json last_request(const std::string& method, const std::string& target) {
        ordered_json all = requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)["method"] == method && (*it)["target"] == target) return *it;
        }
        // Becomes a JSON null, which callers test with is_null() when the request may not have
        // been made.
        return nullptr;
    }
    // The path comes from shell::paths and not from root, so tests that need the file create its
    // directory themselves.
    std::filesystem::path app_log() { return *shell::paths::log_dir() / "kavo.log"; }

    // Must stay above state: members are initialized in the order they are declared, and state's
    // initializer takes its directories from root.
    TempDir root;
    // GoogleTest builds a new fixture for each test, so each starts with its own state and no
    // stored token until sign_up_here() runs.
    std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>(root / "config", root / "data",
                                                                 state::read_settings(root / "config"), state::Ledger{},
                                                                 standin().client());
    std::string email;
    std::string token;
};

TEST_F(SupportCommands, SendReadAndCountReplies) {
    sign_up_here();
    auto empty = test::as_json(support_thread(*state, "en"));
    ASSERT_TRUE(empty) << error_of(empty);
    EXPECT_EQ(keys_of(*empty), (std::vector<std::string>{"hours", "status", "messages"}));
    EXPECT_TRUE((*empty)["messages"].empty());

    auto sent = test::as_json(support_send(*state, "  hello  ", {}, false, "en"));
    ASSERT_TRUE(sent) << error_of(sent);
    ASSERT_EQ((*sent)["messages"].size(), 2u);  // the message and the automatic answer
    const auto& mine = (*sent)["messages"][0];
    EXPECT_EQ(keys_of(mine), (std::vector<std::string>{"id", "author", "body", "pictures", "createdAt"}));
    EXPECT_EQ(mine["author"], "USER");
    EXPECT_EQ(mine["body"], "hello");
    EXPECT_EQ((*sent)["messages"][1]["author"], "AUTO");
    // The logged length is that of the text as typed: "  hello  " counts 9, while the body sent is
    // the trimmed "hello" of 5.
    EXPECT_NE(log_text().find("writing to customer service (9 chars, 0 pictures, log not included)"), std::string::npos);

    auto request = last_request("POST", "/api/v1/support/messages");
    ASSERT_FALSE(request.is_null());
    // The recorded body is raw text, so this also fixes the key order and that a log left out is
    // sent as an explicit null.
    EXPECT_EQ(request["body"], R"({"appLog":null,"body":"hello","pictures":[],"platform":"linux"})");
    EXPECT_EQ(request["headers"]["Authorization"], "Bearer " + token);

    staff_reply();
    staff_reply();
    auto unread = test::as_json(support_unread(*state));
    ASSERT_TRUE(unread);
    // Two staff replies count two; the automatic answer received with the sent message adds
    // nothing to the number here.
    EXPECT_EQ(*unread, 2);
    EXPECT_EQ(state->unread_replies.load(), 2u);

    auto read = test::as_json(support_read(*state));
    ASSERT_TRUE(read) << error_of(read);
    EXPECT_TRUE(read->is_null());
    EXPECT_EQ(state->unread_replies.load(), 0u);
    // Asks the service again, so the zero is shown to hold there too and not just in the local
    // count.
    EXPECT_EQ(*test::as_json(support_unread(*state)), 0);
}

TEST_F(SupportCommands, SendsTheLogTailWhenAsked) {
    sign_up_here();
    std::filesystem::create_directories(app_log().parent_path());
    test::write_file(app_log(), "first line\nsecond line\n");
    auto sent = test::as_json(support_send(*state, "with log", {}, true, "en"));
    ASSERT_TRUE(sent) << error_of(sent);
    auto body = json::parse(last_request("POST", "/api/v1/support/messages")["body"].get<std::string>());
    // The file is far shorter than the tail limit, so it arrives whole, with its first line kept.
    EXPECT_EQ(body["appLog"], "first line\nsecond line\n");
    EXPECT_NE(log_text().find("(8 chars, 0 pictures, log included)"), std::string::npos);

    // With the file gone, the request for a log is not an error: the message still goes out with a
    // null appLog, and the log line reports what was attached, not what was asked for.
    std::filesystem::remove(app_log());
    ASSERT_TRUE(test::as_json(support_send(*state, "no log file", {}, true, "en")));
    body = json::parse(last_request("POST", "/api/v1/support/messages")["body"].get<std::string>());
    EXPECT_TRUE(body["appLog"].is_null());
    EXPECT_NE(log_text().find("(11 chars, 0 pictures, log not included)"), std::string::npos);
}

TEST_F(SupportCommands, UploadsAPictureAndShowsItAsADataUrl) {
    sign_up_here();
    // The length 8 is given explicitly so that exactly the signature bytes are taken. The filler
    // byte 0x07 then shows up in the base64 check below.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07');
    commands::RawBody raw{png, {{"x-content-type", "image/png"}}};
    auto id = test::as_json(support_upload(*state, &raw));
    ASSERT_TRUE(id) << error_of(id);
    auto upload = last_request("POST", "/api/v1/support/pictures");
    EXPECT_EQ(upload["headers"]["Content-Type"], "image/png");

    // An empty text is accepted when a picture goes with it.
    auto sent = test::as_json(support_send(*state, "", {id->get<std::string>()}, false, "en"));
    ASSERT_TRUE(sent) << error_of(sent);
    EXPECT_EQ((*sent)["messages"][0]["pictures"], ordered_json::array({*id}));

    auto picture = test::as_json(support_picture(*state, id->get<std::string>()));
    ASSERT_TRUE(picture) << error_of(picture);
    const std::string url = picture->get<std::string>();
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << url.substr(0, 40);
    // The prefix is 22 characters long. Twelve base64 characters hold 9 bytes: the 8 of the
    // signature and the first 0x07, which gives the final "H".
    EXPECT_EQ(url.substr(22, 12), "iVBORw0KGgoH");  // the PNG signature, then the pixels
}

TEST_F(SupportCommands, RefusesPicturesOfOtherKindsAndSizes) {
    sign_up_here();
    const auto before = requests().size();
    // The oversized case carries an accepted media type and is one byte over the limit, so size
    // alone can be the reason for its refusal.
    struct Case {
        commands::RawBody raw;
        const char* code;
    } cases[] = {
        {{"<svg xmlns='http://www.w3.org/2000/svg'/>", {{"x-content-type", "image/svg+xml"}}}, "picture_kind"},
        {{"bytes", {}}, "picture_kind"},                                         // no media type
        {{"bytes", {{"x-content-type", "image/p\xc3\xa4ng"}}}, "picture_kind"},  // not ASCII
        {{"text", {{"x-content-type", "text/html"}}}, "picture_kind"},
        {{std::string(PICTURE_UPLOAD_LIMIT + 1, 'x'), {{"x-content-type", "image/jpeg"}}}, "picture_too_large"},
    };
    for (const auto& c : cases) {
        auto answer = test::as_json(support_upload(*state, &c.raw));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, c.code);
    }
    EXPECT_EQ(requests().size(), before);  // nothing was sent

    // JSON instead of bytes: refused before the token is even looked at.
    ASSERT_TRUE(account::store_token(*state, std::nullopt).has_value());
    // A null body pointer stands for a call that brought no raw bytes. Were the token checked
    // first, the code would be signed_out, since none is stored now.
    auto json_body = test::as_json(support_upload(*state, nullptr));
    ASSERT_FALSE(json_body);
    EXPECT_EQ(error_of(json_body), ordered_json::parse(R"({"code":"invalid_request","detail":"expected the picture's bytes"})"));
}

// The id is percent-encoded before it enters the path: "/" becomes %2F, "?" %3F, "=" %3D and "#"
// %23. Left as they are, these characters would point the request at another resource or cut it
// short.
TEST_F(SupportCommands, APictureIdIsOnePathSegment) {
    sign_up_here();
    auto answer = test::as_json(support_picture(*state, "../account?x=1#y"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "picture_deleted");
    EXPECT_FALSE(last_request("GET", "/api/v1/support/pictures/..%2Faccount%3Fx%3D1%23y").is_null());
}

// Case is folded and parameters after ";" are dropped before the comparison. The whole type must
// then match: "image/png-x" is refused although it begins with an accepted one.
TEST_F(SupportCommands, MediaTypesOfPicturesShown) {
    struct Case {
        const char* given;
        std::optional<std::string> taken;
    } cases[] = {
        {"image/png", "image/png"},   {"IMAGE/JPEG", "image/jpeg"},        {"image/gif", "image/gif"},
        {"image/webp; q=1", "image/webp"}, {"image/svg+xml", std::nullopt}, {"text/html", std::nullopt},
        {"image/png-x", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(picture_media_type(c.given), c.taken) << c.given;
}

TEST_F(SupportCommands, AMessageWhileSignedOut) {
    std::filesystem::create_directories(app_log().parent_path());
    test::write_file(app_log(), "a log line\n");
    // Both the address and the message are trimmed before sending, while the log line below counts
    // the untrimmed " help me " as 9 characters.
    auto answer = test::as_json(support_signed_out(*state, " me@example.com ", " help me ", true, "en"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_TRUE(test::answer_value(*answer).is_null());
    auto request = last_request("POST", "/api/v1/support/signed-out");
    EXPECT_EQ(request["body"], R"({"appLog":"a log line\n","body":"help me","email":"me@example.com","platform":"linux"})");
    EXPECT_FALSE(request["headers"].contains("Authorization"));
    EXPECT_NE(log_text().find("writing to customer service signed out (9 chars)"), std::string::npos);

    // The service's "signed_out" is answered as it is; the stored token stays.
    sign_up_here();
    // A token is stored by now, so this shows that a refusal on this path, unlike one on a path
    // that uses the token, does not sign the computer out.
    standin().queue_fault(json{{"fault", "unauthorized-empty"}, {"path", "/api/v1/support/signed-out"}});
    auto refused = test::as_json(support_signed_out(*state, "me@example.com", "x", false, "en"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "signed_out");
    EXPECT_EQ(account::load_token(*state), token);
}

// The interface's language goes as Accept-Language, as with announcements and
// updates, so that the service answers in it: its opening hours, and the
// e-mail that answers a signed-out message.
TEST_F(SupportCommands, AskInTheInterfaceLanguage) {
    sign_up_here();
    ASSERT_TRUE(test::as_json(support_thread(*state, "ja")));
    EXPECT_EQ(last_request("GET", "/api/v1/support")["headers"]["Accept-Language"], "ja");
    ASSERT_TRUE(test::as_json(support_send(*state, "hello", {}, false, "zh-Hans")));
    EXPECT_EQ(last_request("POST", "/api/v1/support/messages")["headers"]["Accept-Language"], "zh-Hans");
    // Goes to the signed-out path even though a token is stored.
    ASSERT_TRUE(test::as_json(support_signed_out(*state, "me@example.com", "hello", false, "ko")));
    EXPECT_EQ(last_request("POST", "/api/v1/support/signed-out")["headers"]["Accept-Language"], "ko");
}

TEST_F(SupportCommands, WithoutATokenNothingIsSent) {
    const auto before = requests().size();
    // The type is an accepted one, so the upload gets past the kind check and is refused for the
    // missing token.
    commands::RawBody raw{"png", {{"x-content-type", "image/png"}}};
    // All six commands run while the list is built, before the first check in the loop body.
    for (const auto& answer : {test::as_json(support_thread(*state, "en")), test::as_json(support_unread(*state)), test::as_json(support_read(*state)),
                               test::as_json(support_send(*state, "  hi there ", {}, false, "en")), test::as_json(support_upload(*state, &raw)),
                               test::as_json(support_picture(*state, "p"))}) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(error_of(answer), ordered_json::parse(R"({"code":"signed_out","detail":null})"));
    }
    EXPECT_EQ(requests().size(), before);
    // The line is logged before the token is looked for, so it appears although nothing was sent.
    // "  hi there " is 11 characters untrimmed.
    EXPECT_NE(log_text().find("writing to customer service (11 chars, 0 pictures, log not included)"),
              std::string::npos);
}

TEST_F(SupportCommands, ARefusedTokenSignsThisComputerOut) {
    sign_up_here();
    // Starts from a count other than zero, so the zero at the end can only come from the signing
    // out.
    state->unread_replies.store(4);
    standin().queue_fault(json{{"fault", "unauthorized-empty"}, {"path", "/api/v1/support/unread"}});
    auto answer = test::as_json(support_unread(*state));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "signed_out");
    EXPECT_FALSE(account::load_token(*state));
    EXPECT_EQ(state->unread_replies.load(), 0u);  // signing out starts the count afresh
}

TEST_F(SupportCommands, AnUnreadableThreadIsServerUnreachable) {
    sign_up_here();
    // The service leaves "hours" out of its answer. The strict reader refuses the thread, and the
    // command reports that as server_unreachable, with the detail going to the log.
    standin().queue_fault(json{{"fault", "missing-field"}, {"path", "/api/v1/support"}, {"dropKey", "hours"}});
    auto answer = test::as_json(support_thread(*state, "en"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "server_unreachable");
    EXPECT_NE(log_text().find("server: customer service ["), std::string::npos);
    EXPECT_NE(log_text().find("answer could not be read"), std::string::npos);
}

// An unknown key such as "x" is ignored, an empty "hours" is accepted, and missing "pictures" read
// as an empty list. Writing puts the keys in a fixed order and includes the empty list.
TEST(SupportRecords, ReadsThreadsStrictly) {
    auto thread = read_support_thread(
        R"({"status":"OPEN","hours":"","messages":[{"id":"m","author":"STAFF","body":"b","createdAt":"t","x":1}]})");
    ASSERT_TRUE(thread) << thread.error();
    EXPECT_TRUE(thread->messages[0].pictures.empty());
    EXPECT_EQ(write_support_thread(*thread).dump(),
              R"({"hours":"","status":"OPEN","messages":[{"id":"m","author":"STAFF","body":"b","pictures":[],"createdAt":"t"}]})");
    // In turn: a null where text is needed, a missing list, a repeated key, "pictures" present but
    // null, and text after the closing brace. Leaving "pictures" out is allowed; null is not.
    for (const char* bad : {R"({"hours":null,"status":"s","messages":[]})", R"({"hours":"h","status":"s"})",
                            R"({"hours":"h","hours":"h","status":"s","messages":[]})",
                            R"({"hours":"h","status":"s","messages":[{"id":"m","author":"a","body":"b","createdAt":"t","pictures":null}]})",
                            R"({"hours":"h","status":"s","messages":[]} x)"}) {
        EXPECT_FALSE(read_support_thread(bad)) << bad;
    }
    // The largest value of an unsigned 32-bit integer is still read; one more, a negative, a
    // fraction, a missing key and a repeated key are refused.
    EXPECT_EQ(*read_unread(R"({"unread":4294967295})"), 4294967295u);
    for (const char* bad : {R"({"unread":4294967296})", R"({"unread":-1})", R"({"unread":1.5})", R"({})",
                            R"({"unread":1,"unread":2})"}) {
        EXPECT_FALSE(read_unread(bad)) << bad;
    }
}

TEST(LogTail, CutsOnACharacterAndALineStart) {
    using support::cut_log_tail;
    const std::size_t n = LOG_TAIL_BYTES;
    // Text of exactly the limit comes back whole, even with no line break in it.
    const std::string exact(n, 'a');
    EXPECT_EQ(cut_log_tail(exact), exact);

    // The last n bytes begin at the line break itself, so the tail starts just after it and holds
    // n - 1 bytes.
    const std::string one_more = "b\n" + std::string(n - 1, 'a');  // 120001 bytes
    EXPECT_EQ(cut_log_tail(one_more), std::string(n - 1, 'a'));

    // The last n bytes hold no line break to move to, so they are all kept rather than dropped.
    const std::string no_break = std::string(10, 'z') + std::string(n, 'q');
    EXPECT_EQ(cut_log_tail(no_break), std::string(n, 'q'));

    // The cut falls in the middle of "한" (three bytes): it moves to the next
    // character, then past the next line break.
    std::string wide = "x\xed\x95\x9c" + std::string("rest of line\n") + std::string(n - 14, 'L');
    // With 3 bytes too many the cut lands on index 3, the character's last byte. It moves to index
    // 4, then past the 13 bytes of "rest of line" and its break, leaving n - 14.
    ASSERT_EQ(wide.size(), n + 3);
    EXPECT_EQ(cut_log_tail(wide), std::string(n - 14, 'L'));
    // This is n + 2 bytes, so the cut lands on index 2, inside the character, and moves to index
    // 4. With no break after it, n - 2 bytes remain.
    std::string wide_no_break = "x\xed\x95\x9c" + std::string(n - 2, 'L');
    auto tail = cut_log_tail(wide_no_break);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, std::string(n - 2, 'L'));  // began at the next character, never inside one

    // Bytes that are not valid UTF-8 give no tail at all, even when the text is short enough to
    // need no cut.
    EXPECT_FALSE(cut_log_tail("ok\xff\xfe"));
}

}  // namespace
}  // namespace kavo::support
