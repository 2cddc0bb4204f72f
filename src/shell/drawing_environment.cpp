#include "shell/drawing_environment.h"

namespace kavo::shell {

std::vector<EnvironmentVariable> drawing_environment(bool has_gpu) {
    if (has_gpu) return {};
    return {
        // GTK 3: no GLX when it opens the display.
        {"GDK_GL", "disable"},
        // WebKit's side of the view: the page comes in shared memory, not as
        // GPU buffers, so it need not make a GL context to check what it
        // could import.
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    };
}

}  // namespace kavo::shell
