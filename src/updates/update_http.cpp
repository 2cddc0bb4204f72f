/*
 * Runs one GET over HTTPS and passes the body on piece by piece, so that a large download is never
 * held whole here. http_get refuses bad header values, builds a client for this one request, lets
 * the head check stop the transfer before the body and counts the bytes as they arrive. The
 * helpers for header values and loggable addresses also serve the rest of the updater.
 */
#include "updates/update_http.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "net/http_client.h"
#include "net/request.h"
#include "net/response.h"
#include "net/url_host.h"

namespace kavo::updates {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so the loop cannot overflow. The plus is gone before the digits are
    // counted, and a lone "+" ends here as empty.
    if (value.empty() || value.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

bool refused_header_value(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 128 up are negative and would count as below 32; the
        // cast keeps UTF-8 text acceptable.
        auto b = static_cast<unsigned char>(c);
        return (b < 32 && b != '\t') || b == 127;
    });
}

std::string loggable_url(const std::string& text) {
    if (auto url = net::url_parts(text); url && !url->host.empty()) {
        return fmt::format("{}://{}{}{}", url->scheme, url->host, url->port ? ":" + *url->port : "", url->path);
    }
    // Unreadable: still never the query or a user's password.
    std::string cut = text.substr(0, text.find_first_of("?#"));
    if (auto at = cut.find('@'); at != std::string::npos) cut = cut.substr(at + 1);
    return cut;
}

Expected<HttpHead, UpdateError> http_get(const std::string& url, const HttpOptions& options, const HeadCheck& on_head,
                                         const BodySink& on_body) {
    for (const auto& [name, value] : options.headers) {
        if (refused_header_value(value)) {
            return unexpected(update_failed(fmt::format("the header {} holds a control character", name)));
        }
    }
    net::HttpSettings settings;
    settings.connect_timeout = options.connect_timeout;
    // The shared client always has a silence limit; without a stall limit of
    // its own the request's whole time bounds the silence too.
    settings.read_timeout = options.stall_timeout.count() > 0   ? options.stall_timeout
                            : options.total_timeout.count() > 0 ? options.total_timeout
                                                                : std::chrono::hours(24);
    settings.bypass_proxy = options.bypass_proxy;
    settings.protocols = "https";
    auto client = net::HttpClient::create(std::move(settings));
    if (!client) return unexpected(update_failed(client.error()));

    net::Request request(*client, net::Method::get, url);
    for (const auto& [name, value] : options.headers) request.add_header(name, value);
    request.set_total_timeout(options.total_timeout);
    auto response = (*client)->send(request);
    if (!response) return unexpected(update_error(UpdateError::Kind::network, std::move(response.error().text)));

    HttpHead head;
    // A status such as 404 is no failure here: the caller must judge it, in on_head or from the
    // returned head.
    head.status = response->status();
    if (auto length = response->header("content-length")) head.content_length = parse_content_length(*length);
    if (on_head) {
        if (auto stopped = on_head(head)) return unexpected(std::move(*stopped));
    }
    std::uint64_t received = 0;
    for (;;) {
        auto chunk = response->next_chunk();
        if (!chunk) return unexpected(update_error(UpdateError::Kind::network, std::move(chunk.error().text)));
        if (!*chunk) break;
        received += (*chunk)->size();
        // Counts the bytes that really arrive, whatever length was announced. The test comes
        // before on_body, so the piece that crosses the limit is not passed on; exactly max_body
        // bytes are accepted.
        if (received > options.max_body) {
            return unexpected(update_failed(fmt::format("the answer is larger than {} bytes", options.max_body)));
        }
        if (on_body) {
            if (auto stopped = on_body(**chunk)) return unexpected(std::move(*stopped));
        }
    }
    return head;
}

}  // namespace kavo::updates
