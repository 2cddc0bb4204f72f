#pragma once
// The support calls to the hosted service on top of the client core, and the
// log tail that can go with a message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/account_error.h"
#include "service/api.h"
#include "support/support_records.h"
#include "base/expected.h"
#include "base/json.h"

namespace kavo::support {

// One request whose 2xx answer is a SupportThread, asked for in `language`
// (Accept-Language); an unreadable answer is logged "answer could not be
// read" and comes back as the unreachable kind.
Expected<SupportThread, service::AccountError> fetch_support_thread(const service::ServiceClient& service, net::Method method,
                                                           std::string_view path, const std::optional<json>& body,
                                                           const std::string& token, std::string_view label,
                                                           const std::string& language);

// GET "/api/v1/support/unread" under "customer service replies".
Expected<std::uint32_t, service::AccountError> fetch_unread(const service::ServiceClient& service, const std::string& token);

// The log tail that goes with a message: at most the last 120000 bytes of
// `log_text`, begun at a character and, when a line break follows the cut,
// after it. None when that tail is not valid UTF-8.
std::optional<std::string> cut_log_tail(std::string_view log_text);
inline constexpr std::size_t LOG_TAIL_BYTES = 120000;

// The tail of "kavo.log" in the app's log folder; none when it cannot be read.
std::optional<std::string> read_log_tail();

// The pictures the support chat takes and shows.
inline constexpr std::size_t PICTURE_UPLOAD_LIMIT = 5 * 1024 * 1024;
inline constexpr std::size_t PICTURE_DOWNLOAD_LIMIT = 16 * 1024 * 1024;

// "image/png", "image/jpeg", "image/gif" or "image/webp" for a media type
// naming one of them (any letter case, parameters ignored); none otherwise.
std::optional<std::string> picture_media_type(std::string_view media_type);

// A header value made only of visible ASCII and tabs, as given; none otherwise.
std::optional<std::string> visible_ascii(std::string_view value);

}  // namespace kavo::support
