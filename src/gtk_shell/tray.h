#pragma once
// The tray icon "main" with its menu (StatusNotifierItem through
// libayatana-appindicator). Without a tray host the app runs on without it.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/expected.h"

namespace kavo::gtk_shell {

class Tray {
public:
    struct Entry {
        std::string id;  // empty for a separator
        std::string title;
    };

    Tray() = default;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;
    ~Tray();

    Expected<Unit, std::string> set_menu(const std::vector<Entry>& entries,
                                         std::function<void(const std::string&)> on_choice);

    // Whether a tray host is on the session bus now, so that the icon shows.
    bool host_present() const { return host_present_; }

private:
    Expected<Unit, std::string> ensure_icon();
    static void on_item_activate(GtkMenuItem* item, gpointer self);
    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection* bus, const gchar* name, gpointer self);
    static gboolean check_registration(gpointer self);
    void cancel_registration_check();

    void* indicator_ = nullptr;  // AppIndicator*
    std::function<void(const std::string&)> on_choice_;
    guint watcher_watch_ = 0;
    guint registration_check_ = 0;
    GDBusConnection* watcher_bus_ = nullptr;
    bool host_present_ = false;
};

}  // namespace kavo::gtk_shell
