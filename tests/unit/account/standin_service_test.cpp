// The stand-in service itself: every call the app makes answers as the app
// expects, checks its token, and misbehaves when asked to.
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "service/api.h"
#include "support/standin.h"
#include "support/temp_dir.h"

namespace kavo::account {
namespace {

using kavo::test::Standin;

// One call's outcome flattened for easy comparison. The body and content type are filled for a
// successful answer, the code for an error the server sent.
struct Answer {
    int status = 0;  // 0: unreachable
    std::string body;
    std::string code;  // the service's error code
    std::optional<std::string> content_type;
};

class StandinServiceTest : public ::testing::Test {
protected:
    // Builds the request through the app's own service code, so these tests cover the same path
    // the app uses. A fault named here goes out as a header and applies to this one request,
    // unlike faults queued through the control call.
    Answer call(net::Method method, const std::string& path, const std::optional<std::string>& token,
                const std::optional<json>& body = {}, const std::string& fault = {}) {
        auto built = service::build_request(service_, method, path, token);
        if (body) built.request.set_json_body(*body);
        if (!fault.empty()) built.request.add_header("X-Standin-Fault", fault);
        return finish(built);
    }
    // Split from call() so that tests can add headers or a body that is not JSON before sending.
    Answer finish(service::BuiltRequest& built) {
        auto answer = service::send_request(built.request, "stand-in test", built.request_id);
        Answer out;
        if (!answer) {
            // An error that did not come from the server has no ServerError, so status keeps its
            // 0.
            if (auto* s = answer.error().server()) {
                out.status = s->status;
                out.code = s->code;
            }
            return out;
        }
        out.status = answer->status();
        out.content_type = answer->header("Content-Type");
        // If reading the body fails, the body stays empty while the status is still reported.
        if (auto text = answer->read_all()) out.body = *text;
        return out;
    }
    // The same three fields that device_identity writes; sign-in calls send them so the service
    // can list this computer.
    json computer() { return {{"appVersion", "9.8.7"}, {"deviceName", "box"}, {"platform", "linux"}}; }

    Standin& standin_ = Standin::shared();
    service::ServiceClient service_ = standin_.client();
};

// Walks one account through its life in order: register, rename, sign in by password, by code and
// by reset, change the password, then list and remove computers. Later steps depend on the tokens
// and the number of sign-ins from earlier ones.
TEST_F(StandinServiceTest, SignInWaysAndTheAccount) {
    const std::string email = "ways@example.com";
    // Codes go to the log, never by mail.
    EXPECT_EQ(call(net::Method::post, "/api/v1/sign-in/codes", std::nullopt,
                   json{{"email", " " + email + " "}, {"language", "ko"}, {"purpose", "REGISTER"}})
                  .status,
              204);
    std::string code = standin_.sign_in_code(email);
    EXPECT_NE(standin_.log_text().find("sign-in code for " + email + " (REGISTER): " + code), std::string::npos);

    // Starts with a wrong code. The refused try must not use up the real one, because the same
    // body with the right code succeeds right after.
    json reg = {{"code", "000000x"}, {"computer", computer()}, {"email", email}, {"language", "ko"},
                {"nickname", "Mina"}, {"password", "long enough"}};
    EXPECT_EQ(call(net::Method::post, "/api/v1/sign-in/register", std::nullopt, reg).code, "code_wrong");
    reg["code"] = code;
    Answer signed_up = call(net::Method::post, "/api/v1/sign-in/register", std::nullopt, reg);
    ASSERT_EQ(signed_up.status, 200);
    std::string token = json::parse(signed_up.body).at("token");
    // The same body again now fails on the address, not on the code.
    EXPECT_EQ(call(net::Method::post, "/api/v1/sign-in/register", std::nullopt, reg).code, "email_taken");

    Answer account = call(net::Method::get, "/api/v1/account", token);
    ASSERT_EQ(account.status, 200);
    // Compares the raw text, which pins the key order and the lack of spaces as well as the
    // values. The id can't be known beforehand, so it is taken from the answer itself.
    EXPECT_EQ(account.body, R"({"id":")" + ordered_json::parse(account.body)["id"].get<std::string>() +
                                R"(","email":"ways@example.com","nickname":"Mina","hasPassword":true,)"
                                R"("banned":false,"bannedReason":null})");

