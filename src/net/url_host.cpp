/*
 * Takes URLs apart with libcurl's URL parser, while url_scheme reads the scheme by hand and needs
 * no valid URL after it. url_host and url_parts both go through parse, which yields an owning
 * handle or libcurl's error code, and part, which copies one component out.
 */
#include "net/url_host.h"

#include <memory>

#include <curl/curl.h>

namespace kavo::net {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using ParsedUrl = std::unique_ptr<CURLU, UrlDeleter>;

Expected<ParsedUrl, CURLUcode> parse(std::string_view url, unsigned int flags) {
    ParsedUrl parsed(curl_url());
    if (!parsed) return unexpected(CURLUE_OUT_OF_MEMORY);
    // The view need not end in a null byte, so a terminated copy is passed.
    const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), flags);
    if (code != CURLUE_OK) return unexpected(code);
    return parsed;
}

std::optional<std::string> part(const ParsedUrl& url, CURLUPart which, unsigned int flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url.get(), which, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    // Owns libcurl's string, so it is freed once the copy is made.
    std::unique_ptr<char, TextDeleter> text(raw);
    return std::string(text.get());
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_case(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

}  // namespace

std::optional<std::string> url_host(std::string_view url, bool scheme_optional) {
    // Accepts schemes libcurl itself cannot fetch.
    unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
    if (scheme_optional) flags |= CURLU_DEFAULT_SCHEME;
    auto parsed = parse(url, flags);
    if (!parsed) return std::nullopt;
    // Decoding makes "%6cocalhost" compare equal to "localhost".
    auto host = part(*parsed, CURLUPART_HOST, CURLU_URLDECODE);
    if (!host || host->empty()) return std::nullopt;
    return host;
}

Expected<UrlParts, std::string> url_parts(std::string_view url) {
    // Without flags, the scheme must be present and supported by libcurl.
    auto parsed = parse(url, 0);
    if (!parsed) return unexpected(std::string(curl_url_strerror(parsed.error())));
    UrlParts parts;
    parts.scheme = lower_case(part(*parsed, CURLUPART_SCHEME).value_or(""));
    parts.host = part(*parsed, CURLUPART_HOST).value_or("");
    // Stays empty unless the URL spells out a port; no default is filled in.
    parts.port = part(*parsed, CURLUPART_PORT);
    parts.path = part(*parsed, CURLUPART_PATH).value_or("/");
    return parts;
}

std::optional<std::string> url_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(text[0])) return std::nullopt;
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme.push_back(ascii_lower(c));
    }
    return scheme;
}

}  // namespace kavo::net
