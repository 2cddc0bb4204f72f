// The account, computers, sign-in and announcements commands against the
// stand-in service: what the service receives, what the commands answer, and
// how refusals, failures and unreadable answers come back.
#include <unistd.h>

#include <functional>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "account/account_commands.h"
#include "account/account_requests.h"
#include "account/command_shape.h"
#include "account/commands.h"
#include "account/computer.h"
#include "account/sign_in_request.h"
#include "account/sign_in_token.h"
#include "log/log.h"
#include "state/app_state.h"
#include "state/settings_reader.h"
#include "support/answer_value.h"
#include "support/recording_reply.h"
#include "support/standin.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavo::account {
namespace {

using net::Method;
using test::Standin;
using test::TempDir;

using test::log_text;

std::string fresh_email() {
    static int n = 0;
    return fmt::format("user{}-{}@example.com", ++n, ::getpid());
}

using test::keys_of;

// The expected keys in their expected order. They are compared as whole vectors, so a reordered
// key fails just like a missing or an extra one.
const std::vector<std::string> ACCOUNT_KEYS{"id", "email", "nickname", "hasPassword", "banned", "bannedReason"};

class AccountCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log_text(); }
    // A fault that a test queued but did not use up, for instance because an ASSERT stopped it
    // early, would otherwise hit a request of the next test.
    void TearDown() override { standin().clear_faults(); }

    Standin& standin() { return Standin::shared(); }

    // States made here share the folders under root whatever client they get. A test can sign in
    // with one state and then run a command on a second state whose service is out of reach, and
    // both work on the same token file.
    std::shared_ptr<state::AppState> make_state(service::ServiceClient service) {
        return std::make_shared<state::AppState>(root / "config", root / "data", state::read_settings(root / "config"), state::Ledger{},
                                          std::move(service));
    }

    // A new account signed in on this computer; answers its token.
    std::string sign_up_here(const std::string& email) {
        std::string token = standin().sign_up(email);
        EXPECT_TRUE(store_token(*state, token).has_value());
        return token;
    }

    // A missing file and an empty one both give an empty string, so tests that must know the file
    // is gone ask the file system instead.
    std::string stored_file() { return std::filesystem::exists(token_file) ? test::read_file(token_file) : ""; }

    // Asks the service directly instead of using send_sign_in_code, so cases that need a code do
    // not depend on that command. The code itself is then fetched with sign_in_code.
    void send_code(const std::string& email, const std::string& purpose) {
        standin().control(Method::post, "/api/v1/sign-in/codes",
                          json{{"email", email}, {"language", "en"}, {"purpose", purpose}});
    }

    // The newest request the stand-in recorded with this method and target.
    ordered_json last_request(const std::string& method, const std::string& target) {
        // The record also holds requests of earlier tests, and the newest are at its end. Walking
        // backwards makes the first match the latest one.
        ordered_json all = standin().control(Method::get, "/_test/requests");
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)["method"] == method && (*it)["target"] == target) return *it;
        }
        // Null means that no such request arrived. The table test checks for an object before it
        // reads any field.
        return nullptr;
    }
    // Used as a marker: take it before some calls and compare afterwards, and an unchanged id
    // means nothing new was sent. It also gives the id that an error's detail should carry. An
    // empty record or a newest request without the header gives an empty string.
    std::string newest_request_id() {
        ordered_json all = standin().control(Method::get, "/_test/requests");
        return all.empty() ? std::string() : all.back()["headers"].value("X-Request-Id", std::string());
    }

    // The fault waits for a request to this path and leaves other paths alone. One queued for
    // /api/v1/account lets a password sign-in through, fails the account request that follows it,
    // and is used up by then.
    void queue_fault(const std::string& fault, const std::string& path) {
        standin().queue_fault(json{{"fault", fault}, {"path", path}});
    }

    // Must stay ahead of state and token_file, whose initialisers read it, since members are
    // initialised in the order of declaration. Destruction runs the other way, so the folder is
    // removed after this object's hold on the state is released.
    TempDir root;
    std::shared_ptr<state::AppState> state = make_state(standin().client());
    // Where store_token is expected to put the token. stored_file reads through this member, so a
    // test that swaps state for one with another data folder must change this path too.
    std::filesystem::path token_file = root / "data" / "sign-in-token";
};

// Every command's request and answer.
struct Ctx {
    // Only a reference: the shared_ptr that owns the state has to outlive the Ctx, as it does in
    // the loop below.
    state::AppState& state;
    std::string email;
    std::string token;
    std::string other;  // a second value a case prepared (code, e-mail, device id)
};

// One row of the table test. run may prepare data first and leave it in Ctx; target is evaluated
// after run, so it can contain an id that run found out; check comes last, with the parsed answer
// and the body the service received.
struct RequestCase {
    const char* command;
    const char* method;
    std::function<std::string(Ctx&)> target;
    bool authorized;
    std::vector<std::string> body_keys;  // in the order sent; empty: no body
    std::function<commands::CommandAnswer(Ctx&)> run;
    std::function<void(Ctx&, const ordered_json& answer, const ordered_json& body)> check;
};

// Turns a path that needs nothing from the case into a target function. It captures the bare
// pointer, so the argument must outlive the table, as a string literal does.
std::function<std::string(Ctx&)> fixed(const char* target) {
    return [target](Ctx&) { return std::string(target); };
}

