#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kavo::net {

// Whether `url` is an absolute URL whose host, in its normalised form, is
// exactly "localhost", "127.0.0.1" or "[::1]"; scheme, port and path do not
// matter. False for anything that does not parse as a URL with a host.
bool is_local_endpoint(std::string_view url);

// The normalised host of an absolute URL by the WHATWG URL rules (IPv6 in
// brackets), or none when the text does not parse or names no host.
std::optional<std::string> url_host(std::string_view url);

}  // namespace kavo::net
