#include "gtk_shell/caret_rest.h"

#include <gtk/gtk.h>

namespace kavo::gtk_shell {

namespace {

// The scripts run in a world of their own: the page neither sees nor changes
// what they keep on `window`.
constexpr const char* WORLD = "kavo-caret";

// WebKit's caret keeps the phase it is in when blinking is turned off, hidden
// as often as shown. It is shown whenever the caret starts over, which it does
// when the caret goes and comes back in a later frame (a selection changed and
// put back within one frame is merged into no change at all). So the focused
// field's caret is taken away and put back two frames later. The setting's
// change reaches the web process before this script (one connection, in
// order), so the caret starts over already without blinking.
constexpr const char* REST_SCRIPT = R"js((() => {
  const field = document.activeElement;
  if (!(field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement)) return;
  const selection = getSelection();
  // Only a caret in this field blinks (the selection names the field in its
  // parent); a range does not.
  if (selection.type !== "Caret" || selection.anchorNode !== field.parentNode) return;
  if (selection.anchorNode.childNodes[selection.anchorOffset] !== field) return;
  const start = field.selectionStart, end = field.selectionEnd, direction = field.selectionDirection;
  if (start === null || start !== end) return;
  const putBack = () => {
    if (window.kavoPutCaretBack !== putBack) return;
    window.kavoPutCaretBack = undefined;
    // A selection set meanwhile, by the user or the page, stands.
    if (document.activeElement === field && selection.rangeCount === 0) field.setSelectionRange(start, end, direction);
  };
  window.kavoPutCaretBack = putBack;
  selection.removeAllRanges();
  requestAnimationFrame(() => requestAnimationFrame(putBack));
})())js";

// Input that comes within those two frames finds the caret back first: it runs
// before the input reaches the page. The caret looks at the setting only when
// the page draws a frame; one is asked for, so that blinking resumes even when
// the input changes nothing on the page.
constexpr const char* WAKE_SCRIPT = R"js((() => {
  window.kavoPutCaretBack?.();
  requestAnimationFrame(() => {});
})())js";

struct Rest {
    WebKitWebView* view;
    gint64 last_input = 0;  // monotonic, µs
    guint timer = 0;
    bool resting = false;
};

// WebKit follows the default settings (it hands them to its web process).
GtkSettings* settings() { return gtk_settings_get_default(); }

bool desktop_blinks() {
    gboolean blink = FALSE;
    g_object_get(settings(), "gtk-cursor-blink", &blink, nullptr);
    return blink;
}

gint64 timeout_us() {
    int seconds = 10;
    g_object_get(settings(), "gtk-cursor-blink-timeout", &seconds, nullptr);
    return gint64{seconds} * G_USEC_PER_SEC;
}

void run(WebKitWebView* view, const char* script) {
    webkit_web_view_evaluate_javascript(view, script, -1, WORLD, nullptr, nullptr, nullptr, nullptr);
}

void rest(Rest* self) {
    if (self->resting || !desktop_blinks()) return;
    self->resting = true;
    g_object_set(settings(), "gtk-cursor-blink", FALSE, nullptr);
    run(self->view, REST_SCRIPT);
}

void wake(Rest* self) {
    if (!self->resting) return;
    self->resting = false;
    // Back to the desktop's value, and to its later changes.
    gtk_settings_reset_property(settings(), "gtk-cursor-blink");
    run(self->view, WAKE_SCRIPT);
}

gboolean on_timer(gpointer self_ptr);

void arm(Rest* self, gint64 after_us) {
    auto seconds = static_cast<guint>((after_us + G_USEC_PER_SEC - 1) / G_USEC_PER_SEC);
    self->timer = g_timeout_add_seconds(seconds > 0 ? seconds : 1, on_timer, self);
}

gboolean on_timer(gpointer self_ptr) {
    auto* self = static_cast<Rest*>(self_ptr);
    self->timer = 0;
    gint64 idle = g_get_monotonic_time() - self->last_input;
    gint64 timeout = timeout_us();
    if (idle < timeout) arm(self, timeout - idle);
    // Without the focus the caret is not drawn; the focus coming back counts
    // as input.
    else if (gtk_widget_has_focus(GTK_WIDGET(self->view))) rest(self);
    return G_SOURCE_REMOVE;
}

void on_input(Rest* self) {
    self->last_input = g_get_monotonic_time();
    wake(self);
    if (!self->timer && desktop_blinks()) arm(self, timeout_us());
}

// Before the view's own handlers, which hand the event on to the page.
gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self_ptr) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
        on_input(static_cast<Rest*>(self_ptr));
        break;
    case GDK_FOCUS_CHANGE:
        if (event->focus_change.in) on_input(static_cast<Rest*>(self_ptr));
        break;
    default:
        break;
    }
    return FALSE;
}

void release(gpointer self_ptr) {
    auto* self = static_cast<Rest*>(self_ptr);
    if (self->timer) g_source_remove(self->timer);
    if (self->resting) gtk_settings_reset_property(settings(), "gtk-cursor-blink");
    delete self;
}

}  // namespace

void rest_caret_when_idle(WebKitWebView* view) {
    auto* self = new Rest{view};
    g_object_set_data_full(G_OBJECT(view), "kavo-caret-rest", self, release);
    g_signal_connect(view, "event", G_CALLBACK(on_event), self);
}

}  // namespace kavo::gtk_shell