// Runs each row with its own folder, state and account, because several commands replace or remove
// the stored token. The recorded request is then checked for headers, key order and exact body
// text before the row's own check looks at the values.
TEST_F(AccountCommands, EveryCommandSendsItsRequestAndReadsItsAnswer) {
    // The identity a sign-in has to send. Its version is the same 9.8.7 that the loop expects in
    // the X-App-Version header.
    const json computer = device_identity("9.8.7", computer_name(), "linux");
    // Shared by the four rows that sign in. The address is a separate argument because
    // register_account signs in a new address, not the one in c.email that the row started with.
    auto expect_signed_in = [&](Ctx& c, const ordered_json& answer, const ordered_json& body, const std::string& email) {
        EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"kind", "account"}));
        EXPECT_EQ(answer["kind"], "signedIn");
        EXPECT_EQ(keys_of(answer["account"]), ACCOUNT_KEYS);
        EXPECT_EQ(answer["account"]["email"], email);
        EXPECT_EQ(json::parse(body["computer"].dump()), computer);
        // The new token replaced the one this computer held.
        auto now = load_token(c.state);
        // A failed ASSERT leaves just this lambda. That protects the dereferences below, while the
        // rest of the row's check still runs.
        ASSERT_TRUE(now.has_value());
        EXPECT_NE(*now, c.token);
        EXPECT_EQ(stored_file(), *now);
    };

    const RequestCase cases[] = {
        {"account_status", "GET", fixed("/api/v1/account"), true, {},
         [](Ctx& c) { return account_status(c.state); },
         [](Ctx& c, const ordered_json& answer, const ordered_json&) {
             EXPECT_EQ(keys_of(answer), ACCOUNT_KEYS);
             EXPECT_EQ(answer["email"], c.email);
             EXPECT_EQ(answer["nickname"], "Tester");
             EXPECT_EQ(answer["hasPassword"], true);
             EXPECT_EQ(answer["bannedReason"], nullptr);
         }},
        {"rename_account", "PATCH", fixed("/api/v1/account"), true, {"nickname"},
         [](Ctx& c) { return rename_account(c.state, " \u3000New Name \n"); },
         [](Ctx&, const ordered_json& answer, const ordered_json& body) {
             // Both ends are trimmed, including the ideographic space U+3000 and the newline,
             // while the space between the words stays.
             EXPECT_EQ(body["nickname"], "New Name");
             EXPECT_EQ(keys_of(answer), ACCOUNT_KEYS);
             EXPECT_EQ(answer["nickname"], "New Name");
         }},
        {"change_password", "POST", fixed("/api/v1/account/password"), true, {"code", "password"},
         [this](Ctx& c) {
             send_code(c.email, "RESET_PASSWORD");
             c.other = standin().sign_in_code(c.email);
             // The code is trimmed but the password is not: the space and newline around the code
             // must be gone on arrival, and both outer spaces of the password must still be there.
             return change_password(c.state, " " + c.other + "\n", " new password ");
         },
         [](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(body["code"], c.other);
             EXPECT_EQ(body["password"], " new password ");
             EXPECT_EQ(answer["hasPassword"], true);
         }},
        {"list_devices", "GET", fixed("/api/v1/account/devices"), true, {},
         [](Ctx& c) { return list_devices(c.state); },
         [](Ctx&, const ordered_json& answer, const ordered_json&) {
             ASSERT_TRUE(answer.is_array());
             // The account is new, so its single computer is the one sign_up signed in. The
             // request carries that computer's token, which makes the entry the current one.
             ASSERT_EQ(answer.size(), 1u);
             EXPECT_EQ(keys_of(answer[0]),
                       (std::vector<std::string>{"id", "name", "platform", "signedInAt", "lastSeenAt", "current"}));
             EXPECT_EQ(answer[0]["current"], true);
             EXPECT_EQ(answer[0]["name"], "test box");
         }},
        {"remove_device", "DELETE", [](Ctx& c) { return "/api/v1/account/devices/" + c.other; }, true, {},
         [this](Ctx& c) {
             // A second computer of the same account, to be signed out from here.
             json body{{"computer", {{"appVersion", "1"}, {"deviceName", "other"}, {"platform", "linux"}}},
                       {"email", c.email},
                       {"password", "correct horse"}};
             // Uses the request function, which gets the service and not the state, so the token
             // stored here is not replaced. The command below can then remove the other computer
             // while still signed in as this one.
             EXPECT_TRUE(sign_in_request(c.state.service, "test", "/api/v1/sign-in/password", body));
             auto devices = fetch_devices(c.state.service, "test", c.token);
             // The list now holds two computers. The one that is not current supplies the id,
             // which the row's target later puts into the expected path.
             for (const auto& d : *devices)
                 if (!d.current) c.other = d.id;
             return remove_device(c.state, c.other);
         },
         [](Ctx& c, const ordered_json& answer, const ordered_json&) {
             EXPECT_EQ(answer, nullptr);
             // Asks the service again: one computer left out of two shows that the removal took
             // effect there and was not merely answered.
             EXPECT_EQ(fetch_devices(c.state.service, "test", c.token)->size(), 1u);
         }},
        {"sign_out", "POST", fixed("/api/v1/account/sign-out"), true, {},
         [](Ctx& c) { return sign_out(c.state); },
         [this](Ctx& c, const ordered_json& answer, const ordered_json&) {
             EXPECT_EQ(answer, nullptr);
             EXPECT_FALSE(load_token(c.state).has_value());
             EXPECT_FALSE(std::filesystem::exists(token_file));
         }},
        {"announcements", "GET", fixed("/api/v1/announcements"), true, {},
         [](Ctx& c) { return announcements(c.state, "zh-Hans"); },
         [](Ctx&, const ordered_json& answer, const ordered_json&) { EXPECT_TRUE(answer.is_array()); }},
        {"send_sign_in_code", "POST", fixed("/api/v1/sign-in/codes"), false, {"email", "language", "purpose"},
         [](Ctx& c) { return send_sign_in_code(c.state, "  " + c.email + "\n", " ko", std::string("SIGN_IN")); },
         [this](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(answer, nullptr);
             EXPECT_EQ(body["email"], c.email);
             // The language goes out as given, leading space included, whereas the address beside
             // it loses its spaces and newline.
             EXPECT_EQ(body["language"], " ko");
             EXPECT_EQ(body["purpose"], "SIGN_IN");
             EXPECT_FALSE(standin().sign_in_code(c.email).empty());
         }},
        {"sign_in_with_password", "POST", fixed("/api/v1/sign-in/password"), false, {"computer", "email", "password"},
         [](Ctx& c) { return sign_in_with_password(c.state, "\t" + c.email + " ", "correct horse"); },
         [&](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(body["email"], c.email);
             EXPECT_EQ(body["password"], "correct horse");
             expect_signed_in(c, answer, body, c.email);
         }},
        {"verify_sign_in_code", "POST", fixed("/api/v1/sign-in/verify"), false, {"code", "computer", "email"},
         [this](Ctx& c) {
             send_code(c.email, "SIGN_IN");
             c.other = standin().sign_in_code(c.email);
             // A pasted line ending is trimmed as well: with code 123456, "123456\r\n" has to
             // arrive as "123456". The address is left untouched here, so this row tests the code
             // alone.
             return verify_sign_in_code(c.state, c.email, c.other + "\r\n");
         },
         [&](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(body["code"], c.other);
             expect_signed_in(c, answer, body, c.email);
         }},
        {"register_account", "POST", fixed("/api/v1/sign-in/register"), false,
         {"code", "computer", "email", "language", "nickname", "password"},
         [this](Ctx& c) {
             // Registration needs an address without an account, so this is not c.email. The
             // computer is still signed in to the first account, and expect_signed_in checks that
             // the new token takes its place.
             c.other = fresh_email();
             send_code(c.other, "REGISTER");
             std::string code = standin().sign_in_code(c.other);
             return register_account(c.state, " " + c.other, code + "\n", "  Nick\u00a0", " pass word ", "zh-Hans");
         },
         [&](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(body["email"], c.other);
             // The no-break space U+00A0 after the name is trimmed like the ordinary spaces before
             // it.
             EXPECT_EQ(body["nickname"], "Nick");
             EXPECT_EQ(body["password"], " pass word ");
             EXPECT_EQ(body["language"], "zh-Hans");
             expect_signed_in(c, answer, body, c.other);
             EXPECT_EQ(answer["account"]["nickname"], "Nick");
         }},
        {"reset_password", "POST", fixed("/api/v1/sign-in/reset-password"), false,
         {"code", "computer", "email", "password"},
         [this](Ctx& c) {
             send_code(c.email, "RESET_PASSWORD");
             std::string code = standin().sign_in_code(c.email);
             return reset_password(c.state, c.email, " " + code + " ", " padded pass ");
         },
         [&](Ctx& c, const ordered_json& answer, const ordered_json& body) {
             EXPECT_EQ(body["password"], " padded pass ");
             expect_signed_in(c, answer, body, c.email);
             // The password went as typed: it signs in only with its spaces.
             EXPECT_EQ(test::as_json(sign_in_with_password(c.state, c.email, "padded pass")).error().code, "password_wrong");
             EXPECT_TRUE(test::as_json(sign_in_with_password(c.state, c.email, " padded pass ")).has_value());
         }},
    };

    // Sixteen lowercase hex digits after the prefix. regex_match requires the whole header value
    // to fit, so a longer id would fail.
    const std::regex request_id("app-[0-9a-f]{16}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir here;
        auto local = std::make_shared<state::AppState>(here / "config", here / "data", state::read_settings(here / "config"),
                                                state::Ledger{}, standin().client());
        // sign_up_here and stored_file work on the fixture's members, so both must point at this
        // row's folder before the sign-up stores a token. Changing one without the other would
        // check the wrong file.
        state = local;
        token_file = here / "data" / "sign-in-token";
        Ctx ctx{*local, fresh_email(), "", ""};
        // Has to be filled in before run: the remove_device row lists the computers with this
        // token, and the header check below compares against it.
        ctx.token = sign_up_here(ctx.email);

        commands::CommandAnswer answer = c.run(ctx);
        ASSERT_TRUE(answer.has_value()) << answer.error().code << " " << answer.error().detail.value_or("");

        // Searched by method and target because the newest request may be another one: a
        // successful sign-in is followed by a request for the account. The target is worked out
        // only now, since remove_device's path needs the id that run stored in c.other.
        ordered_json seen = last_request(c.method, c.target(ctx));
        ASSERT_TRUE(seen.is_object()) << "no " << c.method << " " << c.target(ctx);
        const ordered_json& headers = seen["headers"];
        EXPECT_TRUE(std::regex_match(headers.value("X-Request-Id", std::string()), request_id));
        EXPECT_EQ(headers.value("X-App-Version", ""), "9.8.7");
        // ctx.token is the token held before the command ran, so this still fits when the command
        // itself changed or removed it. The other rows must send no Authorization header although
        // this computer holds a token at that moment.
        if (c.authorized) EXPECT_EQ(headers.value("Authorization", ""), "Bearer " + ctx.token);
        else EXPECT_FALSE(headers.contains("Authorization"));

        const std::string body_text = seen["body"];
        // An empty text is not valid JSON and parsing it would throw, so a request without a body
        // is handed to check as null.
        ordered_json body = body_text.empty() ? ordered_json(nullptr) : ordered_json::parse(body_text);
        if (c.body_keys.empty()) {
            EXPECT_EQ(body_text, "");
        } else {
            EXPECT_EQ(headers.value("Content-Type", ""), "application/json");
            // ordered_json keeps the keys as they were sent, so this compares their order too:
            // verify_sign_in_code must send code, then computer, then email.
            EXPECT_EQ(keys_of(body), c.body_keys);
            EXPECT_EQ(body_text, json::parse(body_text).dump());  // compact, keys sorted at every level
        }
        c.check(ctx, test::answer_value(*answer), body);
    }
}

