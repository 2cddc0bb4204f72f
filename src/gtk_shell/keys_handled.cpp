#include "gtk_shell/keys_handled.h"

#include <gtk/gtk.h>

namespace kavo::gtk_shell {

namespace {

// A world of its own: the page neither sees nor changes the mark.
constexpr const char* WORLD = "kavo-keys";
// A key hardly any keyboard has, queued behind the user's keys: once the page
// has seen it, it has seen them all. Awaited, it goes no further than here.
constexpr guint MARK_KEY = GDK_KEY_F24;
constexpr const char* LISTEN_SCRIPT = R"js((() => {
  window.kavoMarkSeen = false;
  window.kavoMarkAwaited = true;
  if (!window.kavoMarkListened) {
    window.kavoMarkListened = true;
    // WebKit gives F24 no name: it is known by its code alone.
    addEventListener("keydown", (event) => {
      if (!window.kavoMarkAwaited || event.keyCode !== 135) return;
      window.kavoMarkAwaited = false;
      window.kavoMarkSeen = true;
      event.stopImmediatePropagation();
      event.preventDefault();
    }, true);
  }
  return true;
})())js";
constexpr const char* SEEN_SCRIPT = "window.kavoMarkSeen === true";
constexpr guint ASK_EVERY_MS = 10;

struct Wait {
    WebKitWebView* view;
    std::function<void()> done;
    gint64 deadline;  // monotonic, µs
};

void finish(Wait* wait) {
    auto done = std::move(wait->done);
    g_object_unref(wait->view);
    delete wait;
    done();
}

void ask(Wait* wait);

void on_answer(GObject* view, GAsyncResult* result, gpointer wait_ptr) {
    auto* wait = static_cast<Wait*>(wait_ptr);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // A page that cannot answer (gone, or no longer the app's) has nothing to wait for.
    const bool seen = !value || jsc_value_to_boolean(value);
    g_clear_error(&error);
    if (value) g_object_unref(value);
    if (seen || g_get_monotonic_time() >= wait->deadline) return finish(wait);
    g_timeout_add(ASK_EVERY_MS, [](gpointer w) -> gboolean {
        ask(static_cast<Wait*>(w));
        return G_SOURCE_REMOVE;
    }, wait);
}

void ask(Wait* wait) {
    webkit_web_view_evaluate_javascript(wait->view, SEEN_SCRIPT, -1, WORLD, nullptr, nullptr, on_answer, wait);
}

// Through the web view's own key handling, so that it queues behind the keys before.
bool send_mark(WebKitWebView* view) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)));
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    if (!window || !keyboard) return false;
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = MARK_KEY;
    gdk_event_set_device(event, keyboard);
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
    return true;
}

}  // namespace

void when_keys_handled(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void()> done) {
    auto* wait = new Wait{WEBKIT_WEB_VIEW(g_object_ref(view)), std::move(done),
                          g_get_monotonic_time() + std::chrono::microseconds(limit).count()};
    // The listener is in place before the mark arrives: the script goes
    // straight to the web process, the mark behind the keys.
    webkit_web_view_evaluate_javascript(view, LISTEN_SCRIPT, -1, WORLD, nullptr, nullptr, nullptr, nullptr);
    if (send_mark(view)) return ask(wait);
    // Never before returning: the caller hides the window after the mark.
    g_idle_add([](gpointer w) -> gboolean {
        finish(static_cast<Wait*>(w));
        return G_SOURCE_REMOVE;
    }, wait);
}

}  // namespace kavo::gtk_shell
