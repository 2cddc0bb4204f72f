/*
 * Stops with true at the first entry named "renderD..." that access() grants for both reading and
 * writing; a folder that cannot be listed ends the loop and gives false.
 */
#include "web_extension/render_node.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

namespace kavo::web_extension {

bool has_gpu_render_node(const std::filesystem::path& dri) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (std::string_view(name).starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

}  // namespace kavo::web_extension
