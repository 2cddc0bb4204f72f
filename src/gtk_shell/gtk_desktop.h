#pragma once
// The application handle on GTK: the window "main" with its web view, the
// bridge into the page, the clipboard and the end of the event loop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/dispatcher.h"
#include "shell/desktop.h"
#include "gtk_shell/bridge_desktop.h"
#include "gtk_shell/global_shortcuts.h"
#include "gtk_shell/tray.h"
#include "base/state_registry.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::gtk_shell {

struct ShellOptions {
    bool automation = false;  // driven by WebKitWebDriver
};

class GtkDesktop final : public shell::Desktop, public BridgeDesktop {
public:
    GtkDesktop(GtkApplication* app, ShellOptions options, commands::CommandTable& commands, StateRegistry& states);

    void run_on_main(std::function<void()> task) override;
    void emit(const std::string& event, const ordered_json& payload) override;
    void emit_json_text(const std::string& event, std::string payload_json) override;
    bool main_window_exists() const override { return window_exists_.load(); }
    void show_main_window() override;
    void run_on_main_and_wait(const std::function<void()>& task) override;
    bool main_window_focused() override;
    void close_main_window() override;
    void write_clipboard_text(std::string text, ClipboardWritten done) override;
    void read_selected_text(std::chrono::milliseconds limit, TextRead done) override;
    void read_clipboard_text(std::chrono::milliseconds limit, TextRead done) override;
    void notify(const std::string& title, const std::string& body) override;
    void exit(int code) override;
    Expected<Unit, std::string> restart() override;
    void register_shortcuts(const std::string& toggle_window, const std::string& show_selection) override;
    void unregister_shortcuts() override;
    void rebuild_tray_menu(const std::string& interface_language) override;
    void set_main_window_always_on_top(bool on_top) override;
    bool can_read_primary_selection() const override { return x11_display_.load(); }
    Expected<Unit, std::string> open_uri(const std::string& url) override;
    bool main_window_fullscreen() override;

    // Keeps the window's size, position and state for its next opening.
    void save_main_window_state();
    // Called once the GTK display is open.
    void start_desktop_services();

    int exit_code() const { return exit_code_; }
    const ShellOptions& options() const { return options_; }

    // Builds the window "main" when it is gone; answers its web view. Each
    // window has a web context of its own unless one is kept.
    WebKitWebView* ensure_main_window();
    // Takes `context` (a full reference) for every window from now on.
    void keep_web_context(WebKitWebContext* context) { kept_context_ = context; }
    void deliver(WebKitWebView* view, std::uint64_t generation, PageMessage message) override;
    std::uint64_t page_generation() const override { return generation_.load(); }
    WebKitWebView* main_view() const override { return view_; }
    bool dispatch(commands::Invocation& invocation) override { return commands_.dispatch(invocation, this, states_); }
    // Whether a tray host shows the app's icon, the way back to a closed window.
    bool tray_host_present() const { return tray_.host_present(); }

private:
    static void on_window_destroy(GtkWidget* widget, gpointer self);
    // The time to show the window with: the user's latest input.
    guint32 user_time() const;
    // Gives back memory the tray does not need, `seconds` from now, unless
    // the window has been opened or closed again by then.
    void while_windowless_after(guint seconds, void (*give_back)());
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    GtkApplication* app_;
    ShellOptions options_;
    commands::CommandTable& commands_;
    StateRegistry& states_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* kept_context_ = nullptr;
    std::atomic<bool> window_exists_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::uint64_t window_closings_ = 0;
    int exit_code_ = 0;
    // The window's state changed under the page: events wait for its bootstrap.
    void forget_page();
    std::shared_ptr<state::AppState> app_state() const;

    bool on_top_ = false;
    std::atomic<bool> x11_display_{false};
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    Tray tray_;
};

}  // namespace kavo::gtk_shell
