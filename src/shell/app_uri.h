#pragma once
// The app's own pages: the one origin that reaches the program. Shared by the
// shell and the web process extension, so both judge an address alike.
#include <cstring>

namespace kavo::shell {

inline constexpr const char* kAppOrigin = "kavo://localhost";

// Whether `uri` belongs to the app's own pages.
inline bool is_app_uri(const char* uri) {
    const std::size_t n = std::strlen(kAppOrigin);
    if (!uri || std::strncmp(uri, kAppOrigin, n) != 0) return false;
    const char next = uri[n];
    return next == '/' || next == '\0' || next == '?' || next == '#';
}

}  // namespace kavo::shell
