#include "gtk_shell/gtk_desktop.h"

#include <future>

#include <fmt/format.h>
#include <gdk/gdkx.h>

#include "app/setup.h"
#include "background/selection.h"
#include "background/tray_menu.h"
#include "background/window.h"
#include "background/window_state.h"
#include "base/runtime.h"
#include "base/allocator.h"
#include "state/app_state.h"
#include "state/window_inbox.h"
#include "build_config.h"
#include "shell/paths.h"
#include "log/log.h"
#include "gtk_shell/clipboard_text.h"
#include "gtk_shell/keys_handled.h"
#include "gtk_shell/main_queue.h"
#include "gtk_shell/memory_policy.h"
#include "gtk_shell/notices.h"
#include "gtk_shell/page_message.h"
#include "gtk_shell/tray_memory.h"
#include "gtk_shell/web_view.h"
#include "gtk_shell/window_focus.h"

namespace kavo::gtk_shell {

GtkDesktop::GtkDesktop(GtkApplication* app, ShellOptions options, commands::CommandTable& commands, StateRegistry& states)
    : app_(app), options_(options), commands_(commands), states_(states) {}

void GtkDesktop::run_on_main(std::function<void()> task) { main_queue().post(std::move(task)); }

void GtkDesktop::run_on_main_and_wait(const std::function<void()>& task) {
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    main_queue().post([done, &task] {
        task();
        done->set_value();
    });
    finished.wait();
}

std::shared_ptr<state::AppState> GtkDesktop::app_state() const { return states_.get<state::AppState>(); }

void GtkDesktop::forget_page() {
    if (auto state = app_state()) state::page_gone(*state);
}

void GtkDesktop::emit(const std::string& event, const ordered_json& payload) {
    emit_json_text(event, to_json_text(payload));
}

void GtkDesktop::emit_json_text(const std::string& event, std::string payload_json) {
    std::string message = R"({"kind":"event","event":)";
    message.reserve(message.size() + event.size() + payload_json.size() + 16);
    message += to_json_text(ordered_json(event));
    message += R"(,"payload":)";
    message += payload_json;
    message += '}';
    main_queue().post([this, message = page_message(std::move(message))]() mutable {
        if (view_) deliver(view_, generation_, std::move(message));
    });
}

void GtkDesktop::deliver(WebKitWebView* view, std::uint64_t generation, PageMessage message) {
    // An answer for a page that has since been reloaded would reach the wrong call.
    if (view != view_ || generation != generation_) return;
    send_to_page(view, std::move(message));
}

namespace {

// A page that does not answer within this loses what it had not handled.
constexpr std::chrono::milliseconds KEYS_HANDLED_LIMIT{1000};

void give_back_library_pages() {
    const std::size_t mappings = page_out_library_pages();
    log::info("kavo_lib::shell", "tray: gave back the pages of {} library mappings", mappings);
}

background::WindowState current_window_state(GtkWindow* window) {
    background::WindowState state;
    gtk_window_get_size(window, &state.width, &state.height);
    gtk_window_get_position(window, &state.x, &state.y);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
    state.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    state.decorations = gtk_window_get_decorated(window);
    return state;
}

void save_window_state(GtkWindow* window) {
    auto dir = shell::paths::config_dir();
    if (!dir) return;
    if (!background::write_window_state(*dir, current_window_state(window)))
        log::warn("kavo_lib::shell", "could not save the window state in {}", dir->string());
}

void restore_window_state(GtkWindow* window) {
    auto dir = shell::paths::config_dir();
    if (!dir) return;
    auto state = background::read_window_state(*dir);
    if (!state) return;
    gtk_window_set_default_size(window, state->width, state->height);
    gtk_window_move(window, state->x, state->y);
    gtk_window_set_decorated(window, state->decorations);
    if (state->maximized) gtk_window_maximize(window);
    if (state->fullscreen) gtk_window_fullscreen(window);
}

gboolean on_window_delete(GtkWidget* window, GdkEvent*, gpointer self_ptr) {
    save_window_state(GTK_WINDOW(window));
    // Without a tray host there is no icon to come back through, nor a Quit
    // entry: closing the window ends the app.
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    if (!self->tray_host_present()) {
        log::info("kavo_lib::shell", "window closed with no tray host; quitting");
        self->exit(0);
    }
    return FALSE;
}

}  // namespace

void GtkDesktop::on_window_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->window_exists_.store(false);
    self->forget_page();
    ++self->window_closings_;
    // What the window and its page held is freed once the web view has let
    // go of it; the allocator then still keeps the pages.
    self->while_windowless_after(FREED_PAGES_AFTER_CLOSE_SECONDS, give_back_freed_memory);
    self->while_windowless_after(LIBRARY_PAGES_AFTER_CLOSE_SECONDS, give_back_library_pages);
}