TEST_F(AccountCommands, AnnouncementsSignedOutAndSignedIn) {
    const ordered_json seeded = ordered_json::parse(R"([
        {"startsAt":"2026-01-01T00:00:00Z","id":"n2","title":"Second first","body":"line one\nline two","audience":"all"},
        {"id":"n1","title":"Hello","body":"Welcome","startsAt":"2025-12-01T00:00:00Z"}])");
    standin().control(Method::post, "/_test/announcements", json::parse(seeded.dump()));
    // The entries keep the order the service gave them, n2 before n1, but their keys come out as
    // id, title, body, startsAt, and the extra "audience" is dropped. Comparing text instead of
    // JSON values makes the key order count.
    const std::string expected =
        R"([{"id":"n2","title":"Second first","body":"line one\nline two","startsAt":"2026-01-01T00:00:00Z"},)"
        R"({"id":"n1","title":"Hello","body":"Welcome","startsAt":"2025-12-01T00:00:00Z"}])";

    // The fixture starts with an empty folder, so no token is stored yet and the request must go
    // out without Authorization.
    auto signed_out = test::as_json(announcements(*state, "ko"));
    ASSERT_TRUE(signed_out.has_value());
    EXPECT_EQ(to_json_text(*signed_out), expected);
    auto seen = last_request("GET", "/api/v1/announcements");
    EXPECT_FALSE(seen["headers"].contains("Authorization"));
    EXPECT_EQ(seen["headers"]["Accept-Language"], "ko");

    std::string token = sign_up_here(fresh_email());
    // Same command, now with a token stored: the header is added and the answer stays the same.
    auto signed_in = test::as_json(announcements(*state, "zh-Hans"));
    ASSERT_TRUE(signed_in.has_value());
    EXPECT_EQ(to_json_text(*signed_in), expected);
    seen = last_request("GET", "/api/v1/announcements");
    EXPECT_EQ(seen["headers"]["Authorization"], "Bearer " + token);
    EXPECT_EQ(seen["headers"]["Accept-Language"], "zh-Hans");

    standin().control(Method::post, "/_test/announcements", json::array());
    EXPECT_EQ(to_json_text(*test::as_json(announcements(*state, "en"))), "[]");

    // A language that cannot be a header value never leaves.
    auto refused = test::as_json(announcements(*state, "en\nX-Evil: 1"));
    ASSERT_FALSE(refused.has_value());
    // The newline would end the header and start a second one. The refusal comes back under the
    // same code as a failed connection.
    EXPECT_EQ(refused.error().code, "server_unreachable");
}