    // Spaces around a nickname are trimmed before it is stored; an empty one is refused.
    Answer renamed = call(net::Method::patch, "/api/v1/account", token, json{{"nickname", "  Min  "}});
    EXPECT_EQ(json::parse(renamed.body)["nickname"], "Min");
    EXPECT_EQ(call(net::Method::patch, "/api/v1/account", token, json{{"nickname", ""}}).code, "nickname_invalid");

    Answer wrong = call(net::Method::post, "/api/v1/sign-in/password", std::nullopt,
                        json{{"computer", computer()}, {"email", email}, {"password", "nope nope"}});
    EXPECT_EQ(wrong.code, "password_wrong");
    // Signing in again adds a second computer with its own token, which is signed out further
    // down.
    Answer by_password = call(net::Method::post, "/api/v1/sign-in/password", std::nullopt,
                              json{{"computer", computer()}, {"email", email}, {"password", "long enough"}});
    ASSERT_EQ(by_password.status, 200);
    std::string second = json::parse(by_password.body).at("token");

    call(net::Method::post, "/api/v1/sign-in/codes", std::nullopt,
         json{{"email", email}, {"language", "ko"}, {"purpose", "SIGN_IN"}});
    // The line break after the code stands for a sloppy paste, and the service must accept it.
    Answer by_code = call(net::Method::post, "/api/v1/sign-in/verify", std::nullopt,
                          json{{"code", standin_.sign_in_code(email) + "\n"}, {"computer", computer()}, {"email", email}});
    ASSERT_EQ(by_code.status, 200);

    call(net::Method::post, "/api/v1/sign-in/codes", std::nullopt,
         json{{"email", email}, {"language", "ko"}, {"purpose", "RESET_PASSWORD"}});
    // Resetting the password also signs this computer in, so it adds the fourth entry to the list.
    Answer reset = call(net::Method::post, "/api/v1/sign-in/reset-password", std::nullopt,
                        json{{"code", standin_.sign_in_code(email)}, {"computer", computer()}, {"email", email},
                             {"password", "another one"}});
    ASSERT_EQ(reset.status, 200);

    call(net::Method::post, "/api/v1/sign-in/codes", std::nullopt,
         json{{"email", email}, {"language", "ko"}, {"purpose", "RESET_PASSWORD"}});
    // Changing the password of a signed-in account takes a code asked for with RESET_PASSWORD too,
    // but sends no computer and adds none. The token from registration still works after the reset
    // above.
    Answer changed = call(net::Method::post, "/api/v1/account/password", token,
                          json{{"code", standin_.sign_in_code(email)}, {"password", "third time"}});
    EXPECT_EQ(changed.status, 200);

    // Four computers now; the one asking is "current".
    auto list_devices = [&] { return json::parse(call(net::Method::get, "/api/v1/account/devices", token).body); };
    json list = list_devices();
    // Register, password, code and reset make four sign-ins. Fatal, because the steps below index
    // into the list.
    ASSERT_EQ(list.size(), 4u);
    int current = 0;
    for (const auto& d : list) {
        for (const char* key : {"id", "name", "platform", "signedInAt", "lastSeenAt"}) EXPECT_TRUE(d[key].is_string());
        if (d["current"].get<bool>()) ++current;
    }
    EXPECT_EQ(current, 1);

    // Signing out ends the session of the token that asked: four computers become three, and that
    // token is refused from then on while the first one keeps working.
    EXPECT_EQ(call(net::Method::post, "/api/v1/account/sign-out", second).status, 204);
    EXPECT_EQ(call(net::Method::get, "/api/v1/account", second).code, "signed_out");
    list = list_devices();
    ASSERT_EQ(list.size(), 3u);
    // Picks a computer other than the asking one. At most one entry is current, so if the first
    // is, the second can't be. Removing the current one would end the token that the next calls
    // need.
    std::string other_id = list[0]["current"].get<bool>() ? list[1]["id"] : list[0]["id"];
    EXPECT_EQ(call(net::Method::del, "/api/v1/account/devices/" + other_id, token).status, 204);
    EXPECT_EQ(list_devices().size(), 2u);
    // %2F keeps the id within one path segment, so the call reaches the device route and is
    // refused as an unknown id.
    EXPECT_EQ(call(net::Method::del, "/api/v1/account/devices/nope%2Fnope", token).code, "not_found");
}

