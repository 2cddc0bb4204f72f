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
#include "shell/gtk/global_shortcuts.h"
#include "shell/gtk/tray.h"
#include "state_registry.h"

namespace kavo::shell {

struct ShellOptions {
    bool automation = false;  // driven by WebKitWebDriver
};

class GtkDesktop final : public Desktop {
public:
    GtkDesktop(GtkApplication* app, ShellOptions options, CommandTable& commands, StateRegistry& states);

    void run_on_main(std::function<void()> task) override;
    void emit(const std::string& event, const ordered_json& payload) override;
    bool main_window_exists() const override { return window_exists_.load(); }
    void show_main_window() override;
    bool main_window_focused() override;
    void close_main_window() override;
    void set_main_window_on_top(bool on_top) override;
    Expected<Unit, std::string> write_clipboard_text(const std::string& text) override;
    std::optional<std::string> read_clipboard_text() override;
    std::optional<std::string> read_selected_text() override;
    bool can_read_selected_text() override;
    bool add_global_shortcut(const std::string& accelerator, std::function<void()> on_release) override;
    void remove_global_shortcuts() override;
    Expected<Unit, std::string> set_tray_menu(const std::vector<MenuEntry>& entries,
                                              std::function<void(const std::string& id)> on_choice) override;
    void notify(const std::string& title, const std::string& body) override;
    void exit(int code) override;

    // Keeps the window's size, position and state for its next opening.
    void save_main_window_state();
    // Called once the GTK display is open.
    void start_desktop_services();

    int exit_code() const { return exit_code_; }
    const ShellOptions& options() const { return options_; }
    const CommandTable& commands() const { return commands_; }
    StateRegistry& states() { return states_; }

    // Builds the window "main" when it is gone; answers its web view.
    WebKitWebView* ensure_main_window();
    // Delivers one bridge message (JSON text) to the page of `view`, if it
    // still shows the page of `generation`. Main thread only.
    void deliver(WebKitWebView* view, std::uint64_t generation, const std::string& message_json);
    std::uint64_t page_generation() const { return generation_; }
    WebKitWebView* main_view() const { return view_; }

private:
    static void on_window_destroy(GtkWidget* widget, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    GtkApplication* app_;
    ShellOptions options_;
    CommandTable& commands_;
    StateRegistry& states_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> window_exists_{false};
    std::uint64_t generation_ = 0;
    int exit_code_ = 0;
    bool on_top_ = false;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    Tray tray_;
};

}  // namespace kavo::shell
