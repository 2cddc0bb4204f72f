/*
 * Words an AccountError as one line, testing for ServerError first, so that the alternative left
 * over must be Unreachable.
 */
#include "service/account_error.h"

#include <fmt/format.h>

namespace kavo::service {

std::string AccountError::text() const {
    if (auto* s = server()) return fmt::format("the server answered {}: {} ({})", s->status, s->code, s->message);
    return fmt::format("could not reach the server: {}", std::get<Unreachable>(kind).text);
}

}  // namespace kavo::service
