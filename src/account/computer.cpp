#include "account/computer.h"

#include <climits>
#include <vector>

#include <unistd.h>

namespace kavo::account {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, 0 when invalid.
std::size_t utf8_sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned min;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) n = 2, min = 0x80, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, min = 0x800, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, min = 0x10000, cp = c & 0x07;
    else return 0;
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = utf8_sequence(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            n = 1;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace

std::string computer_name_from_host(std::string_view host) {
    std::string name = replace_invalid_utf8(host);
    constexpr std::string_view suffix = ".local";
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    if (name.empty()) return "Computer";
    return name;
}

std::string computer_name() {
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
