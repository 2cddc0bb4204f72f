#pragma once
// Whether this machine gives the app a GPU: a DRM render node it may open.
// Without one, GL is Mesa's software renderer, and the web view's GL
// compositing then costs more memory and CPU than drawing the page without it.
#include <filesystem>

namespace kavo::web_extension {

// True when `dri` holds a render node ("renderD<N>") this process may read
// and write.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace kavo::web_extension
