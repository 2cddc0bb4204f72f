#pragma once
// Without a GPU the web view draws the page without GL, yet GTK would still
// set up GLX when it opens the display, and WebKit's side of the view would
// set up GL to check what GPU buffers it could take from the web process:
// about 5 MiB of the app's own memory for nothing drawn (the page comes in
// shared memory). These variables, set before GTK opens the display, tell
// both there is no GL to use. (WebKit's own EGL display in the app is kept
// out another way: gtk_shell/egl_vendors.h.)
#include <string_view>
#include <vector>

namespace kavo::shell {

struct EnvironmentVariable {
    std::string_view name;
    std::string_view value;
    bool operator==(const EnvironmentVariable&) const = default;
};

// The variables to set where `has_gpu` is false; none where it is true. A
// variable the user already set is theirs: the caller keeps it.
std::vector<EnvironmentVariable> drawing_environment(bool has_gpu);

}  // namespace kavo::shell
