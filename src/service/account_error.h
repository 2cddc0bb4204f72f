#pragma once
// A failed request to the hosted service: unreachable, or an answer outside
// 200-299 with the service's code, message and request id.
#include <cstdint>
#include <string>
#include <variant>

namespace kavo::service {

struct Unreachable {
    std::string text;
    // Set when the caller's cancel handle stopped the request; nothing is
    // logged for it and callers answer "cancelled" instead.
    bool cancelled = false;
};

struct [[nodiscard]] ServerError {
    std::string code;
    std::string message;
    std::string request_id;
    std::uint16_t status = 0;
};

struct [[nodiscard]] AccountError {
    std::variant<Unreachable, ServerError> kind;

    bool unreachable() const { return std::holds_alternative<Unreachable>(kind); }
    bool cancelled() const { return unreachable() && std::get<Unreachable>(kind).cancelled; }
    const ServerError* server() const { return std::get_if<ServerError>(&kind); }
    // "could not reach the server: {}" or "the server answered {}: {} ({})".
    std::string text() const;
};

inline AccountError unreachable_error(std::string text) { return {Unreachable{std::move(text), false}}; }

}  // namespace kavo::service