void GtkDesktop::while_windowless_after(guint seconds, void (*give_back)()) {
    struct Pending {
        GtkDesktop* self;
        std::uint64_t closings;
        void (*give_back)();
    };
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, seconds,
        [](gpointer data) -> gboolean {
            const auto* pending = static_cast<Pending*>(data);
            // Not when the window was opened since, or closed again (that
            // closing counts its own time).
            if (!pending->self->window_ && pending->self->window_closings_ == pending->closings) pending->give_back();
            return G_SOURCE_REMOVE;
        },
        new Pending{this, window_closings_, give_back}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkDesktop::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    if (event == WEBKIT_LOAD_STARTED) self->forget_page();
    if (event == WEBKIT_LOAD_COMMITTED) ++self->generation_;
}

WebKitWebView* GtkDesktop::ensure_main_window() {
    if (window_) return view_;
    window_ = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window_), build::product_name);
    gtk_window_set_default_size(GTK_WINDOW(window_), 980, 700);
    GdkGeometry minimum{};
    minimum.min_width = 400;
    minimum.min_height = 440;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    auto state = app_state();
    // The stored setting, not only a change to it, decides keep-on-top.
    if (state) on_top_ = state::settings_snapshot(*state).stays_on_top;
    gtk_window_set_keep_above(GTK_WINDOW(window_), on_top_);
    restore_window_state(GTK_WINDOW(window_));
    if (state) {
        // Before the window is shown: the restored (or default) size decides,
        // and centring then happens once, when it is first placed.
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);  // logical pixels
        if (background::settle_first_open(*this, *state, width)) {
            gtk_window_set_default_size(GTK_WINDOW(window_), background::MAIN_WINDOW_WIDTH, background::MAIN_WINDOW_HEIGHT);
            gtk_window_resize(GTK_WINDOW(window_), background::MAIN_WINDOW_WIDTH, background::MAIN_WINDOW_HEIGHT);
            gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        }
    }
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete), this);
    gtk_widget_set_name(window_, "main");
    WebKitWebContext* context =
        kept_context_ ? WEBKIT_WEB_CONTEXT(g_object_ref(kept_context_)) : new_app_web_context(this);
    view_ = create_app_web_view(this, context, options_.automation, !options_.has_gpu);
    g_object_unref(context);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    // The page closing itself (or the driver ending its session) closes the window.
    g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
    window_exists_.store(true);
    forget_page();
    webkit_web_view_load_uri(view_, START_PAGE);
    gtk_widget_show_all(window_);
    return view_;
}

void GtkDesktop::show_main_window() {
    ensure_main_window();
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present_with_time(GTK_WINDOW(window_), user_time());
}

guint32 GtkDesktop::user_time() const {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display)) return GDK_CURRENT_TIME;
    // The X server refuses the focus (and window managers the activation) to
    // a request older than the last change: the user's latest input counts,
    // and a shortcut's key GDK never sees.
    guint32 time = gdk_x11_display_get_user_time(display);
    const guint32 shortcut = shortcuts_ ? shortcuts_->last_release_time() : 0;
    if (shortcut != 0 && (time == GDK_CURRENT_TIME || static_cast<gint32>(shortcut - time) > 0)) time = shortcut;
    return time;
}

void GtkDesktop::write_clipboard_text(std::string text, ClipboardWritten done) {
    main_queue().post([text = std::move(text), done = std::move(done)]() mutable {
        if (set_clipboard_text(std::move(text))) done(Unit{});
        else done(unexpected(std::string("the clipboard could not be taken")));
    });
}

void GtkDesktop::read_clipboard_text(std::chrono::milliseconds limit, TextRead done) {
    main_queue().post([limit, done = std::move(done)]() mutable {
        request_selection_text(GDK_SELECTION_CLIPBOARD, limit, std::move(done));
    });
}

void GtkDesktop::read_selected_text(std::chrono::milliseconds limit, TextRead done) {
    main_queue().post([limit, done = std::move(done)]() mutable {
        request_selection_text(GDK_SELECTION_PRIMARY, limit, std::move(done));
    });
}

bool GtkDesktop::main_window_focused() { return window_ && window_has_focus(window_); }

