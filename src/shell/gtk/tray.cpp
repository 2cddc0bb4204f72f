/*
 * Shows the tray icon and its menu. set_menu first has ensure_icon write the image and create the
 * indicator, which happens once, then builds a fresh GTK menu and hands it over. Each clickable
 * item carries its id, and on_item_activate passes that id to the one stored callback, so the
 * latest set_menu decides who hears a choice.
 */
#include "shell/gtk/tray.h"

#include <filesystem>
#include <fstream>

#include <libayatana-appindicator/app-indicator.h>

#include "build_config.h"
#include "shell/paths.h"

namespace kavo::shell {

namespace {

// Monochrome, so the panel can draw it in its own colour on light and dark bars.
constexpr const char* kTrayIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 22 22">)"
    R"(<path d="M6 4v14M6 11l8-7M8.5 9l6 9" stroke="#bebebe" stroke-width="2.4" stroke-linecap="round" )"
    R"(stroke-linejoin="round" fill="none"/></svg>)";
constexpr const char* kTrayIconName = "kavo-tray-symbolic";

}  // namespace

Expected<Unit, std::string> Tray::ensure_icon() {
    // Set only after every step below has succeeded, so a failed attempt is tried again in full at
    // the next set_menu.
    if (indicator_) return Unit{};
    auto dir = paths::data_dir();
    if (!dir) return unexpected(std::string("the system provides no data folder for the tray image"));
    auto icons = *dir / "icons";
    std::error_code ec;
    // The error code is not looked at: if the folder is missing, opening the image file fails and
    // is reported there.
    std::filesystem::create_directories(icons, ec);
    {
        // The inner block closes the file before the indicator is pointed at its folder. The
        // indicator finds the image by name, without ".svg".
        std::ofstream out(icons / (std::string(kTrayIconName) + ".svg"), std::ios::trunc);
        out << kTrayIconSvg;
        if (!out) return unexpected(std::string("could not write the tray image"));
    }
    AppIndicator* indicator = app_indicator_new_with_path("kavo-main", kTrayIconName,
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icons.c_str());
    if (!indicator) return unexpected(std::string("could not create the tray icon"));
    app_indicator_set_title(indicator, build::product_name);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    return Unit{};
}

void Tray::on_item_activate(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<Tray*>(self_ptr);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kavo-id"));
    if (id && self->on_choice_) self->on_choice_(id);
}

Expected<Unit, std::string> Tray::set_menu(const std::vector<Entry>& entries,
                                           std::function<void(const std::string&)> on_choice) {
    if (auto icon = ensure_icon(); !icon) return icon;
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : entries) {
        GtkWidget* item = nullptr;
        if (entry.id.empty()) {
            item = gtk_separator_menu_item_new();
        } else {
            item = gtk_menu_item_new_with_label(entry.title.c_str());
            // The item owns a copy of the id and frees it with itself, since `entries` belongs to
            // the caller and may be gone by the time of a click.
            g_object_set_data_full(G_OBJECT(item), "kavo-id", g_strdup(entry.id.c_str()), g_free);
            // The item keeps a bare pointer to this Tray, which must therefore stay at its address
            // while the menu lives.
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    on_choice_ = std::move(on_choice);
    app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(menu));
    return Unit{};
}

}  // namespace kavo::shell
