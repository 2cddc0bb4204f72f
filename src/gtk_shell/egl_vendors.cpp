#include "gtk_shell/egl_vendors.h"

#include <EGL/egl.h>
#include <glib.h>

#include <optional>
#include <string>

namespace kavo::gtk_shell {

void leave_app_process_without_egl() {
    constexpr const char* VENDOR_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
    std::optional<std::string> before;
    if (const char* value = g_getenv(VENDOR_FILES)) before = value;
    // A file that is not there: glvnd skips it and is left with no vendor.
    g_setenv(VENDOR_FILES, "/nonexistent/kavo-no-egl-vendor.json", TRUE);
    // The client extensions are the union of the vendors', so asking for them
    // makes glvnd load its (empty) list now.
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (before) g_setenv(VENDOR_FILES, before->c_str(), TRUE);
    else g_unsetenv(VENDOR_FILES);
}

}  // namespace kavo::gtk_shell
