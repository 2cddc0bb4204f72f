#pragma once
#include <string_view>

namespace kavo::account {

// Whether the URL's host is exactly localhost, 127.0.0.1 or [::1] (any
// letter case for the name). Text that is not an absolute URL is not local.
bool names_local_host(std::string_view url);

}  // namespace kavo::account