// The run command tells the stand-in from another server on its port by this
// answer, and prints where the sign-in codes go.
TEST_F(StandinServiceTest, HealthNamesTheServiceAndItsLog) {
    // Needs no token, so it can be asked before anyone has signed in.
    Answer health = call(net::Method::get, "/_test/health", std::nullopt);
    ASSERT_EQ(health.status, 200);
    json body = json::parse(health.body);
    EXPECT_EQ(body.at("service"), "kavo-standin-service");
    const std::filesystem::path log = body.at("logFile").get<std::string>();
    EXPECT_TRUE(log.is_absolute()) << log;
    EXPECT_EQ(log.filename(), "standin.log");
    EXPECT_TRUE(std::filesystem::exists(log)) << log;
    EXPECT_TRUE(body.at("stateFile").is_string());
}

TEST_F(StandinServiceTest, EveryTokenCallRefusesAMissingOrWrongToken) {
    // The ids "x" do not exist and the bodies sent are empty objects. A 401 is still expected, so
    // the token has to be checked before the id is looked up or the body is read.
    const std::pair<net::Method, const char*> calls[] = {
        {net::Method::post, "/api/v1/translations"},   {net::Method::get, "/api/v1/account"},
        {net::Method::patch, "/api/v1/account"},       {net::Method::post, "/api/v1/account/password"},
        {net::Method::get, "/api/v1/account/devices"}, {net::Method::del, "/api/v1/account/devices/x"},
        {net::Method::post, "/api/v1/account/sign-out"}, {net::Method::get, "/api/v1/support"},
        {net::Method::get, "/api/v1/support/unread"},  {net::Method::post, "/api/v1/support/read"},
        {net::Method::post, "/api/v1/support/messages"}, {net::Method::post, "/api/v1/support/pictures"},
        {net::Method::get, "/api/v1/support/pictures/x"},
    };
    for (auto [method, path] : calls) {
        // No token and an unknown token must look the same to the app, which treats both as signed
        // out.
        for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("bad")}) {
            // The calls that take a body get an empty JSON object; GET and DELETE are sent without
            // one.
            const bool has_body = method == net::Method::post || method == net::Method::patch;
            Answer a = call(method, path, token, has_body ? std::optional<json>(json::object()) : std::nullopt);
            EXPECT_EQ(a.status, 401) << path;
            EXPECT_EQ(a.code, "signed_out") << path;
        }
    }
    // Announcements answer signed out too.
    Answer notices = call(net::Method::get, "/api/v1/announcements", std::nullopt);
    ASSERT_EQ(notices.status, 200);
    json list = json::parse(notices.body);
    // Fatal, because the next line reads the first entry.
    ASSERT_FALSE(list.empty());
    for (const char* key : {"id", "title", "body", "startsAt"}) EXPECT_TRUE(list[0][key].is_string());
}

