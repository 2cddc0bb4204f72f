/*
 * Carries out the customer service commands: reading and writing the conversation, counting unread
 * replies, and sending and fetching pictures. The signed-in commands run inside with_token, which
 * hands them the token for their request, and a failed request goes through answer_account_failure
 * together with that token. Writing while signed out uses no token and converts its errors
 * directly. register_support_commands ties the command names to these functions and reads their
 * arguments from the call.
 */
#include "support/support_commands.h"

#include <fmt/format.h>

#include "account/account_requests.h"
#include "account/command_shape.h"
#include "account/computer.h"
#include "base/base64.h"
#include "support/support_requests.h"
#include "log/log.h"
#include "state/app_state.h"
#include "text/white_space.h"
#include "text/utf8.h"

namespace kavo::support {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::account_commands";
using net::Method;
using account::answer_account_failure;
using account::with_token;

// An absent log becomes JSON null, so the "appLog" key is present in the message either way.
json log_value(const std::optional<std::string>& tail) { return tail ? json(*tail) : json(nullptr); }

// Reads a 2xx picture answer whole, refusing one over the limit.
Expected<std::string, commands::CommandError> picture_bytes(net::Response& answer) {
    const auto too_large = commands::command_error("picture_too_large",
                                         fmt::format("a picture can be at most {} bytes", PICTURE_DOWNLOAD_LIMIT));
    // A declared length over the limit is refused before any of the body is read. A header that
    // does not parse as a number is ignored, because the running count below enforces the limit by
    // itself.
    if (auto length = answer.header("content-length")) {
        try {
            if (std::stoull(*length) > PICTURE_DOWNLOAD_LIMIT) return unexpected(too_large);
        } catch (...) {
        }
    }
    std::string bytes;
    for (;;) {
        auto chunk = answer.next_chunk();
        if (!chunk) return unexpected(account::command_error_from_account(service::unreachable_error(chunk.error().text)));
        // The outer layer of a chunk carries a read error; an empty value inside it marks the end
        // of the body.
        if (!*chunk) break;
        // Checked before appending, so `bytes` never grows past the limit. A body of exactly the
        // limit is accepted.
        if (bytes.size() + (*chunk)->size() > PICTURE_DOWNLOAD_LIMIT) return unexpected(too_large);
        bytes += **chunk;
    }
    return bytes;
}

}  // namespace

commands::CommandAnswer support_thread(state::AppState& state, const std::string& language) {
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto thread = fetch_support_thread(service, Method::get, "/api/v1/support", std::nullopt, token,
                                           "customer service", language);
        if (!thread) return unexpected(answer_account_failure(state, token, thread.error()));
        return write_support_thread(*thread);
    });
}

commands::CommandAnswer support_unread(state::AppState& state) {
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto count = fetch_unread(service, token);
        if (!count) return unexpected(answer_account_failure(state, token, count.error()));
        // Reached only after a successful fetch; a failed one leaves the earlier count in place.
        state.unread_replies.store(*count);
        return ordered_json(*count);
    });
}

commands::CommandAnswer support_read(state::AppState& state) {
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto done = account::send_bare_request(service, Method::post, "/api/v1/support/read", "customer service read",
                                               token);
        if (!done) return unexpected(answer_account_failure(state, token, done.error()));
        // Once the service has accepted the request, the count is set to zero here without being
        // fetched again.
        state.unread_replies.store(0);
        return ordered_json(nullptr);
    });
}

