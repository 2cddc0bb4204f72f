/*
 * Answers a failed token request with its command error, first signing out locally if the
 * service's code is "signed_out"; other failures leave the token stored.
 */
#include "account/command_shape.h"

#include "account/account_requests.h"
#include "state/app_state.h"

namespace kavo::account {

commands::CommandError answer_account_failure(state::AppState& state, const std::string& token, const service::AccountError& error) {
    if (const auto* server = error.server(); server && server->code == "signed_out") sign_out_locally(state, token);
    return command_error_from_account(error);
}

}  // namespace kavo::account
