#pragma once
// The tray icon "main" with its menu (StatusNotifierItem through
// libayatana-appindicator). Without a tray host the app runs on without it.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "expected.h"

namespace kavo::shell {

class Tray {
public:
    struct Entry {
        std::string id;  // empty for a separator
        std::string title;
    };
    Expected<Unit, std::string> set_menu(const std::vector<Entry>& entries,
                                         std::function<void(const std::string&)> on_choice);

private:
    Expected<Unit, std::string> ensure_icon();
    static void on_item_activate(GtkMenuItem* item, gpointer self);

    void* indicator_ = nullptr;  // AppIndicator*
    std::function<void(const std::string&)> on_choice_;
};

}  // namespace kavo::shell
