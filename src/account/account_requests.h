#pragma once
// The requests the account commands share on top of the client core, and the
// one place where a failed request becomes the interface's CommandError.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/account_error.h"
#include "service/api.h"
#include "account/service_records.h"
#include "commands/command_error.h"
#include "base/expected.h"
#include "base/json.h"

namespace kavo::account {

// JSON answers larger than this are not read further and count as unreadable.
inline constexpr std::size_t ANSWER_LIMIT = 16u << 20;

// A request with the bearer token whose 2xx answer is an AccountView. An
// unreadable answer is logged "answer could not be read" and comes back as
// the unreachable kind carrying the reader's text.
Expected<AccountView, service::AccountError> fetch_account(const service::ServiceClient& service, net::Method method,
                                                  std::string_view path, const std::optional<json>& body,
                                                  std::string_view label, const std::string& token);

// GET "/api/v1/account/devices" read as a bare array of DeviceView, with the
// same handling of an unreadable answer as fetch_account.
Expected<std::vector<DeviceView>, service::AccountError> fetch_devices(const service::ServiceClient& service, std::string_view label,
                                                              const std::string& token);

// A request with the bearer token and no body whose 2xx answer is dropped
// unread.
Expected<Unit, service::AccountError> send_bare_request(const service::ServiceClient& service, net::Method method, std::string_view path,
                                               std::string_view label, const std::string& token);

// The unreachable kind -> "server_unreachable" with its text; the service's
// code unchanged otherwise, with the request id as detail only for
// "internal" and "unavailable".
commands::CommandError command_error_from_account(const service::AccountError& error);

// The whole body of a 2xx answer, at most ANSWER_LIMIT bytes.
Expected<std::string, std::string> read_answer_body(net::Response& response);

// "/api/v1/account/devices/" style paths: `segment` as one path segment,
// percent-encoded so it can never split into or step out to other segments.
std::string path_segment(std::string_view segment);

}  // namespace kavo::account
