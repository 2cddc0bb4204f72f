/*
 * Sends one sign-in body to the service and turns the answer into a token, without storing it;
 * that is left to the caller. Each step returns at the first failure.
 */
#include "account/sign_in_request.h"

#include "account/account_requests.h"
#include "service/api.h"
#include "log/log.h"

namespace kavo::account {

Expected<SignedIn, service::AccountError> sign_in_request(const service::ServiceClient& service, std::string_view label,
                                                 std::string_view path, const json& body) {
    service::BuiltRequest built = service::build_request(service, net::Method::post, path, std::nullopt);
    built.request.set_json_body(body);
    auto answer = service::send_request(built.request, label, built.request_id);
    if (!answer) return unexpected(std::move(answer.error()));
    auto text = read_answer_body(*answer);
    // A failed send keeps its own error kind, while a body that cannot be read or parsed becomes
    // the unreachable kind.
    if (!text) return unexpected(service::unreachable_error(std::move(text.error())));
    auto signed_in = read_signed_in(*text);
    if (!signed_in) return unexpected(service::unreachable_error(std::move(signed_in.error())));
    log::info(service::LOG_TARGET, "server: signed in [{}] by {}", built.request_id, label);
    return std::move(*signed_in);
}

}  // namespace kavo::account