// Sends a message with its picture list and, on request, the end of the log. The service's answer
// is decoded as a thread, just as in support_thread, so the page gets the conversation back
// without a second request.
commands::CommandAnswer support_send(state::AppState& state, const std::string& body, const std::vector<std::string>& pictures,
                                     bool include_log, const std::string& language) {
    // Read before the log line below is written, so that line is not part of what is sent. Asking
    // for the log does not guarantee one: without a tail the message carries null and the log line
    // says "not included".
    std::optional<std::string> tail = include_log ? read_log_tail() : std::nullopt;
    log::info(LOG_TARGET, "writing to customer service ({} chars, {} pictures, log {})", text::char_count(body), pictures.size(),
              tail ? "included" : "not included");
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        json message = {{"appLog", log_value(tail)},
                        {"body", std::string(text::trim_white_space(body))},
                        {"pictures", pictures},
                        {"platform", account::PLATFORM}};
        const service::ServiceClient service = state.service;
        auto thread = fetch_support_thread(service, Method::post, "/api/v1/support/messages", message, token,
                                           "write to customer service", language);
        if (!thread) return unexpected(answer_account_failure(state, token, thread.error()));
        return write_support_thread(*thread);
    });
}

// Checks that there are bytes, then their type, then their size, all before with_token, so a
// refused picture needs no token and causes no request. On success the answer is the id read from
// the service's reply.
commands::CommandAnswer support_upload(state::AppState& state, const commands::RawBody* raw) {
    if (!raw) return unexpected(commands::command_error("invalid_request", "expected the picture's bytes"));
    std::optional<std::string> given;
    if (auto it = raw->headers.find("x-content-type"); it != raw->headers.end()) given = visible_ascii(it->second);
    // A header that is absent, or that visible_ascii gives nothing for, falls back to this general
    // type, which then has to pass the same type check as a stated one.
    const std::string media_type = given.value_or("application/octet-stream");
    auto picture_type = picture_media_type(media_type);
    if (!picture_type) {
        return unexpected(commands::command_error("picture_kind", fmt::format("pictures of the type {} are not taken", media_type)));
    }
    // The limit itself is allowed; one byte more is refused.
    if (raw->bytes.size() > PICTURE_UPLOAD_LIMIT) {
        return unexpected(commands::command_error("picture_too_large",
                                        fmt::format("a picture can be at most {} bytes", PICTURE_UPLOAD_LIMIT)));
    }
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto built = service::build_request(service, Method::post, "/api/v1/support/pictures", token);
        // Sends the type that picture_media_type answered, not the text of the caller's header.
        built.request.set_body(raw->bytes, *picture_type);
        auto answer = service::send_request(built.request, "send a screenshot", built.request_id);
        if (!answer) return unexpected(answer_account_failure(state, token, answer.error()));
        auto text = account::read_answer_body(*answer);
        // An answer did arrive here, so a body that breaks off or holds no readable id is reported
        // as an unreachable service and does not go through answer_account_failure.
        if (!text) return unexpected(account::command_error_from_account(service::unreachable_error(text.error())));
        auto id = read_uploaded(*text);
        if (!id) return unexpected(account::command_error_from_account(service::unreachable_error(id.error())));
        return ordered_json(*id);
    });
}

// Fetches one picture and answers it as a data URL, so the page can show it without a request of
// its own. A PNG answer whose body were the three bytes "abc" would give
// "data:image/png;base64,YWJj".
commands::CommandAnswer support_picture(state::AppState& state, const std::string& id) {
    return with_token(state, [&](const std::string& token) -> commands::CommandAnswer {
        const service::ServiceClient service = state.service;
        auto built = service::build_request(service, Method::get,
                                            "/api/v1/support/pictures/" + account::path_segment(id), token);
        auto answer = service::send_request(built.request, "a screenshot", built.request_id);
        if (!answer) return unexpected(answer_account_failure(state, token, answer.error()));
        // Stands when the answer has no content type or one that is not visible ASCII. A readable
        // type that picture_media_type does not accept is refused instead, before the body is
        // read.
        std::string media_type = "image/png";
        if (auto header = answer->header("content-type")) {
            if (auto visible = visible_ascii(*header)) {
                auto picture_type = picture_media_type(*visible);
                if (!picture_type) {
                    return unexpected(
                        commands::command_error("picture_kind", fmt::format("pictures of the type {} are not shown", *visible)));
                }
                media_type = *picture_type;
            }
        }
        auto bytes = picture_bytes(*answer);
        if (!bytes) return unexpected(std::move(bytes.error()));
        return ordered_json(fmt::format("data:{};base64,{}", media_type, base64_encode(*bytes)));
    });
}

