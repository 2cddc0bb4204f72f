/*
 * Takes a request to the service from its construction to a response or an AccountError.
 * build_request stores URL and token problems in the request, send_request turns a failed transfer
 * into Unreachable, and read_response sorts what did arrive by its status. The id made in
 * build_request has to be passed on by the caller, since it ties the header, the log lines and the
 * error together.
 */
#include "service/api.h"

#include "service/request_id.h"
#include "base/json.h"
#include "log/log.h"
#include "net/url_host.h"

namespace kavo::service {

namespace {

// Error bodies are small JSON objects; a larger one is not read further.
constexpr std::size_t ERROR_BODY_LIMIT = 1 << 20;

std::optional<std::string> url_problem(const std::string& url) {
    auto parts = net::url_parts(url);
    if (!parts) return "invalid URL: " + parts.error();
    if (parts->scheme != "https" && parts->scheme != "http") return "invalid URL: unsupported scheme " + parts->scheme;
    return std::nullopt;
}

// Whole milliseconds, rounded down: 1,999 microseconds count as 1.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    auto d = std::chrono::steady_clock::now() - since;
    if (d.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string text_or(const json& object, const char* key, std::string fallback) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

}  // namespace

BuiltRequest build_request(const ServiceClient& service, net::Method method, std::string_view path,
                           const std::optional<std::string>& token) {
    std::string id = make_request_id();
    std::string url = service.base_url + std::string(path);
    net::Request request(client_of(service), method, url);
    if (auto problem = url_problem(url)) request.fail(*problem);
    request.add_header("X-Request-Id", id);
    request.add_header("X-App-Version", service.app_version);
    if (token) {
        std::string value = "Bearer " + *token;
        if (net::has_forbidden_header_byte(value)) {
            request.fail("the sign-in token holds a character that cannot be sent in a header");
        } else {
            request.add_header("Authorization", std::move(value), true);
        }
    }
    return BuiltRequest{std::move(request), std::move(id)};
}

Expected<net::Response, AccountError> send_request(const net::Request& request, std::string_view label,
                                              std::string_view request_id) {
    // Taken before the send, so the logged time covers the wait for the answer's head but not a
    // successful body, which is still unread then.
    auto sent_at = std::chrono::steady_clock::now();
    // client_of gives null when no client could be created; the request must not be sent through
    // it.
    if (!request.client()) {
        std::string text = "the HTTP client is not available";
        log::warn(LOG_TARGET, "server: {} [{}] could not reach the server: {}", label, request_id, text);
        return unexpected(unreachable_error(text));
    }
    auto answer = request.client()->send(request);
    if (!answer) {
        net::TransferFailure& failure = answer.error();
        if (failure.cancelled) return unexpected(AccountError{Unreachable{std::move(failure.text), true}});
        log::warn(LOG_TARGET, "server: {} [{}] could not reach the server: {}", label, request_id, failure.text);
        return unexpected(unreachable_error(std::move(failure.text)));
    }
    return read_response(std::move(*answer), label, request_id, sent_at);
}

Expected<net::Response, AccountError> read_response(net::Response response, std::string_view label,
                                               std::string_view request_id,
                                               std::chrono::steady_clock::time_point sent_at) {
    const std::uint64_t ms = elapsed_ms(sent_at);
    const std::uint16_t status = response.status();
    if (status >= 200 && status <= 299) {
        log::info(LOG_TARGET, "server: {} [{}] -> {} in {} ms", label, request_id, status, ms);
        return response;
    }
    json body;
    if (auto text = response.read_all(ERROR_BODY_LIMIT)) {
        body = json::parse(*text, nullptr, false);
    }
    // A body that could not be read, does not parse or is no object becomes {}, so every lookup
    // below takes its fallback. A 401 with an empty body thus gives code "signed_out", an empty
    // message and the id that was sent.
    if (!body.is_object()) body = json::object();
    ServerError error{
        text_or(body, "code", status == 401 ? "signed_out" : "unavailable"),
        text_or(body, "message", ""),
        text_or(body, "requestId", std::string(request_id)),
        status,
    };
    AccountError account_error{error};
    // Answers of 500-599 are logged as errors with the full text, message included; the rest, such
    // as a 404, log just the code at info level.
    if (status >= 500 && status <= 599) {
        log::error(LOG_TARGET, "server: {} [{}] -> {} in {} ms: {}", label, request_id, status, ms,
                   account_error.text());
    } else {
        log::info(LOG_TARGET, "server: {} [{}] -> {} in {} ms: {}", label, request_id, status, ms, error.code);
    }
    return unexpected(std::move(account_error));
}

AccountError answer_unreadable(std::string_view label, std::string_view request_id, std::string text) {
    log::error(LOG_TARGET, "server: {} [{}] answer could not be read: {}", label, request_id, text);
    return unreachable_error(std::move(text));
}

}  // namespace kavo::service