TEST_F(AccountCommands, WithoutATokenNothingIsSent) {
    const std::pair<const char*, std::function<commands::CommandAnswer(state::AppState&)>> cases[] = {
        {"rename_account", [](state::AppState& s) { return rename_account(s, "Name"); }},
        {"change_password", [](state::AppState& s) { return change_password(s, "123456", "password1"); }},
        {"list_devices", [](state::AppState& s) { return list_devices(s); }},
        {"remove_device", [](state::AppState& s) { return remove_device(s, "dev-1"); }},
    };
    // A request from any of these commands would carry an id of its own, so finding the same
    // newest id at the end shows that none arrived.
    const std::string before = newest_request_id();
    for (const auto& [name, run] : cases) {
        auto answer = run(*state);
        ASSERT_FALSE(answer.has_value()) << name;
        // The whole serialized error is compared: detail must be present as null, not left out.
        EXPECT_EQ(commands::serialize_command_error(answer.error()).dump(), R"({"code":"signed_out","detail":null})") << name;
    }
    // For account_status a missing token is a normal answer, null, and not the error that the four
    // commands above give.
    auto status = test::as_json(account_status(*state));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, nullptr);
    EXPECT_EQ(newest_request_id(), before);

    // sign_out without a token: no request either, and still "signed out".
    EXPECT_EQ(*test::as_json(sign_out(*state)), nullptr);
    EXPECT_EQ(newest_request_id(), before);
}

