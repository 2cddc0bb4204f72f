#pragma once
// Requests to the hosted service: build one with the common headers, send it
// with timing and a log line, and turn an unsuccessful answer into an
// AccountError.
//
//   auto [request, id] = build_request(service, Method::post, "/api/v1/translations", token);
//   request.add_header("Accept", "text/event-stream");
//   request.set_json_body(body);
//   request.set_cancel(handle);                  // optional
//   auto answer = send_request(request, "translate", id);
//   if (answer) answer->for_each_chunk(...);     // or read_all()
//
// Calls block the calling task until the answer's head has arrived (or the
// next body chunk, for the reads); run them on the runtime's pool. A read
// that fails, the read time-out or a cancel included, answers a
// TransferFailure (its `cancelled` set after a cancel).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "service/account_error.h"
#include "net/request.h"
#include "net/response.h"
#include "service/service_client.h"
#include "base/expected.h"

namespace kavo::service {

inline constexpr const char* LOG_TARGET = "kavo_lib::account::api";

struct BuiltRequest {
    net::Request request;
    std::string request_id;
};

// URL = base URL + path; headers "X-Request-Id", "X-App-Version" and, with a
// token, "Authorization: Bearer <token>" (sensitive). Never fails itself: a
// bad URL or a token holding a control character makes the request fail when
// it is sent, before anything goes out.
BuiltRequest build_request(const ServiceClient& service, net::Method method, std::string_view path,
                           const std::optional<std::string>& token);

// Sends and waits for the answer's head. 2xx: the response, body unread.
// Otherwise the AccountError (logged). A cancelled request answers an
// Unreachable error whose `cancelled` is set, without a log line.
Expected<net::Response, AccountError> send_request(const net::Request& request, std::string_view label,
                                              std::string_view request_id);

// 2xx: the response as it is. Otherwise reads the body for the service's
// "code", "message" and "requestId" and answers ServerError.
Expected<net::Response, AccountError> read_response(net::Response response, std::string_view label,
                                               std::string_view request_id,
                                               std::chrono::steady_clock::time_point sent_at);

// The callers' common log line when a 2xx body cannot be decoded; answers
// the Unreachable error carrying the same text.
AccountError answer_unreadable(std::string_view label, std::string_view request_id, std::string text);

}  // namespace kavo::service
