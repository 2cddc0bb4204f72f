#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kavo::net {

// The host of an absolute URL as curl's URL parser reads it: letters as
// written, percent-escapes decoded, IPv4 numbers in dotted form, IPv6 in
// brackets. None when the text does not parse or names no host. With
// `scheme_optional`, text without a scheme ("example.org/path") is read as
// an http address.
std::optional<std::string> url_host(std::string_view url, bool scheme_optional = false);

}  // namespace kavo::net
