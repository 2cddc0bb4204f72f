// The account and computers commands.
#include "account/account_commands.h"

#include "account/account_requests.h"
#include "account/command_shape.h"
#include "log/log.h"
#include "state/app_state.h"
#include "text/white_space.h"

namespace kavo::account {

using net::Method;

namespace {

// The shared ending of the commands that answer with an account. It needs the token the request
// was made with, because a refusal must sign out that token and not one stored since.
commands::CommandAnswer account_answer(state::AppState& state, const std::string& token,
                             Expected<AccountView, service::AccountError> fetched) {
    if (!fetched) return unexpected(answer_account_failure(state, token, fetched.error()));
    return write_account_view(*fetched);
}

}  // namespace

commands::CommandAnswer account_status(state::AppState& state) {
    // Loads the token itself instead of using with_token: here having no token is a normal answer,
    // null, where with_token would answer the "signed_out" error.
    std::optional<std::string> token = load_token(state);
    if (!token) return ordered_json(nullptr);
    const service::ServiceClient service = state.service;
    auto fetched = fetch_account(service, Method::get, "/api/v1/account", std::nullopt, "account", *token);
    if (fetched) return write_account_view(*fetched);
    // This call has already started the local sign-out when the service refused the token, so the
    // null below matches what is stored from then on.
    commands::CommandError error = answer_account_failure(state, *token, fetched.error());
    // A token the service no longer accepts means signed out, not a failure.
    if (error.code == "signed_out") return ordered_json(nullptr);
    return unexpected(std::move(error));
}

// Sends the nickname without its surrounding white space and answers with the account as the
// service returns it, so the caller sees the stored values.
commands::CommandAnswer rename_account(state::AppState& state, const std::string& nickname) {
    return with_token(state, [&](const std::string& token) {
        const service::ServiceClient service = state.service;
        json body = json::object();
        body["nickname"] = std::string(text::trim_white_space(nickname));
        return account_answer(state, token,
                              fetch_account(service, Method::patch, "/api/v1/account", body,
                                                     "change nickname", token));
    });
}

commands::CommandAnswer change_password(state::AppState& state, const std::string& code, const std::string& password) {
    return with_token(state, [&](const std::string& token) {
        const service::ServiceClient service = state.service;
        json body = json::object();
        body["code"] = std::string(text::trim_white_space(code));
        // Only the code is trimmed. The password goes out exactly as given, since spaces at its
        // ends may be part of it.
        body["password"] = password;
        return account_answer(state, token,
                              fetch_account(service, Method::post, "/api/v1/account/password", body,
                                                     "change password", token));
    });
}

commands::CommandAnswer list_devices(state::AppState& state) {
    // The return type is spelled out because the body returns both an unexpected error and a JSON
    // list, from which no single type could be deduced.
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto devices = fetch_devices(service, "devices", token);
        if (!devices) return unexpected(answer_account_failure(state, token, devices.error()));
        // Starts as an array, so an account without devices answers [] and not null.
        ordered_json list = ordered_json::array();
        for (const auto& device : *devices) list.push_back(write_device_view(device));
        return list;
    });
}

commands::CommandAnswer remove_device(state::AppState& state, const std::string& id) {
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        // The id comes from the caller, so it is encoded first: "a/b" becomes "a%2Fb" and still
        // names one device.
        const std::string path = "/api/v1/account/devices/" + path_segment(id);
        auto removed = send_bare_request(service, Method::del, path, "sign out a computer", token);
        if (!removed) return unexpected(answer_account_failure(state, token, removed.error()));
        return ordered_json(nullptr);
    });
}

// Tells the service first, while the token is still at hand, then clears the store. Without a
// stored token the request is skipped and the command still succeeds, so repeating it does no
// harm.
commands::CommandAnswer sign_out(state::AppState& state) {
    if (std::optional<std::string> token = load_token(state)) {
        const service::ServiceClient service = state.service;
        auto sent = send_bare_request(service, Method::post, "/api/v1/account/sign-out", "sign out", *token);
        // Forgotten here whatever the service says.
        if (!sent) log::warn(LOG_TARGET, "the server could not sign this computer out: {}", sent.error().text());
    }
    // Only a failure to clear the stored token fails the command, because this computer could then
    // still hold it.
    if (auto removed = store_token(state, std::nullopt); !removed)
        return unexpected(commands::command_error("credential_store", removed.error()));
    log::info(LOG_TARGET, "signed out");
    return ordered_json(nullptr);
}

}  // namespace kavo::account
