#include "updates/update_http.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

namespace kavo::updates {

namespace {

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

struct Transfer {
    const HttpOptions* options = nullptr;
    const HeadCheck* on_head = nullptr;
    const BodySink* on_body = nullptr;
    HttpHead head;
    bool head_done = false;
    std::optional<std::string> content_length_text;
    std::uint64_t received = 0;
    std::optional<UpdateError> stopped;
    // For the stall limit: when the last byte arrived (or the request began).
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
    curl_off_t seen = 0;

    // False stops the transfer.
    bool finish_head() {
        head_done = true;
        head.content_length = content_length_text ? parse_content_length(*content_length_text) : std::nullopt;
        if (*on_head) stopped = (*on_head)(head);
        return !stopped;
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (t->head_done) return line.size();  // trailers
    if (starts_with_no_case(line, "HTTP/")) {
        auto space = line.find(' ');
        t->head.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        t->content_length_text.reset();
        return line.size();
    }
    if (trim(line).empty()) {
        if (t->head.status >= 100 && t->head.status < 200) return line.size();  // an interim answer
        return t->finish_head() ? line.size() : 0;
    }
    if (starts_with_no_case(line, "content-length:")) {
        t->content_length_text = std::string(trim(line.substr(15)));
    }
    return line.size();
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t->head_done && !t->finish_head()) return 0;
    t->received += n;
    if (t->received > t->options->max_body) {
        t->stopped = update_failed(fmt::format("the answer is larger than {} bytes", t->options->max_body));
        return 0;
    }
    if (*t->on_body) {
        t->stopped = (*t->on_body)(std::string_view(data, n));
        if (t->stopped) return 0;
    }
    return n;
}

// libcurl's own low-speed check averages over several seconds; this one
// fails as soon as no byte has come for the stall limit.
int on_progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (now_down != t->seen) {
        t->seen = now_down;
        t->last_byte = now;
        return 0;
    }
    if (now - t->last_byte >= t->options->stall_timeout) {
        t->stopped = update_error(UpdateError::Kind::network,
                                  fmt::format("no data arrived for {} seconds", t->options->stall_timeout.count()));
        return 1;
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

std::unique_ptr<CURLU, UrlDeleter> parse_url(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
    return url;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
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
        auto b = static_cast<unsigned char>(c);
        return (b < 32 && b != '\t') || b == 127;
    });
}

std::string loggable_url(const std::string& text) {
    auto url = parse_url(text);
    if (url) {
        auto scheme = url_part(url.get(), CURLUPART_SCHEME);
        auto host = url_part(url.get(), CURLUPART_HOST);
        auto port = url_part(url.get(), CURLUPART_PORT);
        auto path = url_part(url.get(), CURLUPART_PATH);
        if (scheme && host) {
            return fmt::format("{}://{}{}{}", *scheme, *host, port ? ":" + *port : "", path.value_or("/"));
        }
    }
    // Unreadable: still never the query or a user's password.
    std::string cut = text.substr(0, text.find_first_of("?#"));
    if (auto at = cut.find('@'); at != std::string::npos) cut = cut.substr(at + 1);
    return cut;
}

std::optional<std::string> url_scheme(const std::string& text) {
    auto url = parse_url(text);
    if (!url) return std::nullopt;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    std::transform(scheme->begin(), scheme->end(), scheme->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

Expected<HttpHead, UpdateError> http_get(const std::string& url, const HttpOptions& options, const HeadCheck& on_head,
                                         const BodySink& on_body) {
    if (!curl_ready()) return unexpected(update_failed("libcurl could not be initialised"));
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return unexpected(update_failed("libcurl could not start a request"));

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : options.headers) {
        if (refused_header_value(value)) {
            return unexpected(update_failed(fmt::format("the header {} holds a control character", name)));
        }
        auto line = name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return unexpected(update_failed("out of memory"));
        headers.release();
        headers.reset(grown);
    }

    Transfer transfer;
    transfer.options = &options;
    transfer.on_head = &on_head;
    transfer.on_body = &on_body;
    char error_text[CURL_ERROR_SIZE] = {};

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count() * 1000));
    if (options.total_timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count() * 1000));
    }
    if (options.stall_timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
    if (options.bypass_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    if (const char* ca = std::getenv("KAVO_CA_BUNDLE"); ca && *ca) curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(h);
    if (transfer.stopped) return unexpected(std::move(*transfer.stopped));
    if (code == CURLE_FILESIZE_EXCEEDED) {
        return unexpected(update_failed(fmt::format("the answer is larger than {} bytes", options.max_body)));
    }
    if (code != CURLE_OK) {
        std::string text = *error_text ? error_text : curl_easy_strerror(code);
        return unexpected(update_error(UpdateError::Kind::network, std::move(text)));
    }
    if (!transfer.head_done && !transfer.finish_head()) return unexpected(std::move(*transfer.stopped));
    return transfer.head;
}

}  // namespace kavo::updates
