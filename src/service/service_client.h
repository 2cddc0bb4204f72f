#pragma once
// The hosted service's base URL, the app version and the one HTTP client that
// every request to the service shares.
#include <memory>
#include <string>

#include "net/http_client.h"
#include "base/expected.h"

namespace kavo::service {

struct ServiceClient {
    std::string base_url;
    std::string app_version;
    // Shared by every copy. Left empty, requests use the process-wide client
    // made for `base_url` with the standard settings.
    std::shared_ptr<net::HttpClient> client;
};

// Builds the client for the build-time base URL; logs "Kavo server: ...".
// Fails only when libcurl cannot be set up at all.
Expected<ServiceClient, std::string> make_service_client(const std::string& app_version);

// The same for a given base URL and settings (tests shorten the read time-out
// here). The proxy is bypassed when the base URL is local, whatever `settings`
// says.
Expected<ServiceClient, std::string> make_service_client(const std::string& base_url,
                                                         const std::string& app_version,
                                                         net::HttpSettings settings);

// The client a request of `service` goes through.
std::shared_ptr<net::HttpClient> client_of(const ServiceClient& service);

}  // namespace kavo::service