// A refused token has to be forgotten on this computer as well. Some rows store a token the
// service does not know, others hold a valid one and get an empty 401, which shows that the local
// sign-out does not depend on a readable error body.
TEST_F(AccountCommands, AServiceRefusalSignsThisComputerOut) {
    struct Case {
        const char* command;
        std::function<commands::CommandAnswer(state::AppState&)> run;
        const char* fault_path;  // answered 401 with an empty body; else the token is unknown
    };
    const Case cases[] = {
        {"account_status", [](state::AppState& s) { return account_status(s); }, nullptr},
        {"account_status", [](state::AppState& s) { return account_status(s); }, "/api/v1/account"},
        {"rename_account", [](state::AppState& s) { return rename_account(s, "Name"); }, nullptr},
        {"change_password", [](state::AppState& s) { return change_password(s, "1", "password1"); }, nullptr},
        {"list_devices", [](state::AppState& s) { return list_devices(s); }, "/api/v1/account/devices"},
        {"remove_device", [](state::AppState& s) { return remove_device(s, "dev-x"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (c.fault_path) {
            // This token is valid, so the queued fault is the one reason for a refusal.
            sign_up_here(fresh_email());
            queue_fault("unauthorized-empty", c.fault_path);
        } else {
            ASSERT_TRUE(store_token(*state, "no-longer-valid").has_value());
        }
        // This is a length in characters, not a count of lines. The log keeps growing and earlier
        // rows wrote the same message, so the search below starts at this offset to find this
        // row's own entry.
        const std::size_t lines_before = log_text().size();
        auto answer = c.run(*state);
        // Wrapping in std::string compares the text, where two plain const char* would compare
        // addresses. account_status reports a refused token as null, while the others fail with
        // signed_out.
        if (std::string(c.command) == "account_status") {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(test::answer_value(*answer), nullptr);
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().code, "signed_out");
            EXPECT_EQ(answer.error().detail, std::nullopt);
        }
        EXPECT_FALSE(std::filesystem::exists(token_file));
        EXPECT_FALSE(load_token(*state).has_value());
        EXPECT_NE(log_text().find("the server no longer accepts this computer's token; signed out here too",
                                  lines_before),
                  std::string::npos);
    }
}

// The counterpart of the test above: a 401 to these commands is reported as signed_out, yet the
// stored token must survive. That includes announcements, which does send the token when there is
// one.
TEST_F(AccountCommands, CommandsThatNeedNoTokenNeverSignOutLocally) {
    const std::string token = sign_up_here(fresh_email());
    const std::pair<const char*, std::function<commands::CommandAnswer(state::AppState&)>> cases[] = {
        {"/api/v1/announcements", [](state::AppState& s) { return announcements(s, "en"); }},
        {"/api/v1/sign-in/password",
         [](state::AppState& s) { return sign_in_with_password(s, "nobody@example.com", "password1"); }},
        {"/api/v1/sign-in/codes",
         [](state::AppState& s) { return send_sign_in_code(s, "nobody@example.com", "en", std::nullopt); }},
    };
    for (const auto& [path, run] : cases) {
        queue_fault("unauthorized-empty", path);
        auto answer = run(*state);
        ASSERT_FALSE(answer.has_value()) << path;
        EXPECT_EQ(commands::serialize_command_error(answer.error()).dump(), R"({"code":"signed_out","detail":null})");
        EXPECT_EQ(stored_file(), token) << path;
        // Both the file and the state's own view are checked, so a token dropped from just one of
        // them is noticed.
        EXPECT_EQ(load_token(*state), token);
    }
}

TEST_F(AccountCommands, OnlyInternalAndUnavailableCarryTheRequestId) {
    sign_up_here(fresh_email());
    struct Case {
        const char* fault;  // queued for the path; null: the service's own refusal
        std::function<commands::CommandAnswer(state::AppState&)> run;
        const char* path;
        const char* code;
        bool request_id;
    };
    // Rows with a fault cover answers with and without a body. Rows without one get the service's
    // own refusal: an unknown address, an unknown computer, and a nickname of three spaces, which
    // trimming leaves empty.
    const Case cases[] = {
        {"internal-json", [](state::AppState& s) { return account_status(s); }, "/api/v1/account", "internal", true},
        {"unavailable-json", [](state::AppState& s) { return list_devices(s); }, "/api/v1/account/devices", "unavailable",
         true},
        {"unavailable-empty", [](state::AppState& s) { return announcements(s, "en"); }, "/api/v1/announcements",
         "unavailable", true},
        {"unavailable-empty", [](state::AppState& s) { return send_sign_in_code(s, "a@example.com", "en", std::nullopt); },
         "/api/v1/sign-in/codes", "unavailable", true},
        {nullptr, [](state::AppState& s) { return verify_sign_in_code(s, "nobody@example.com", "123456"); },
         "/api/v1/sign-in/verify", "no_account", false},
        {nullptr, [](state::AppState& s) { return remove_device(s, "dev-unknown"); }, "/api/v1/account/devices/dev-unknown",
         "not_found", false},
        {nullptr, [](state::AppState& s) { return rename_account(s, "   "); }, "/api/v1/account", "nickname_invalid",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.fault) queue_fault(c.fault, c.path);
        auto answer = c.run(*state);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, c.code);
        // The failing request is the last one sent, so its id is the newest in the record. An
        // "unavailable-empty" answer has no body an id could come from, so the detail has to match
        // the id the client sent.
        if (c.request_id) EXPECT_EQ(answer.error().detail, newest_request_id());
        else EXPECT_EQ(answer.error().detail, std::nullopt);
    }
}

TEST_F(AccountCommands, AnUnreadableAnswerIsServerUnreachable) {
    struct Case {
        const char* command;
        std::function<commands::CommandAnswer(state::AppState&)> run;
        const char* path;
        const char* label;  // logged "answer could not be read" under it; null: no such line
    };
    // Each of the four commands meets each of the three faults, twelve passes in all, and the one
    // token stored before the loop has to last through them.
    const Case commands[] = {
        {"account_status", [](state::AppState& s) { return account_status(s); }, "/api/v1/account", "account"},
        {"rename_account", [](state::AppState& s) { return rename_account(s, "Renamed"); }, "/api/v1/account",
         "change nickname"},
        {"list_devices", [](state::AppState& s) { return list_devices(s); }, "/api/v1/account/devices", "devices"},
        {"announcements", [](state::AppState& s) { return announcements(s, "en"); }, "/api/v1/announcements", nullptr},
    };
    const char* faults[] = {"missing-field", "duplicate-key", "wrong-type"};
    // Seeds one entry, so that the announcements answer has fields that can be missing, doubled or
    // of the wrong type.
    standin().control(Method::post, "/_test/announcements",
                      json::parse(R"([{"id":"n1","title":"t","body":"b","startsAt":"s"}])"));
    const std::string token = sign_up_here(fresh_email());
    for (const auto& c : commands) {
        for (const char* fault : faults) {
            SCOPED_TRACE(fmt::format("{} {}", c.command, fault));
            queue_fault(fault, c.path);
            const std::size_t lines_before = log_text().size();
            auto answer = c.run(*state);
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().code, "server_unreachable");
            ASSERT_TRUE(answer.error().detail.has_value());
            EXPECT_FALSE(answer.error().detail->empty());
            const std::string logged = log_text().substr(lines_before);
            // Searches for the reported detail itself, so the log line and the error handed to the
            // caller must give the same reason.
            const bool has_line = logged.find("answer could not be read: " + *answer.error().detail) != std::string::npos;
            if (c.label) {
                EXPECT_NE(logged.find(fmt::format("[error] [kavo_lib::account::api] server: {} [", c.label)),
                          std::string::npos);
                EXPECT_TRUE(has_line) << logged;
            } else {
                // announcements still reports the detail to its caller but writes no such line.
                EXPECT_FALSE(has_line) << logged;
            }
            // Unreadable is not a refusal: the token stays.
            EXPECT_EQ(stored_file(), token);
        }
    }
}

