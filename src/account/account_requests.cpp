/*
 * Builds, sends and reads the service requests behind the account commands, and turns their
 * failures into command errors. Requests that expect a record go through one shared path: send,
 * read the body up to the limit, then hand the text to a reader for that record. Requests without
 * a useful answer stop after the send. Callers get either the value or an AccountError, which
 * command_error_from_account later reduces to a code and an optional detail.
 */
#include "account/account_requests.h"

#include <fmt/format.h>

namespace kavo::account {

namespace {

bool service_code_is(const service::ServerError& error, std::string_view code) { return error.code == code; }

// Sends the built request and reads the whole 2xx body; an unreadable body is
// logged under the label.
template <class T, class Reader>
Expected<T, service::AccountError> fetch_record(service::BuiltRequest built, std::string_view label, Reader&& reader) {
    auto answer = service::send_request(built.request, label, built.request_id);
    // A failed send keeps its own error, so a refusal by the service can still be told from an
    // answer that could not be read. Only the two later steps use answer_unreadable.
    if (!answer) return unexpected(std::move(answer.error()));
    auto body = read_answer_body(*answer);
    if (!body) return unexpected(service::answer_unreadable(label, built.request_id, std::move(body.error())));
    auto record = reader(*body);
    if (!record) return unexpected(service::answer_unreadable(label, built.request_id, std::move(record.error())));
    return std::move(*record);
}

}  // namespace

Expected<std::string, std::string> read_answer_body(net::Response& response) {
    // The limit is 16u << 20, that is 16777216 bytes; going over it is reported like any other
    // read failure, as text.
    auto body = response.read_all(ANSWER_LIMIT);
    if (!body) return unexpected(std::move(body.error().text));
    return std::move(*body);
}

Expected<AccountView, service::AccountError> fetch_account(const service::ServiceClient& service, net::Method method,
                                                  std::string_view path, const std::optional<json>& body,
                                                  std::string_view label, const std::string& token) {
    service::BuiltRequest built = service::build_request(service, method, path, token);
    // Without a body the request is sent as built, with no JSON set; an empty object would still
    // count as a body.
    if (body) built.request.set_json_body(*body);
    return fetch_record<AccountView>(std::move(built), label, read_account_view);
}

Expected<std::vector<DeviceView>, service::AccountError> fetch_devices(const service::ServiceClient& service, std::string_view label,
                                                              const std::string& token) {
    service::BuiltRequest built = service::build_request(service, net::Method::get, "/api/v1/account/devices", token);
    return fetch_record<std::vector<DeviceView>>(std::move(built), label, read_device_list);
}

// Success means only that the request was accepted: the answer is released without looking at its
// content, so a malformed body cannot fail the command.
Expected<Unit, service::AccountError> send_bare_request(const service::ServiceClient& service, net::Method method, std::string_view path,
                                               std::string_view label, const std::string& token) {
    service::BuiltRequest built = service::build_request(service, method, path, token);
    auto answer = service::send_request(built.request, label, built.request_id);
    if (!answer) return unexpected(std::move(answer.error()));
    return Unit{};
}

commands::CommandError command_error_from_account(const service::AccountError& error) {
    const service::ServerError* server = error.server();
    // Relies on `kind` holding Unreachable whenever server() is null. A further kind of error
    // would make std::get throw here, so it would need its own branch before this line.
    if (!server) return commands::command_error("server_unreachable", std::get<service::Unreachable>(error.kind).text);
    if (service_code_is(*server, "internal") || service_code_is(*server, "unavailable"))
        return commands::command_error(server->code, server->request_id);
    return commands::command_error(server->code);
}

std::string path_segment(std::string_view segment) {
    // "." and ".." would be folded away by URL normalisation; spelled out
    // they stay one literal segment.
    const bool dots_only = segment == "." || segment == "..";
    std::string out;
    out.reserve(segment.size());
    // Reading bytes as unsigned keeps those above 127 positive, so each gives two hex digits: the
    // UTF-8 bytes of "é" become "%C3%A9".
    for (unsigned char c : segment) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
        if (unreserved) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

}  // namespace kavo::account
