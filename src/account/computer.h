#pragma once
// How this computer describes itself to the service at every sign-in.
#include <string>
#include <string_view>

#include "base/json.h"

namespace kavo::account {

inline constexpr const char* PLATFORM = "linux";

// The host name from gethostname, worked out afresh each time; never empty.
std::string computer_name();

// The rule applied to a raw host name: invalid UTF-8 becomes U+FFFD, one
// ".local" ending (exact case) is dropped, and an empty result is "Computer".
std::string computer_name_from_host(std::string_view host);

// {"appVersion", "deviceName", "platform"}; a sorted-key object, as every
// request body.
json device_identity(const std::string& app_version, const std::string& name, const std::string& platform);

}  // namespace kavo::account
