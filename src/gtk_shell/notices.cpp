#include "gtk_shell/notices.h"

#include <atomic>
#include <cstddef>

#include <glib.h>
#include <libnotify/notify.h>

#include "base/serial_worker.h"
#include "build_config.h"
#include "log/log.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::shell";
// Notices that may wait behind one the service has not answered yet.
constexpr std::size_t MOST_WAITING_NOTICES = 4;

std::atomic<std::size_t> waiting_notices{0};

// Never destroyed: a notice may still wait on the bus as the process ends.
SerialWorker& notice_thread() {
    static auto* worker = new SerialWorker();
    return *worker;
}

// The notice thread's own context: libnotify's proxy delivers the service's
// signals there, not to the main loop, which could otherwise run a
// notification's handler while this thread drops it. It turns between
// notices.
GMainContext* notice_context() {
    static GMainContext* context = [] {
        GMainContext* made = g_main_context_new();
        g_main_context_push_thread_default(made);
        return made;
    }();
    return context;
}

void show_now(const std::string& title, const std::string& body) {
    GMainContext* context = notice_context();
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (!notify_is_initted() && !notify_init(build::product_name)) {
        log::warn(LOG_TARGET, "notification not shown: the notification library did not start");
        return;
    }
    NotifyNotification* notice = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(notice, &error)) {
        log::warn(LOG_TARGET, "notification not shown: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    g_object_unref(notice);
}

}  // namespace

void show_notice(std::string title, std::string body) {
    if (waiting_notices.fetch_add(1) >= MOST_WAITING_NOTICES + 1) {
        waiting_notices.fetch_sub(1);
        log::warn(LOG_TARGET, "notification not shown: the notification service has not answered the notices before it");
        return;
    }
    notice_thread().post([title = std::move(title), body = std::move(body)] {
        show_now(title, body);
        waiting_notices.fetch_sub(1);
    });
}

}  // namespace kavo::gtk_shell
