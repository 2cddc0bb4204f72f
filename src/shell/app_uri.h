#pragma once
// The app's own pages: the one origin that reaches the program. Shared by the
// shell and the web process extension, so both judge an address alike.
#include <cstring>

namespace kavo::shell {

inline constexpr const char* APP_ORIGIN = "kavo://localhost";

// Where the page posts raw-bytes calls: kavo://localhost/_ipc/<command>.
inline constexpr const char* RAW_CALL_PATH = "/_ipc/";

// Whether `uri` belongs to the app's own pages.
inline bool is_app_uri(const char* uri) {
    const std::size_t n = std::strlen(APP_ORIGIN);
    if (!uri || std::strncmp(uri, APP_ORIGIN, n) != 0) return false;
    const char next = uri[n];
    return next == '/' || next == '\0' || next == '?' || next == '#';
}

// Whether `uri` is a raw-bytes call's address, which is never a page.
inline bool is_raw_call_uri(const char* uri) {
    return is_app_uri(uri) && std::strncmp(uri + std::strlen(APP_ORIGIN), RAW_CALL_PATH, std::strlen(RAW_CALL_PATH)) == 0;
}

}  // namespace kavo::shell