// Follows one conversation: a picture is uploaded first, its id is attached to a message, and
// replies written through the control call then raise the unread count until the thread is marked
// read.
TEST_F(StandinServiceTest, SupportThreadPicturesAndUnreadReplies) {
    const std::string email = "support@example.com";
    std::string token = standin_.sign_up(email);

    // Built by hand, since call() can send JSON but not raw picture bytes.
    auto upload = service::build_request(service_, net::Method::post, "/api/v1/support/pictures", token);
    upload.request.set_body(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    Answer uploaded = finish(upload);
    ASSERT_EQ(uploaded.status, 200);
    std::string picture = json::parse(uploaded.body).at("id");

    // A GIF is refused by kind, under a code the app can tell apart from other upload errors.
    auto wrong_kind = service::build_request(service_, net::Method::post, "/api/v1/support/pictures", token);
    wrong_kind.request.set_body("GIF89a", "image/gif");
    EXPECT_EQ(finish(wrong_kind).code, "picture_kind");

    // The braces around picture turn it into a JSON array with one id.
    Answer sent = call(net::Method::post, "/api/v1/support/messages", token,
                       json{{"appLog", "a log"}, {"body", "it broke"}, {"pictures", {picture}}, {"platform", "linux"}});
    ASSERT_EQ(sent.status, 200);
    // Parsed as ordered_json so that the first key is the first one on the wire; plain json would
    // sort the keys and "hours" would come before "messages" in any case.
    ordered_json thread = ordered_json::parse(sent.body);
    EXPECT_EQ(thread.begin().key(), "hours");
    ASSERT_GE(thread["messages"].size(), 1u);
    EXPECT_EQ(thread["messages"][0]["author"], "USER");
    EXPECT_EQ(thread["messages"][0]["pictures"][0], picture);

    Answer fetched = call(net::Method::get, "/api/v1/support/pictures/" + picture, token);
    EXPECT_EQ(fetched.body, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(fetched.content_type, "image/png");
    // Another account gets the answer for a deleted picture, which does not reveal that the
    // picture exists.
    std::string stranger = standin_.sign_up("stranger@example.com");
    EXPECT_EQ(call(net::Method::get, "/api/v1/support/pictures/" + picture, stranger).code, "picture_deleted");

    auto unread = [&] { return json::parse(call(net::Method::get, "/api/v1/support/unread", token).body).at("unread"); };
    // The user's own message does not count as unread.
    EXPECT_EQ(unread(), 0);
    // Replies have no app call of their own, so the control call writes them as support staff
    // would. Two of them must give a count of 2, not just a flag.
    standin_.control(net::Method::post, "/_test/support/reply", json{{"email", email}, {"body", "Fixed it."}});
    standin_.control(net::Method::post, "/_test/support/reply", json{{"email", email}, {"body", "Anything else?"}});
    EXPECT_EQ(unread(), 2);
    EXPECT_EQ(call(net::Method::post, "/api/v1/support/read", token).status, 204);
    EXPECT_EQ(unread(), 0);
    // Marking the thread read clears the count but keeps the messages, and the newest one comes
    // last.
    EXPECT_EQ(json::parse(call(net::Method::get, "/api/v1/support", token).body)["messages"].back()["body"], "Anything else?");

    // Someone who can't sign in can still write: the address travels in the body in place of a
    // token, and a null appLog is accepted.
    EXPECT_EQ(call(net::Method::post, "/api/v1/support/signed-out", std::nullopt,
                   json{{"appLog", nullptr}, {"body", "locked out"}, {"email", "x@example.com"}, {"platform", "linux"}})
                  .status,
              204);
}

// Compares the event stream byte for byte. A snapshot holds the whole text so far, not just the
// new part, so a reader replaces what it shows instead of appending to it, and "done" repeats the
// full text.
TEST_F(StandinServiceTest, TranslationsStreamGrowingSnapshotsThenDone) {
    std::string token = standin_.sign_up("translate@example.com");
    // The extra braces around the speaker and text pairs make "context" an array holding one
    // object; without them it would be the object itself.
    json body = {{"context", {{{"speaker", "USER"}, {"text", "earlier"}}}},
                 {"purpose", "REPLY_FOR_READER"}, {"source", "en"}, {"target", "ja"}, {"text", "Hello there"}};
    Answer plain = call(net::Method::post, "/api/v1/translations", token, body);
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(plain.content_type, "text/event-stream");
    // The full text has 19 characters, and the cuts at 4, 9, 14 and 19 match its quarters rounded
    // down. They are counted in characters, not bytes: the arrow takes three bytes in UTF-8 but
    // counts as one.
    EXPECT_EQ(plain.body,
              "event: snapshot\ndata: {\"text\":\"[en→\"}\n\n"
              "event: snapshot\ndata: {\"text\":\"[en→ja] H\"}\n\n"
              "event: snapshot\ndata: {\"text\":\"[en→ja] Hello \"}\n\n"
              "event: snapshot\ndata: {\"text\":\"[en→ja] Hello there\"}\n\n"
              "event: done\ndata: {\"text\":\"[en→ja] Hello there\"}\n\n");

    // The error arrives as an event inside a stream that began with a good status, so the app
    // can't rely on the status alone.
    Answer error = call(net::Method::post, "/api/v1/translations", token, body, "error-event");
    EXPECT_NE(error.body.find("event: error\ndata: {\"code\":\"busy\""), std::string::npos) << error.body;
    EXPECT_EQ(error.body.find("event: done"), std::string::npos);

    // The stream ends after some snapshots with neither "done" nor "error". A reader has to notice
    // the missing end by itself.
    Answer no_result = call(net::Method::post, "/api/v1/translations", token, body, "no-result");
    EXPECT_NE(no_result.body.find("event: snapshot"), std::string::npos);
    EXPECT_EQ(no_result.body.find("event: done"), std::string::npos);
    EXPECT_EQ(no_result.body.find("event: error"), std::string::npos);

    // Works on a copy with one required field taken out. The refusal comes as a normal error
    // answer, before any stream starts.
    json incomplete = body;
    incomplete.erase("purpose");
    EXPECT_EQ(call(net::Method::post, "/api/v1/translations", token, incomplete).code, "invalid_request");
}

TEST_F(StandinServiceTest, SpoiledAnswersAndQueuedFaults) {
    std::string token = standin_.sign_up("faults@example.com");
    Answer duplicate = call(net::Method::get, "/api/v1/account", token, std::nullopt, "duplicate-key");
    // Searches the raw text, because parsing would merge the two ids into one. The first sits at
    // the very start; the second search begins at index 2, past the first one's opening quote at
    // index 1, so a hit must be another.
    EXPECT_EQ(duplicate.body.rfind(R"({"id":")", 0), 0u);
    EXPECT_EQ(duplicate.body.find(R"("id":")", 2) != std::string::npos, true) << duplicate.body;

    // Built by hand because it needs a second header naming the key to drop. The other keys must
    // survive, or the app's "missing field" error could not be tested for one field at a time.
    auto built = service::build_request(service_, net::Method::get, "/api/v1/account/devices", token);
    built.request.add_header("X-Standin-Fault", "missing-field");
    built.request.add_header("X-Standin-Drop-Key", "lastSeenAt");
    json devices = json::parse(finish(built).body);
    EXPECT_FALSE(devices[0].contains("lastSeenAt"));
    EXPECT_TRUE(devices[0].contains("signedInAt"));

    // Faults queued through the control call hit the app's own requests.
    standin_.queue_fault({{"fault", "unavailable-empty"}, {"path", "/api/v1/support"}, {"times", 2}});
    // The account call does not match the queued path, so it goes through and uses up neither of
    // the two faults.
    EXPECT_EQ(call(net::Method::get, "/api/v1/account", token).status, 200);
    EXPECT_EQ(call(net::Method::get, "/api/v1/support", token).status, 503);
    // The path works as a prefix: support/unread is hit too and takes the second fault, so the
    // third support call gets a normal answer.
    EXPECT_EQ(call(net::Method::get, "/api/v1/support/unread", token).status, 503);
    EXPECT_EQ(call(net::Method::get, "/api/v1/support", token).status, 200);

    // The answer is held back in steps but must still arrive complete and parse as JSON.
    standin_.queue_fault({{"fault", "slow"}, {"path", "/api/v1/account"}, {"steps", 4}, {"dripMs", 50}});
    Answer slow = call(net::Method::get, "/api/v1/account", token);
    EXPECT_EQ(json::parse(slow.body)["email"], "faults@example.com");
    standin_.clear_faults();
}

TEST(StandinReleases, UpdateCheckAnswers204OrARecordAndServesTheFiles) {
    kavo::test::TempDir releases("kavo-releases");
    kavo::test::write_file(releases / "kavo-2.0.0.tar.gz", "new app bytes");
    kavo::test::write_file(releases / "kavo-2.0.0.tar.gz.minisig", "untrusted comment: test\nRWQ...\n");
    kavo::test::write_file(releases / "release.json",
                           R"({"version":"2.0.0","notes":"Faster.","file":"kavo-2.0.0.tar.gz","mandatory":true})");
    Standin standin(releases.path());
    service::ServiceClient service = standin.client();

    // Returns the status with the body so that "no update" and "update found" go through one
    // helper; a 204 has an empty body.
    auto get = [&](const std::string& path) {
        auto built = service::build_request(service, net::Method::get, path, std::nullopt);
        auto answer = service::send_request(built.request, "update", built.request_id);
        EXPECT_TRUE(answer.has_value());
        return std::make_pair(answer->status(), *answer->read_all());
    };
    // The last path segment is the version the app runs. The same version or a newer one gets 204,
    // so an app is not offered a step back from 2.1.0 to 2.0.0; 1.9.9 is older and gets the
    // record.
    EXPECT_EQ(get("/api/v1/updates/linux/x86_64/2.0.0").first, 204);
    EXPECT_EQ(get("/api/v1/updates/linux/x86_64/2.1.0").first, 204);
    auto [status, text] = get("/api/v1/updates/linux/x86_64/1.9.9");
    ASSERT_EQ(status, 200);
    json record = json::parse(text);
    EXPECT_EQ(record["version"], "2.0.0");
    EXPECT_EQ(record["notes"], "Faster.");
    EXPECT_EQ(record["mandatory"], true);
    // The key joins the two path segments, linux and x86_64, with a hyphen.
    const json& entry = record["platforms"]["linux-x86_64"];
    // The record gives a full https address for the file that release.json names without one.
    EXPECT_EQ(entry["url"], standin.https_url() + "/releases/kavo-2.0.0.tar.gz");
    EXPECT_EQ(entry["signature"], "dW50cnVzdGVkIGNvbW1lbnQ6IHRlc3QKUldRLi4uCg==");

    auto file = get("/releases/kavo-2.0.0.tar.gz");
    EXPECT_EQ(file.second, "new app bytes");
    // An encoded slash in the file name gets an error answer and no file. Sent without the get
    // helper, which expects success.
    auto built = service::build_request(service, net::Method::get, "/releases/..%2Frelease.json", std::nullopt);
    EXPECT_FALSE(service::send_request(built.request, "update", built.request_id).has_value());
}

}  // namespace
}  // namespace kavo::account

namespace kavo::account {
namespace {

// Started with a state file, the stand-in keeps accounts and signed-in
// computers across runs, so a developer stays signed in.
TEST(StandinState, AccountsAndTokensOutliveTheProcess) {
    kavo::test::TempDir dir("kavo-standin-state");
    const auto file = dir / "standin-state.json";
    auto get_account = [](Standin& standin, const std::string& token) {
        auto service = standin.client();
        auto built = service::build_request(service, net::Method::get, "/api/v1/account", token);
        auto answer = service::send_request(built.request, "account", built.request_id);
        return answer ? *answer->read_all() : "refused: " + answer.error().text();
    };
    std::string token;
    {
        Standin first({}, file);
        token = first.sign_up("keeps@example.com");
        EXPECT_NE(get_account(first, token).find("keeps@example.com"), std::string::npos);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    // No temporary file may stay behind next to the finished one.
    EXPECT_FALSE(std::filesystem::exists(dir / "standin-state.json.tmp"));
    // The file holds working tokens, so it has to be readable and writable by its owner and nobody
    // else: exactly 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    Standin second({}, file);
    EXPECT_NE(get_account(second, token).find("keeps@example.com"), std::string::npos);
    // A code for the same address signs in to the same account.
    auto service = second.client();
    auto codes = service::build_request(service, net::Method::post, "/api/v1/sign-in/codes", std::nullopt);
    // Sent without a language, unlike the other code requests, and accepted all the same.
    codes.request.set_json_body(json{{"email", "keeps@example.com"}, {"purpose", "SIGN_IN"}});
    ASSERT_TRUE(service::send_request(codes.request, "codes", codes.request_id).has_value());
    auto verify = service::build_request(service, net::Method::post, "/api/v1/sign-in/verify", std::nullopt);
    verify.request.set_json_body(json{{"code", second.sign_in_code("keeps@example.com")},
                                      {"computer", {{"appVersion", "9.8.7"}, {"deviceName", "box"}, {"platform", "linux"}}},
                                      {"email", "keeps@example.com"}});
    auto verified = service::send_request(verify.request, "verify", verify.request_id);
    ASSERT_TRUE(verified.has_value()) << verified.error().text();
    EXPECT_NE(verified->read_all()->find("\"token\""), std::string::npos);

    // A file that is not the stand-in's stops it at start rather than losing it.
    kavo::test::write_file(dir / "other.json", "[1,2]");
    EXPECT_THROW(Standin({}, dir / "other.json"), std::runtime_error);
    EXPECT_EQ(kavo::test::read_file(dir / "other.json"), "[1,2]");
}

}  // namespace
}  // namespace kavo::account

namespace kavo::account {
namespace {

// A second stand-in on a port one already serves must refuse to start: two
// sharing a port would each answer some of the calls, and a token one of them
// issued would be refused by the other.
TEST(StandinPort, ASecondStandinOnAPortInUseFailsToStart) {
    Standin& running = Standin::shared();
    const std::string& url = running.http_url();
    // The last colon is the one before the port, even for an IPv6 address that has colons of its
    // own.
    const std::size_t colon = url.rfind(':');
    std::string host = url.substr(url.find("//") + 2, colon - url.find("//") - 2);
    // A URL writes an IPv6 address in brackets but the command line wants it bare, so [::1]
    // becomes ::1.
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    const std::string port = url.substr(colon + 1);
    // Ended after 5 seconds if it started (status 124).
    const std::string command = std::string("timeout 5 '") + KAVO_STANDIN_SERVICE + "' --host " + host + " --port " +
                                port + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. WEXITSTATUS means something only after
    // a normal exit, so that is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(WEXITSTATUS(status), 124) << "the second stand-in started on port " << port;
}

}  // namespace
}  // namespace kavo::account
