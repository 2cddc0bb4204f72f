#pragma once
// URLs as curl's URL parser reads them, and the scheme that begins one.
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace kavo::net {

// The host of an absolute URL as curl's URL parser reads it: letters as
// written, percent-escapes decoded, IPv4 numbers in dotted form, IPv6 in
// brackets. None when the text does not parse or names no host. With
// `scheme_optional`, text without a scheme ("example.org/path") is read as
// an http address.
std::optional<std::string> url_host(std::string_view url, bool scheme_optional = false);

struct UrlParts {
    std::string scheme;  // in lower case
    std::string host;    // as written; empty when there is none
    std::optional<std::string> port;  // only when written
    std::string path;    // "/" when there is none
};

// An absolute URL of a scheme curl speaks, read into its parts (without user,
// query or fragment), or curl's words for why it does not parse.
Expected<UrlParts, std::string> url_parts(std::string_view url);

// The scheme `text` begins with (a letter, then letters, digits, "+", "-" or
// ".", then ":"), in lower case; none when it begins with no scheme.
std::optional<std::string> url_scheme(std::string_view text);

}  // namespace kavo::net
