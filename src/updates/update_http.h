#pragma once
// The updater's requests: the check and the download, over the shared HTTP
// client but apart from the service's connections. HTTPS only, no
// redirects, the proxy from the environment unless bypassed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "updates/update_error.h"

namespace kavo::updates {

struct HttpOptions {
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::seconds connect_timeout{30};
    // The request as a whole must end within this; zero for no limit.
    std::chrono::seconds total_timeout{0};
    // The request fails when no byte arrives for this long; zero for no limit.
    std::chrono::seconds stall_timeout{0};
    bool bypass_proxy = false;
    // The body may not grow past this many bytes.
    std::uint64_t max_body = 1 << 20;
};

struct HttpHead {
    long status = 0;
    // The answer's "Content-Length" when it is a plain decimal number
    // (an optional leading "+" accepted).
    std::optional<std::uint64_t> content_length;
};

// Called once the final answer's head is in, before any body byte; returning
// an error stops the transfer with it.
using HeadCheck = std::function<std::optional<UpdateError>(const HttpHead&)>;
// Called for each piece of the body; returning an error stops the transfer.
using BodySink = std::function<std::optional<UpdateError>(std::string_view)>;

// GET `url`; answers the head once the body has ended. Transport failures are
// of the network kind; a body over `max_body` is a plain failure.
Expected<HttpHead, UpdateError> http_get(const std::string& url, const HttpOptions& options,
                                         const HeadCheck& on_head, const BodySink& on_body);

// "Content-Length" as a number: decimal digits with an optional leading "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Whether a header value holds a byte below 32 other than tab, or 127.
bool refused_header_value(std::string_view value);

// The URL's scheme, host, port and path, without user, query or fragment:
// what may go into the log. The text as given when it does not parse.
std::string loggable_url(const std::string& url);

}  // namespace kavo::updates