// The new token is in the answer that cannot be read, so there is nothing to store, and the
// earlier sign-in must stay as it was.
TEST_F(AccountCommands, AnUnreadableSignInAnswerLeavesTheTokenAlone) {
    const std::string email = fresh_email();
    const std::string token = sign_up_here(email);
    for (const char* fault : {"missing-field", "duplicate-key", "wrong-type"}) {
        SCOPED_TRACE(fault);
        queue_fault(fault, "/api/v1/sign-in/password");
        const std::size_t lines_before = log_text().size();
        auto answer = test::as_json(sign_in_with_password(*state, email, "correct horse"));
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, "server_unreachable");
        EXPECT_EQ(stored_file(), token);
        const std::string logged = log_text().substr(lines_before);
        // The exchange itself succeeded with 200, so the failure lies in reading the answer. The
        // two checks after this one show that the command stopped there: no "signed in" line and
        // no request for the account.
        EXPECT_NE(logged.find("] -> 200 in "), std::string::npos);
        EXPECT_EQ(logged.find("server: signed in ["), std::string::npos);
        EXPECT_EQ(logged.find("/api/v1/account"), std::string::npos);
    }
}

TEST_F(AccountCommands, AWrongCodeIsRefusedAndTheOldTokenStays) {
    const std::string email = fresh_email();
    const std::string token = sign_up_here(email);
    send_code(email, "SIGN_IN");
    const std::string code = standin().sign_in_code(email);
    // Picks a code sure to differ from the real one: if that is "000000" the test sends "111111",
    // otherwise it sends "000000".
    const std::string wrong = code == "000000" ? "111111" : "000000";
    auto answer = test::as_json(verify_sign_in_code(*state, email, wrong));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(commands::serialize_command_error(answer.error()).dump(), R"({"code":"code_wrong","detail":null})");
    EXPECT_EQ(stored_file(), token);
    EXPECT_EQ(load_token(*state), token);
}

TEST_F(AccountCommands, ASignInLogsItsStepsButNoSecrets) {
    const std::string email = fresh_email();
    // Signs up on the service without storing the token here, so the log cut out below starts with
    // a computer that is not signed in.
    standin().sign_up(email);
    const std::size_t lines_before = log_text().size();
    auto answer = test::as_json(sign_in_with_password(*state, email, "correct horse"));
    ASSERT_TRUE(answer.has_value());
    const std::string logged = log_text().substr(lines_before);
    const std::string name = computer_name();
    const std::size_t action =
        logged.find(fmt::format("[kavo_lib::account_commands] signing in with a password as \"{}\" (linux)", name));
    const std::size_t sent = logged.find("server: sign in with password [");
    const std::size_t signed_in = logged.find("server: signed in [");
    const std::size_t account = logged.find("server: account [");
    const std::size_t done = logged.find(fmt::format("signed in, account {}", test::answer_value(*answer)["account"]["id"].get<std::string>()));
    ASSERT_NE(action, std::string::npos) << logged;
    // find returns npos, the largest value, for a line that is missing. A gap in the middle
    // therefore fails the comparison after it, but a missing last line would pass, which is why
    // done gets a check of its own.
    EXPECT_LT(action, sent);
    EXPECT_LT(sent, signed_in);
    EXPECT_LT(signed_in, account);
    EXPECT_LT(account, done);
    EXPECT_NE(done, std::string::npos);
    EXPECT_NE(logged.find("] by sign in with password"), std::string::npos);
    // The address, the password and the token just stored must not appear anywhere in this part of
    // the log. The closing line names the account by its id instead.
    EXPECT_EQ(logged.find(email), std::string::npos);
    EXPECT_EQ(logged.find("correct horse"), std::string::npos);
    EXPECT_EQ(logged.find(*load_token(*state)), std::string::npos);
}