// There is no account to answer through, so the caller's email goes into the message. The reply's
// body is not read: success is answered with null, since no thread comes back to show.
commands::CommandAnswer support_signed_out(state::AppState& state, const std::string& email, const std::string& body,
                                           bool include_log, const std::string& language) {
    std::optional<std::string> tail = include_log ? read_log_tail() : std::nullopt;
    log::info(LOG_TARGET, "writing to customer service signed out ({} chars)", text::char_count(body));
    json message = {{"appLog", log_value(tail)},
                    {"body", std::string(text::trim_white_space(body))},
                    {"email", std::string(text::trim_white_space(email))},
                    {"platform", account::PLATFORM}};
    const service::ServiceClient service = state.service;
    auto built = service::build_request(service, Method::post, "/api/v1/support/signed-out", std::nullopt);
    built.request.add_header("Accept-Language", language);
    built.request.set_json_body(message);
    auto answer = service::send_request(built.request, "write to customer service signed out", built.request_id);
    if (!answer) return unexpected(account::command_error_from_account(answer.error()));
    return ordered_json(nullptr);
}

namespace {

using Mode = commands::CommandTable::Mode;

// Copies an array argument into a list of strings; an empty array gives an empty list. One wrong
// item rejects the whole argument: ["a", 3] throws on the 3, and the error names the key, not the
// position.
std::vector<std::string> text_list_argument(commands::CommandCall& call, std::string_view key) {
    const auto& value = call.value(key);
    if (!value.is_array()) throw commands::ArgumentError(std::string(key), invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) throw commands::ArgumentError(std::string(key), invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

// Each handler takes its arguments out of the call by their camelCase names and passes plain
// values on, so the functions above do not depend on the call object.
void register_support_commands(commands::CommandTable& table) {
    table.add("support_thread", Mode::network, [](commands::CommandCall& call) {
        auto language = call.text("language");
        return support_thread(call.state<state::AppState>(), language);
    });
    table.add("support_unread", Mode::network, [](commands::CommandCall& call) { return support_unread(call.state<state::AppState>()); });
    table.add("support_read", Mode::network, [](commands::CommandCall& call) { return support_read(call.state<state::AppState>()); });
    table.add("support_send", Mode::network, [](commands::CommandCall& call) {
        // Read into locals one after another to fix the order: body, pictures, log flag, language.
        // Inside the argument list C++ would leave that order open, and with it which of several
        // bad arguments is reported.
        auto body = call.text("body");
        auto pictures = text_list_argument(call, "pictures");
        auto include_log = call.boolean("includeLog");
        auto language = call.text("language");
        return support_send(call.state<state::AppState>(), body, pictures, include_log, language);
    });
    table.add("support_upload", Mode::network, [](commands::CommandCall& call) {
        // Stays null when the call holds no bytes, which support_upload answers with
        // "invalid_request". Only ArgumentError is caught; other exceptions pass through.
        const commands::RawBody* raw = nullptr;
        try {
            raw = &call.bytes();
        } catch (const commands::ArgumentError&) {
            // JSON instead of bytes: answered as a CommandError below
        }
        return support_upload(call.state<state::AppState>(), raw);
    });
    table.add("support_picture", Mode::network, [](commands::CommandCall& call) {
        auto id = call.text("id");
        return support_picture(call.state<state::AppState>(), id);
    });
    table.add("support_signed_out", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto body = call.text("body");
        auto include_log = call.boolean("includeLog");
        auto language = call.text("language");
        return support_signed_out(call.state<state::AppState>(), email, body, include_log, language);
    });
}

}  // namespace kavo::support
