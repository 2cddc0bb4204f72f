#pragma once
// The POST to one of the sign-in paths. It never carries a token, also when
// this computer holds one.
#include <string_view>

#include "service/account_error.h"
#include "service/service_client.h"
#include "account/service_records.h"
#include "base/expected.h"
#include "base/json.h"

namespace kavo::account {

// 2xx with a readable {"token"}: logged "server: signed in [{}] by {}".
// An unreadable 2xx answer is the unreachable kind with the reader's text,
// with no log line of its own.
Expected<SignedIn, service::AccountError> sign_in_request(const service::ServiceClient& service, std::string_view label,
                                                 std::string_view path, const json& body);

}  // namespace kavo::account
