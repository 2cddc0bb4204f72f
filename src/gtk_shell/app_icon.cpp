/*
 * Decodes the compiled-in PNG in memory and makes it GTK's default window icon; a failure is only
 * logged, so startup goes on.
 */
#include "gtk_shell/app_icon.h"

#include <gtk/gtk.h>

#include "log/log.h"

namespace kavo::gtk_shell {

void set_default_window_icon() {
    auto bytes = app_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    if (loader && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        // The loader owns this pixbuf and GTK takes its own reference, so the icon outlives the
        // unref below.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
    } else {
        // A loader that failed has closed itself.
        log::warn("kavo_lib::shell", "could not read the app icon: {}", error ? error->message : "no PNG loader");
    }
    g_clear_error(&error);
    if (loader) g_object_unref(loader);
}

}  // namespace kavo::gtk_shell
