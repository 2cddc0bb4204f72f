/*
 * Works out a display name for this computer from its host name and packs it with version and
 * platform for the service.
 */
#include "account/computer.h"

#include <climits>
#include <vector>

#include <unistd.h>

#include "text/utf8.h"

namespace kavo::account {

std::string computer_name_from_host(std::string_view host) {
    std::string name = text::decode_lossy(host);
    constexpr std::string_view suffix = ".local";
    // "desk.local" has 10 characters and loses 6, leaving "desk"; "desk.local.local" keeps one
    // ending.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    // Also reached for a host named just ".local".
    if (name.empty()) return "Computer";
    return name;
}

std::string computer_name() {
    // The last byte is never offered to gethostname, so the text stays terminated even if cut
    // short.
    std::vector<char> buffer(HOST_NAME_MAX + 2, '\0');
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return computer_name_from_host("");
    return computer_name_from_host(std::string_view(buffer.data()));
}

json device_identity(const std::string& app_version, const std::string& name, const std::string& platform) {
    json identity = json::object();
    identity["appVersion"] = app_version;
    identity["deviceName"] = name;
    identity["platform"] = platform;
    return identity;
}

}  // namespace kavo::account