Expected<Unit, std::string> GtkDesktop::open_uri(const std::string& url) {
    // On the caller's thread, never the main loop's: the launch may wait on
    // the session bus (the portal, where GLib opens addresses through it)
    // for up to 25 s. No launch context: it would be GTK's, main thread only.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string failure = error ? error->message : "no app opens this address";
        g_clear_error(&error);
        return unexpected(std::move(failure));
    }
    return Unit{};
}

bool GtkDesktop::main_window_fullscreen() {
    bool fullscreen = false;
    run_on_main_and_wait([&] {
        GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
        fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    });
    return fullscreen;
}

void GtkDesktop::close_main_window() {
    // Not through the window's own close: without a tray host that one quits,
    // and the toggle shortcut only hides the window on every desktop.
    if (!window_) return;
    save_window_state(GTK_WINDOW(window_));
    // Keys typed just before may not have reached the page yet: it handles
    // them (and keeps what they typed) before the window and page go. Shown
    // again meanwhile, the window stays.
    GtkWidget* window = GTK_WIDGET(g_object_ref(window_));
    when_keys_handled(view_, KEYS_HANDLED_LIMIT, [this, window] {
        if (window == window_ && !gtk_widget_get_visible(window)) gtk_widget_destroy(window);
        g_object_unref(window);
    });
    // Only now: GTK hands no key to a hidden window.
    gtk_widget_hide(window_);
}

void GtkDesktop::save_main_window_state() {
    if (window_) save_window_state(GTK_WINDOW(window_));
}

void GtkDesktop::set_main_window_always_on_top(bool on_top) {
    main_queue().post([this, on_top] {
        on_top_ = on_top;
        if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
    });
}

void GtkDesktop::register_shortcuts(const std::string& toggle_accelerator, const std::string& selection_accelerator) {
    main_queue().post([this, toggle_accelerator, selection_accelerator] {
        if (!shortcuts_) return;
        shortcuts_->remove_all();
        // The same accelerator in both fields stays with the toggle.
        shortcuts_->add(toggle_accelerator, [this] { background::toggle_window(*this); });
        shortcuts_->add(selection_accelerator, [this] {
            runtime::spawn([this] {
                if (auto state = app_state()) background::show_selection(*this, *state);
            });
        });
    });
}

void GtkDesktop::unregister_shortcuts() {
    main_queue().post([this] {
        if (shortcuts_) shortcuts_->remove_all();
    });
}

void GtkDesktop::rebuild_tray_menu(const std::string& interface_language) {
    main_queue().post([this, interface_language] {
        std::vector<Tray::Entry> entries;
        for (auto& e : background::build_tray_menu(interface_language)) entries.push_back({e.id, e.title});
        auto set = tray_.set_menu(entries, [this](const std::string& id) {
            if (auto state = app_state()) background::on_tray_menu(*this, *state, id);
        });
        if (!set) log::warn("kavo_lib::shell", "tray menu not set: {}", set.error());
    });
}

void GtkDesktop::notify(const std::string& title, const std::string& body) { show_notice(title, body); }

void GtkDesktop::start_desktop_services() {
    shortcuts_ = std::make_unique<GlobalShortcuts>();
    GdkDisplay* display = gdk_display_get_default();
    x11_display_.store(display && GDK_IS_X11_DISPLAY(display));
    // Started hidden (as at login): once the start-up's work is done, the
    // tray is all there is until the window opens.
    while_windowless_after(HIDDEN_START_SETTLED_SECONDS, [] {
        give_back_freed_memory();
        give_back_library_pages();
    });
}

Expected<Unit, std::string> GtkDesktop::restart() {
    std::optional<std::string> failure;
    run_on_main_and_wait([this, &failure] {
        // What quit and SIGTERM keep is kept here too: the process ends below
        // without returning to them.
        save_main_window_state();
        app::finish_app(states_);
        // The new program is the AppImage that an update just put in place, or
        // this program itself.
        const char* appimage = std::getenv("APPIMAGE");
        std::string program = appimage && *appimage ? appimage : "/proc/self/exe";
        log::info("kavo_lib::shell", "restarting");
        log::flush();
        // The user asked for the update from the window: it comes back shown.
        gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
            failure = error ? error->message : "unknown error";
            g_clear_error(&error);
            return;
        }
        std::_Exit(0);
    });
    if (failure) return unexpected(std::move(*failure));
    return Unit{};
}

void GtkDesktop::exit(int code) {
    exit_code_ = code;
    main_queue().post([this] { g_application_quit(G_APPLICATION(app_)); });
}

}  // namespace kavo::gtk_shell
