// The service's notices, for signed-in and signed-out computers alike.
#include "account/account_commands.h"
#include "account/account_requests.h"
#include "account/sign_in_token.h"
#include "state/app_state.h"

namespace kavo::account {

commands::CommandAnswer announcements(state::AppState& state, const std::string& language) {
    const std::optional<std::string> token = load_token(state);
    const service::ServiceClient service = state.service;
    constexpr const char* label = "announcements";
    service::BuiltRequest built = service::build_request(service, net::Method::get, "/api/v1/announcements", token);
    built.request.add_header("Accept-Language", language);
    // No local sign-out here, even for "signed_out": the account commands
    // deal with a refused token the next time they run.
    auto answer = service::send_request(built.request, label, built.request_id);
    if (!answer) return unexpected(command_error_from_account(answer.error()));
    auto body = read_answer_body(*answer);
    if (!body) return unexpected(commands::command_error("server_unreachable", body.error()));
    auto list = read_announcement_list(*body);
    if (!list) return unexpected(commands::command_error("server_unreachable", list.error()));
    ordered_json out = ordered_json::array();
    for (const auto& announcement : *list) out.push_back(write_announcement(announcement));
    return out;
}

}  // namespace kavo::account
