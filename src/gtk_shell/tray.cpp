#include "gtk_shell/tray.h"

#include <filesystem>

#include <libayatana-appindicator/app-indicator.h>

#include "base/atomic_write.h"
#include "build_config.h"
#include "log/log.h"
#include "shell/paths.h"

namespace kavo::gtk_shell {

namespace {

// Monochrome, so the panel can draw it in its own colour on light and dark bars.
constexpr const char* TRAY_ICON_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 22 22">)"
    R"(<path d="M6 4v14M6 11l8-7M8.5 9l6 9" stroke="#bebebe" stroke-width="2.4" stroke-linecap="round" )"
    R"(stroke-linejoin="round" fill="none"/></svg>)";
constexpr const char* TRAY_ICON_NAME = "kavo-tray-symbolic";
constexpr const char* INDICATOR_ID = "kavo-main";

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
// Time the indicator gets to reach a tray host that is present before we
// check on it.
constexpr guint REGISTRATION_GRACE_MS = 2000;

// Where libayatana-appindicator exports the item: its id with every
// character other than a letter or digit made '_'.
std::string item_path() {
    std::string id = INDICATOR_ID;
    for (char& c : id)
        if (!g_ascii_isalnum(c)) c = '_';
    return "/org/ayatana/NotificationItem/" + id;
}

void on_item_registered(GObject* bus, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
        g_variant_unref(reply);
        return;
    }
    log::warn("kavo_lib::shell", "the tray host did not take the tray icon: {}", error ? error->message : "unknown error");
    g_clear_error(&error);
}

}  // namespace

Tray::~Tray() {
    cancel_registration_check();
    if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
    g_clear_object(&watcher_bus_);
}

Expected<Unit, std::string> Tray::ensure_icon() {
    if (indicator_) return Unit{};
    auto dir = shell::paths::data_dir();
    if (!dir) return unexpected(std::string("the system provides no data folder for the tray image"));
    auto icons = *dir / "icons";
    if (write_through_temp(icons / (std::string(TRAY_ICON_NAME) + ".svg"), TRAY_ICON_SVG, 0644)) {
        return unexpected(std::string("could not write the tray image"));
    }
    AppIndicator* indicator = app_indicator_new_with_path(INDICATOR_ID, TRAY_ICON_NAME,
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icons.c_str());
    if (!indicator) return unexpected(std::string("could not create the tray icon"));
    app_indicator_set_title(indicator, build::product_name);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    // The indicator fetches its session connection and watches the tray
    // host's name at the same time; when the name's answer comes first it
    // never builds its link to the host, and the icon never shows. Our own
    // watch of that name catches this.
    watcher_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                      on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return Unit{};
}

void Tray::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self_ptr) {
    auto* self = static_cast<Tray*>(self_ptr);
    self->host_present_ = true;
    g_set_object(&self->watcher_bus_, bus);
    self->cancel_registration_check();
    self->registration_check_ = g_timeout_add(REGISTRATION_GRACE_MS, check_registration, self);
}

void Tray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self_ptr) {
    auto* self = static_cast<Tray*>(self_ptr);
    self->host_present_ = false;
    self->cancel_registration_check();
}

void Tray::cancel_registration_check() {
    if (registration_check_) g_source_remove(registration_check_);
    registration_check_ = 0;
}

// A host is present; if the indicator has not linked up with it, the item it
// exports is handed to the host directly, as the indicator would have.
gboolean Tray::check_registration(gpointer self_ptr) {
    auto* self = static_cast<Tray*>(self_ptr);
    self->registration_check_ = 0;
    gboolean connected = FALSE;
    g_object_get(self->indicator_, "connected", &connected, nullptr);
    if (connected || !self->watcher_bus_) return G_SOURCE_REMOVE;
    log::warn("kavo_lib::shell", "the tray icon missed the tray host; registering it directly");
    g_dbus_connection_call(self->watcher_bus_, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item_path().c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_item_registered, nullptr);
    return G_SOURCE_REMOVE;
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
            g_object_set_data_full(G_OBJECT(item), "kavo-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    on_choice_ = std::move(on_choice);
    app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(menu));
    return Unit{};
}

}  // namespace kavo::gtk_shell
