// Signing this computer in: by password, by e-mailed code, by creating an
// account, by setting a new password; and asking for a code.
#include "account/account_commands.h"
#include "account/account_requests.h"
#include "account/computer.h"
#include "account/sign_in_request.h"
#include "account/sign_in_token.h"
#include "log/log.h"
#include "state/app_state.h"
#include "text/white_space.h"

namespace kavo::account {

namespace {

// What differs between the sign-in paths; run_sign_in does everything else the same way for each.
// `label` also ends up in the "signed in" log line of sign_in_request, so changing it changes that
// line too.
struct SignInRoute {
    const char* action;  // for the log line
    const char* label;   // the request's operation label
    const char* path;
};

// `path` is put after the service's address by the request builder, and `label` travels beside it
// without being part of the body.
constexpr SignInRoute WITH_PASSWORD{"signing in with a password", "sign in with password",
                                    "/api/v1/sign-in/password"};
constexpr SignInRoute WITH_CODE{"signing in with a code", "verify sign-in code", "/api/v1/sign-in/verify"};
constexpr SignInRoute REGISTER{"signing up", "sign up", "/api/v1/sign-in/register"};
constexpr SignInRoute RESET_PASSWORD{"setting a new password", "reset password", "/api/v1/sign-in/reset-password"};

// `fields` holds the command's own keys; `computer` is added here.
commands::CommandAnswer run_sign_in(state::AppState& state, const SignInRoute& route, json fields) {
    const service::ServiceClient service = state.service;
    const std::string name = computer_name();
    // Logged before the request, so a failed attempt leaves a line too. Only the computer's name
    // and platform go in, not the e-mail, code or password held in `fields`.
    log::info(LOG_TARGET, "{} as \"{}\" ({})", route.action, name, PLATFORM);
    // Uses the same `name` as the log line, so the log and the service's record agree on what this
    // computer was called.
    fields["computer"] = device_identity(service.app_version, name, PLATFORM);
    auto signed_in = sign_in_request(service, route.label, route.path, fields);
    // No local sign-out whatever the code: a token already held stays.
    if (!signed_in) return unexpected(command_error_from_account(signed_in.error()));
    // Reached only with a readable token. From here on the token is kept on disk, and the answer
    // to the page depends on the account being read with it.
    auto account = complete_sign_in(state, signed_in->token);
    if (!account) return unexpected(std::move(account.error()));
    return write_sign_in_outcome(*account);
}

}  // namespace

// Stores the token first and asks for the account second. A failed store ends with
// "credential_store" before any request is made. A failed fetch answers its own error, and nothing
// here takes the stored token back. Storing a token that differs from the cached one also sets the
// unread replies to zero, inside store_token.
Expected<AccountView, commands::CommandError> complete_sign_in(state::AppState& state, const std::string& token) {
    if (auto stored = store_token(state, token); !stored) return unexpected(commands::command_error("credential_store", stored.error()));
    const service::ServiceClient service = state.service;
    // The new token is handed over directly instead of being loaded again, so the account read is
    // the one this sign-in produced, even if another store has happened in between.
    auto account =
        fetch_account(service, net::Method::get, "/api/v1/account", std::nullopt, "account", token);
    if (!account) return unexpected(command_error_from_account(account.error()));
    log::info(LOG_TARGET, "signed in, account {}", account->id);
    return std::move(*account);
}

// The account sits under its own key beside `kind`, so its fields, written by write_account_view,
// cannot collide with the outcome's.
ordered_json write_sign_in_outcome(const AccountView& account) {
    ordered_json out = ordered_json::object();
    out["kind"] = "signedIn";
    out["account"] = write_account_view(account);
    return out;
}

// The e-mail loses white space at both ends, but the password goes out exactly as typed: " x "
// stays three characters, since spaces can be part of it.
commands::CommandAnswer sign_in_with_password(state::AppState& state, const std::string& email, const std::string& password) {
    json fields = json::object();
    fields["email"] = std::string(text::trim_white_space(email));
    fields["password"] = password;
    return run_sign_in(state, WITH_PASSWORD, std::move(fields));
}

// A code pasted as " 123456 " is sent as "123456"; white space inside the code stays and is left
// for the service to judge.
commands::CommandAnswer verify_sign_in_code(state::AppState& state, const std::string& email, const std::string& code) {
    json fields = json::object();
    fields["email"] = std::string(text::trim_white_space(email));
    fields["code"] = std::string(text::trim_white_space(code));
    return run_sign_in(state, WITH_CODE, std::move(fields));
}

// Nothing is checked for being empty here; a blank nickname is trimmed to "" and sent. Success
// also signs this computer in, through the same steps as the other paths.
commands::CommandAnswer register_account(state::AppState& state, const std::string& email, const std::string& code,
                               const std::string& nickname, const std::string& password,
                               const std::string& language) {
    json fields = json::object();
    fields["email"] = std::string(text::trim_white_space(email));
    fields["code"] = std::string(text::trim_white_space(code));
    fields["nickname"] = std::string(text::trim_white_space(nickname));
    fields["password"] = password;
    fields["language"] = language;
    return run_sign_in(state, REGISTER, std::move(fields));
}

// The answer carries a token like any sign-in, so a successful reset replaces the token stored on
// this computer.
commands::CommandAnswer reset_password(state::AppState& state, const std::string& email, const std::string& code,
                             const std::string& password) {
    json fields = json::object();
    fields["email"] = std::string(text::trim_white_space(email));
    fields["code"] = std::string(text::trim_white_space(code));
    fields["password"] = password;
    return run_sign_in(state, RESET_PASSWORD, std::move(fields));
}

// Stays outside run_sign_in because its answer holds no token: nothing is stored, and no computer
// is named in the body.
commands::CommandAnswer send_sign_in_code(state::AppState& state, const std::string& email, const std::string& language,
                                const std::optional<std::string>& purpose) {
    json body = json::object();
    body["email"] = std::string(text::trim_white_space(email));
    body["language"] = language;
    // The key is present in either case, null when no purpose was given.
    body["purpose"] = purpose ? json(*purpose) : json(nullptr);
    const service::ServiceClient service = state.service;
    service::BuiltRequest built =
        service::build_request(service, net::Method::post, "/api/v1/sign-in/codes", std::nullopt);
    built.request.set_json_body(body);
    auto answer = service::send_request(built.request, "send sign-in code", built.request_id);
    // Only failure matters; the body of a successful answer is not read, and the page receives
    // null.
    if (!answer) return unexpected(command_error_from_account(answer.error()));
    return ordered_json(nullptr);
}

}  // namespace kavo::account
