/*
 * Builds the HTTP client for a base URL and finds the one a request should use. A ServiceClient
 * from make_service_client carries its own client; without one, client_of falls back to two lazily
 * made, process-wide clients, split by whether the proxy is bypassed.
 */
#include "service/service_client.h"

#include <mutex>

#include "net/local_endpoint.h"
#include "build_config.h"
#include "log/log.h"

namespace kavo::service {

Expected<ServiceClient, std::string> make_service_client(const std::string& app_version) {
    return make_service_client(kavo::build::service_url, app_version, net::HttpSettings{});
}

Expected<ServiceClient, std::string> make_service_client(const std::string& base_url,
                                                         const std::string& app_version,
                                                         net::HttpSettings settings) {
    const bool local = net::is_local_endpoint(base_url);
    // Has to be set before the settings are moved into the client.
    settings.bypass_proxy = local;
    auto client = net::HttpClient::create(std::move(settings));
    if (!client) return unexpected(std::string("the HTTP client's fixed configuration is valid"));
    log::info("kavo_lib::state", "Kavo server: {}{}", base_url, local ? " (direct, no proxy)" : "");
    return ServiceClient{base_url, app_version, std::move(*client)};
}

std::shared_ptr<net::HttpClient> client_of(const ServiceClient& service) {
    if (service.client) return service.client;
    // A ServiceClient put together by hand: one shared client per kind of
    // base URL, so connections are still reused.
    static std::mutex mutex;
    static std::shared_ptr<net::HttpClient> direct, proxied;
    const bool local = net::is_local_endpoint(service.base_url);
    // Guards both slots, so two first requests at once cannot each create a client.
    std::lock_guard lock(mutex);
    auto& slot = local ? direct : proxied;
    if (!slot) {
        net::HttpSettings settings;
        settings.bypass_proxy = local;
        // A failed creation leaves the slot empty: this call returns null and the next one tries
        // again.
        if (auto made = net::HttpClient::create(settings)) slot = *made;
    }
    return slot;
}

}  // namespace kavo::service
