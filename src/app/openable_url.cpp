#include "app/openable_url.h"

#include <memory>
#include <optional>

#include <curl/curl.h>

namespace kavo::app {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), followed by ":".
std::optional<std::string> scheme_of(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme.push_back(lower(c));
    }
    return scheme;
}

// Space and control characters have no place in an address; a browser would
// strip or reinterpret them.
bool has_control_or_space(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// An http(s) address with an authority and a host that the URL parser takes.
bool is_web_address(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return false;
    bool named = *host != '\0';
    curl_free(host);
    return named;
}

commands::CommandError refused(std::optional<std::string> scheme) {
    return scheme ? commands::command_error(kUrlRefused, std::move(*scheme)) : commands::command_error(kUrlRefused);
}

}  // namespace

Expected<std::string, commands::CommandError> openable_url(std::string_view text) {
    auto scheme = scheme_of(text);
    if (!scheme) return unexpected(refused(std::nullopt));
    if (*scheme != "http" && *scheme != "https" && *scheme != "mailto") return unexpected(refused(scheme));
    if (has_control_or_space(text)) return unexpected(refused(scheme));
    std::string rest(text.substr(scheme->size() + 1));
    std::string url = *scheme + ":" + rest;
    if (*scheme == "mailto") {
        if (rest.empty()) return unexpected(refused(scheme));
        return url;
    }
    if (rest.rfind("//", 0) != 0 || !is_web_address(url)) return unexpected(refused(scheme));
    return url;
}

}  // namespace kavo::app
