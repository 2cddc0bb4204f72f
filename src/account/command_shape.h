#pragma once
// What the account commands that need the token share: no token answers
// "signed_out" without a request, and a refusal of the token by the service
// signs this computer out here too before the error is answered.
#include <optional>
#include <string>

#include "service/account_error.h"
#include "account/sign_in_token.h"
#include "commands/dispatcher.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::account {

// The error answer of a failed request made with `token`. The local sign-out
// only removes the stored token while it is still `token`.
commands::CommandError answer_account_failure(state::AppState& state, const std::string& token, const service::AccountError& error);

// Runs `body(token)` with the stored token; without one answers "signed_out".
template <class Body>
commands::CommandAnswer with_token(state::AppState& state, Body&& body) {
    std::optional<std::string> token = load_token(state);
    if (!token) return unexpected(commands::command_error("signed_out"));
    return body(*token);
}

}  // namespace kavo::account
