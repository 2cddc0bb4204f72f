/*
 * Asks once for a GPU render node and lets the answer choose this process's drawing variables and
 * its use of EGL.
 */
#include "gtk_shell/memory_policy.h"

#include <string>

#include <glib.h>

#include "base/allocator.h"
#include "gtk_shell/egl_vendors.h"
#include "shell/drawing_environment.h"
#include "web_extension/render_node.h"

namespace kavo::gtk_shell {

MemoryPolicy set_process_memory_policy() {
    MemoryPolicy policy;
    policy.has_gpu = web_extension::has_gpu_render_node();
    // FALSE leaves a variable that is already set as it is.
    for (const auto& variable : shell::drawing_environment(policy.has_gpu))
        g_setenv(std::string(variable.name).c_str(), std::string(variable.value).c_str(), FALSE);
    if (!policy.has_gpu) leave_app_process_without_egl();
    fix_allocator_thresholds();
    return policy;
}

}  // namespace kavo::gtk_shell
