/*
 * Judges an address before it is opened, and rebuilds it with the scheme in the form url_scheme
 * returned.
 */
#include "app/openable_url.h"

#include <optional>

#include "net/url_host.h"

namespace kavo::app {

namespace {

// Space and control characters have no place in an address; a browser would
// strip or reinterpret them.
bool has_control_or_space(std::string_view text) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

commands::CommandError refused(std::optional<std::string> scheme) {
    return scheme ? commands::command_error(URL_REFUSED, std::move(*scheme)) : commands::command_error(URL_REFUSED);
}

}  // namespace

Expected<std::string, commands::CommandError> openable_url(std::string_view text) {
    auto scheme = net::url_scheme(text);
    if (!scheme) return unexpected(refused(std::nullopt));
    if (*scheme != "http" && *scheme != "https" && *scheme != "mailto") return unexpected(refused(scheme));
    if (has_control_or_space(text)) return unexpected(refused(scheme));
    std::string rest(text.substr(scheme->size() + 1));
    std::string url = *scheme + ":" + rest;
    if (*scheme == "mailto") {
        // A bare "mailto:" is refused.
        if (rest.empty()) return unexpected(refused(scheme));
        return url;
    }
    if (!rest.starts_with("//") || !net::url_host(url)) return unexpected(refused(scheme));
    return url;
}

}  // namespace kavo::app
