// Preloaded into the app by tray.test.mjs: every g_bus_get() answers 300 ms
// late, so the tray indicator learns the tray host's name before it has its
// own session connection (an order that otherwise happens only now and then).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>

typedef struct {
    GAsyncReadyCallback callback;
    gpointer data;
    GObject* source;
    GAsyncResult* result;
} Answer;

static gboolean deliver(gpointer p) {
    Answer* answer = p;
    answer->callback(answer->source, answer->result, answer->data);
    g_object_unref(answer->result);
    g_free(answer);
    return G_SOURCE_REMOVE;
}

static void hold(GObject* source, GAsyncResult* result, gpointer p) {
    Answer* answer = p;
    answer->source = source;
    answer->result = g_object_ref(result);
    g_timeout_add(300, deliver, answer);
}

void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    static void (*real)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);
    if (!real) real = (void (*)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer))dlsym(RTLD_NEXT, "g_bus_get");
    if (!callback) {
        real(type, cancellable, callback, data);
        return;
    }
    Answer* answer = g_new0(Answer, 1);
    answer->callback = callback;
    answer->data = data;
    real(type, cancellable, hold, answer);
}
