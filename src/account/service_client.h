#pragma once
// The hosted service's base URL and the app version: the parts of the client
// every request shares.
#include <string>

namespace kavo {

struct ServiceClient {
    std::string base_url;
    std::string app_version;
};

}  // namespace kavo