TEST_F(AccountCommands, TheAccountRequestFailingAfterSignInKeepsTheNewToken) {
    const std::string email = fresh_email();
    standin().sign_up(email);
    // Signing in takes two requests, one for the token and one for the account. This lets the
    // first succeed and makes the second fail.
    queue_fault("unavailable-empty", "/api/v1/account");
    auto answer = test::as_json(sign_in_with_password(*state, email, "correct horse"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "unavailable");
    // The id belongs to the account request, the last one sent, and not to the sign-in before it.
    EXPECT_EQ(answer.error().detail, newest_request_id());
    auto token = load_token(*state);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(stored_file(), *token);
    // The fault is used up, so the stored token now works without signing in again, and the
    // address shows that it belongs to the right account.
    auto status = test::as_json(account_status(*state));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["email"], email);
}

TEST_F(AccountCommands, ATokenThatCannotBeStoredAnswersCredentialStore) {
    const std::string email = fresh_email();
    // Not sign_up_here: storing a token would create the data folder, and its place must still be
    // free for the file written next.
    standin().sign_up(email);
    // The data folder's place is taken by a file.
    test::write_file(root / "data", "not a folder");
    const std::string before = newest_request_id();
    auto answer = test::as_json(sign_in_with_password(*state, email, "correct horse"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "credential_store");
    EXPECT_TRUE(answer.error().detail.has_value());
    // The sign-in went out, the account request did not.
    auto newest = standin().control(Method::get, "/_test/requests").back();
    EXPECT_EQ(newest["path"], "/api/v1/sign-in/password");
    // The id has changed, so the password sign-in found at the end of the record belongs to this
    // call and was not left behind by an earlier test.
    EXPECT_NE(newest_request_id(), before);
}

TEST_F(AccountCommands, SignOutForgetsTheTokenWhateverTheServiceSays) {
    sign_up_here(fresh_email());
    // Shares the folders and so the token just stored, but its client points at a loopback port
    // where no service is expected, so the connection fails.
    auto away = make_state(standin().client({}, "https://127.0.0.1:1"));
    const std::size_t lines_before = log_text().size();
    auto answer = test::as_json(sign_out(*away));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(test::answer_value(*answer), nullptr);
    EXPECT_FALSE(std::filesystem::exists(token_file));
    const std::string logged = log_text().substr(lines_before);
    const std::size_t warning = logged.find(
        "[warning] [kavo_lib::account_commands] the server could not sign this computer out: could not reach the server: ");
    const std::size_t done = logged.find("[info] [kavo_lib::account_commands] signed out");
    ASSERT_NE(warning, std::string::npos) << logged;
    // The failure is logged as a warning first and the sign-out is completed after it, so the user
    // is signed out here even when the service cannot be told.
    EXPECT_LT(warning, done);
    EXPECT_NE(done, std::string::npos);

    // A second sign-out in a row answers null too.
    EXPECT_EQ(*test::as_json(sign_out(*away)), nullptr);

    // The service refusing the token is only logged as well.
    ASSERT_TRUE(store_token(*state, "unknown-token").has_value());
    // This time the service is reachable and answers with a refusal. The result must be the same:
    // null for the caller and no token file.
    EXPECT_EQ(*test::as_json(sign_out(*state)), nullptr);
    EXPECT_FALSE(std::filesystem::exists(token_file));
}

TEST_F(AccountCommands, RemoveDeviceSendsTheIdAsOneSegment) {
    sign_up_here(fresh_email());
    auto answer = test::as_json(remove_device(*state, "a/b ?#.."));
    // not_found is the service's own refusal of an unknown computer, so the odd id did reach the
    // route for removing one.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "not_found");
    ordered_json all = standin().control(Method::get, "/_test/requests");
    // The slash becomes %2F, the space %20, the question mark %3F and the hash %23. Unescaped,
    // they would split the path or begin a query or a fragment. The dots can stay because they are
    // only part of the segment.
    EXPECT_EQ(all.back()["target"], "/api/v1/account/devices/a%2Fb%20%3F%23..");
    EXPECT_EQ(all.back()["method"], "DELETE");

    // As a whole segment, ".." means one step up, which would turn the path into /api/v1/account.
    // Its dots are therefore escaped, unlike those at the end of the id above.
    ASSERT_FALSE(test::as_json(remove_device(*state, "..")).has_value());
    EXPECT_EQ(standin().control(Method::get, "/_test/requests").back()["target"], "/api/v1/account/devices/%2E%2E");
}

TEST_F(AccountCommands, AnUnreachableServiceChangesNothing) {
    const std::string token = sign_up_here(fresh_email());
    auto away = make_state(standin().client({}, "https://127.0.0.1:1"));
    // Covers commands that need the token and commands that do not. sign_out is left to its own
    // test, because it forgets the token even when the service is away.
    const std::pair<const char*, std::function<commands::CommandAnswer(state::AppState&)>> cases[] = {
        {"account_status", [](state::AppState& s) { return account_status(s); }},
        {"list_devices", [](state::AppState& s) { return list_devices(s); }},
        {"announcements", [](state::AppState& s) { return announcements(s, "en"); }},
        {"verify_sign_in_code", [](state::AppState& s) { return verify_sign_in_code(s, "a@example.com", "123456"); }},
        {"send_sign_in_code", [](state::AppState& s) { return send_sign_in_code(s, "a@example.com", "en", std::nullopt); }},
    };
    for (const auto& [name, run] : cases) {
        auto answer = run(*away);
        ASSERT_FALSE(answer.has_value()) << name;
        EXPECT_EQ(answer.error().code, "server_unreachable") << name;
        // value_or turns an absent detail into an empty one, so both fail this check.
        EXPECT_FALSE(answer.error().detail.value_or("").empty()) << name;
        EXPECT_EQ(stored_file(), token) << name;
    }
}

// Calls answer_account_failure directly with made-up errors, since a late refusal of an older
// token is hard to time with real requests. The token is dropped when the code is signed_out and
// the refused token is the one still stored.
TEST_F(AccountCommands, OnlyTheRefusedTokenIsSignedOut) {
    // Both errors have status 401 and differ in their code, so the status alone cannot be what
    // decides.
    const service::AccountError refused{service::ServerError{"signed_out", "", "req-1", 401}};
    const service::AccountError other{service::ServerError{"forbidden", "", "req-2", 401}};
    ASSERT_TRUE(store_token(*state, "newer").has_value());

    // A refusal of an older token, answered after a newer sign-in, keeps the newer one.
    EXPECT_EQ(answer_account_failure(*state, "older", refused).code, "signed_out");
    // The caller still gets signed_out for its own request, but "older" is not the stored token,
    // so "newer" stays.
    EXPECT_EQ(stored_file(), "newer");
    // A 401 that names another code is no refusal of the token.
    EXPECT_EQ(answer_account_failure(*state, "newer", other).code, "forbidden");
    EXPECT_EQ(stored_file(), "newer");

    // Now both conditions hold: the code is signed_out and the refused token equals the stored
    // one.
    EXPECT_EQ(answer_account_failure(*state, "newer", refused).code, "signed_out");
    EXPECT_FALSE(std::filesystem::exists(token_file));
    EXPECT_FALSE(load_token(*state).has_value());
}

// Through the dispatcher, as the interface calls them.
TEST_F(AccountCommands, TheDispatcherDecodesTheArguments) {
    commands::CommandTable table;
    register_account_commands(table);
    StateRegistry states;
    states.manage(state);
    // Sends a named command through the table and waits for the reply. The slot is shared between
    // the invocation and the test, so it can still be read after dispatch returns.
    auto call = [&](const std::string& name, ordered_json args) {
        auto slot = std::make_shared<test::RecordingReply>();
        auto invocation = test::make_invocation(name, std::move(args), slot);
        EXPECT_TRUE(table.dispatch(invocation, nullptr, states));
        EXPECT_TRUE(slot->wait());
        // A command must reply once, either resolved or rejected. A second reply would show up in
        // this count.
        EXPECT_EQ(slot->answers, 1);
        return slot;
    };

    struct PurposeCase {
        ordered_json args;
        ordered_json sent;  // the purpose the service received
    };
    const PurposeCase purposes[] = {
        {{{"email", "a@example.com"}, {"language", "en"}}, nullptr},
        {{{"email", "b@example.com"}, {"language", "en"}, {"purpose", nullptr}}, nullptr},
        {{{"email", "c@example.com"}, {"language", "en"}, {"purpose", "REGISTER"}}, "REGISTER"},
    };
    for (const auto& c : purposes) {
        auto slot = call("send_sign_in_code", c.args);
        EXPECT_EQ(slot->resolved, "null");
        auto body = ordered_json::parse(last_request("POST", "/api/v1/sign-in/codes")["body"].get<std::string>());
        EXPECT_EQ(body["email"], c.args["email"]);
        // Checked before the value is read: on this non-const object, body["purpose"] would insert
        // a null for a missing key and the comparison with null would pass. A purpose left out and
        // one given as null must both go out as an explicit null.
        ASSERT_TRUE(body.contains("purpose"));
        EXPECT_EQ(body["purpose"], c.sent);
    }

    // Taken after the valid calls. The two calls below have arguments that cannot be decoded, and
    // the unchanged id afterwards shows they were rejected before any request went out.
    const std::string before = newest_request_id();
    auto number = call("send_sign_in_code", {{"email", "d@example.com"}, {"language", "en"}, {"purpose", 5}});
    EXPECT_EQ(number->rejected,
              "invalid args `purpose` for command `send_sign_in_code`: invalid type: integer `5`, expected a string");
    auto missing = call("rename_account", ordered_json::object());
    EXPECT_EQ(missing->rejected, "invalid args `nickname` for command `rename_account`: "
                                 "command rename_account missing required key nickname");
    EXPECT_EQ(newest_request_id(), before);

    // No token was stored in this test, so account_status resolves to null while list_devices is
    // rejected. A command's own error arrives as an object with code and detail, whereas the
    // argument errors above are plain strings.
    EXPECT_EQ(call("account_status", ordered_json::object())->resolved, "null");
    auto refused = call("list_devices", ordered_json::object());
    EXPECT_EQ(refused->rejected, ordered_json::parse(R"({"code":"signed_out","detail":null})"));
}

}  // namespace
}  // namespace kavo::account
