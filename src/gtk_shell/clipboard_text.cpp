#include "gtk_shell/clipboard_text.h"

namespace kavo::gtk_shell {

namespace {

// One read: answered by the owner or by the timer, whichever comes first;
// it lives until both have let go of it.
struct TextRequest {
    std::function<void(std::optional<std::string>)> done;
    guint timer = 0;
    int holders = 2;
};

void answer(TextRequest* request, std::optional<std::string> text) {
    if (!request->done) return;
    auto done = std::move(request->done);
    request->done = nullptr;
    done(std::move(text));
}

void let_go(TextRequest* request) {
    if (--request->holders == 0) delete request;
}

gboolean on_time_up(gpointer data) {
    auto* request = static_cast<TextRequest*>(data);
    request->timer = 0;
    answer(request, std::nullopt);
    let_go(request);
    return G_SOURCE_REMOVE;
}

// GTK keeps asking an owner that does not answer for two minutes (four
// forms of text, thirty seconds each); only then does this run.
void on_text(GtkClipboard*, const gchar* text, gpointer data) {
    auto* request = static_cast<TextRequest*>(data);
    if (request->timer) {
        g_source_remove(request->timer);
        request->timer = 0;
        let_go(request);
    }
    answer(request, text ? std::optional<std::string>(text) : std::nullopt);
    let_go(request);
}

// The text the app offers on the clipboard; emptied when another takes it.
std::string& offered() {
    static auto* text = new std::string();
    return *text;
}

void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
    gtk_selection_data_set_text(data, offered().data(), static_cast<gint>(offered().size()));
}

void forget_text(GtkClipboard*, gpointer) { std::string().swap(offered()); }

// Where a clipboard manager sends its answer, which nothing waits for.
GdkWindow* store_requestor() {
    static GtkWidget* invisible = [] {
        GtkWidget* widget = gtk_invisible_new();
        gtk_widget_realize(widget);
        return widget;
    }();
    return gtk_widget_get_window(invisible);
}

}  // namespace

void request_selection_text(GdkAtom selection, std::chrono::milliseconds limit,
                            std::function<void(std::optional<std::string>)> done) {
    GtkClipboard* clipboard = gtk_clipboard_get(selection);
    if (!clipboard) {
        done(std::nullopt);
        return;
    }
    auto* request = new TextRequest{std::move(done)};
    // Before the request: an owner in this app answers within it.
    request->timer = g_timeout_add(static_cast<guint>(limit.count()), on_time_up, request);
    gtk_clipboard_request_text(clipboard, on_text, request);
}

bool set_clipboard_text(std::string text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return false;
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    // Not marked as one to store: GTK would then store it itself as the app
    // ends, waiting up to ten seconds for a manager that does not answer.
    // Setting it lets go of the text offered before (forget_text).
    const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve_text,
                                                   forget_text, nullptr);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!taken) return false;
    offered() = std::move(text);
    // The manager asks the app for the text, on the main loop, while the app
    // still owns the clipboard; once the app ends, it offers its copy.
    GdkDisplay* display = gtk_clipboard_get_display(clipboard);
    if (gdk_display_supports_clipboard_persistence(display))
        gdk_display_store_clipboard(display, store_requestor(), GDK_CURRENT_TIME, nullptr, 0);
    return true;
}

}  // namespace kavo::gtk_shell
