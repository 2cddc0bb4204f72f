/*
 * Makes the support requests and prepares or checks what goes with them: log text, picture types
 * and header values. Both fetches run the same chain of building, sending, reading the body text
 * and parsing it with the support record readers. A failed send is passed on as it came, while a
 * body that cannot be read or parsed becomes answer_unreadable under the same label and request
 * id. The other functions answer none for what they refuse.
 */
#include "support/support_requests.h"

#include <algorithm>

#include "account/account_requests.h"
#include "base/own_file.h"
#include "shell/paths.h"
#include "text/utf8.h"

namespace kavo::support {

Expected<SupportThread, service::AccountError> fetch_support_thread(const service::ServiceClient& service, net::Method method,
                                                           std::string_view path, const std::optional<json>& body,
                                                           const std::string& token, std::string_view label,
                                                           const std::string& language) {
    service::BuiltRequest built = service::build_request(service, method, path, token);
    built.request.add_header("Accept-Language", language);
    if (body) built.request.set_json_body(*body);
    auto answer = service::send_request(built.request, label, built.request_id);
    if (!answer) return unexpected(std::move(answer.error()));
    auto text = account::read_answer_body(*answer);
    if (!text) return unexpected(service::answer_unreadable(label, built.request_id, std::move(text.error())));
    auto thread = read_support_thread(*text);
    if (!thread) return unexpected(service::answer_unreadable(label, built.request_id, std::move(thread.error())));
    return std::move(*thread);
}

Expected<std::uint32_t, service::AccountError> fetch_unread(const service::ServiceClient& service, const std::string& token) {
    constexpr std::string_view label = "customer service replies";
    service::BuiltRequest built = service::build_request(service, net::Method::get, "/api/v1/support/unread", token);
    auto answer = service::send_request(built.request, label, built.request_id);
    if (!answer) return unexpected(std::move(answer.error()));
    auto text = account::read_answer_body(*answer);
    if (!text) return unexpected(service::answer_unreadable(label, built.request_id, std::move(text.error())));
    auto unread = read_unread(*text);
    if (!unread) return unexpected(service::answer_unreadable(label, built.request_id, std::move(unread.error())));
    return *unread;
}

std::optional<std::string> cut_log_tail(std::string_view text) {
    std::string_view tail = text;
    if (text.size() > LOG_TAIL_BYTES) {
        // With 120010 bytes, start is 10; if bytes 10 and 11 are continuation bytes, it moves on
        // to 12, so the tail does not begin inside a character. Moving forward keeps the tail
        // within the limit.
        std::size_t start = text.size() - LOG_TAIL_BYTES;
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
        tail = text.substr(start);
        // Drops the line the cut fell in, so the tail starts with a whole line. Without a line
        // break the partial line stays; if the only break is the last byte, the result is an empty
        // string, not none.
        if (auto nl = tail.find('\n'); nl != std::string_view::npos) tail.remove_prefix(nl + 1);
    }
    // Only what is sent must be text; the part cut off may begin inside a character.
    if (!text::is_valid_utf8(tail)) return std::nullopt;
    return std::string(tail);
}

std::optional<std::string> read_log_tail() {
    auto dir = shell::paths::log_dir();
    if (!dir) return std::nullopt;
    // Only its end is read, a few bytes more than is sent so that the cut can
    // move to a character; never a file the log's name links to: that could
    // be any file of the user's.
    auto end = read_own_file_tail(*dir / "kavo.log", LOG_TAIL_BYTES + 4);
    if (!end) return std::nullopt;
    // A longer log arrives here as 120004 bytes, which is over the limit and so takes the cutting
    // branch. Exactly 120000 bytes would skip it and could fail the UTF-8 check on a split first
    // character.
    return cut_log_tail(*end);
}

std::optional<std::string> visible_ascii(std::string_view value) {
    // Carriage return and line feed are refused, so a value that passes cannot end its header line
    // early. An empty value passes and comes back as an empty string.
    const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return (b >= 32 && b <= 126) || b == '\t';
    });
    if (!visible) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> picture_media_type(std::string_view media_type) {
    // Without a ';' find gives npos and the whole text is kept. " Image/PNG ; q=1" is cut to "
    // Image/PNG ", trimmed, lowercased and returned as "image/png".
    std::string_view essence = media_type.substr(0, media_type.find(';'));
    while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
    while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
    std::string lower(essence);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : {"image/png", "image/jpeg", "image/gif", "image/webp"}) {
        if (lower == known) return lower;
    }
    return std::nullopt;
}

}  // namespace kavo::support
