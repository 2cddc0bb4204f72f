#include "gtk_shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "build_config.h"
#include "app/all_commands.h"
#include "app/launch_arguments.h"
#include "app/setup.h"
#include "updates/pending.h"
#include "log/log.h"
#include "gtk_shell/app_icon.h"
#include "gtk_shell/gtk_desktop.h"
#include "gtk_shell/memory_policy.h"
#include "gtk_shell/one_instance.h"
#include "gtk_shell/raw_calls.h"
#include "gtk_shell/web_view.h"
#include "shell/paths.h"
#ifdef KAVO_TEST_COMMANDS
#include "gtk_shell/test_commands.h"
#endif

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib";

struct Shell {
    commands::CommandTable commands;
    StateRegistry states;
    std::unique_ptr<GtkDesktop> desktop;
    bool started = false;
};

bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], wanted) == 0) return true;
    return false;
}

// GLib and GTK messages go through the one log, from warning up.
void route_glib_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const char* target = domain ? domain : "glib";
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) log::error(target, "{}", message);
    else if (level & G_LOG_LEVEL_WARNING) log::warn(target, "{}", message);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer shell_ptr) {
    auto* shell = static_cast<Shell*>(shell_ptr);
    return shell->desktop->ensure_main_window();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell_ptr) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, build::product_name);
    webkit_application_info_set_version(info, build::version_major, build::version_minor, build::version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell_ptr);
}

void on_startup(GApplication* app, gpointer shell_ptr) {
    auto* shell = static_cast<Shell*>(shell_ptr);
    // A menu-bar app: closing the last window does not end it.
    g_application_hold(app);
    if (auto drawn = draw_raw_call_key(); !drawn) {
        log::error(LOG_TARGET, "Failed to start: {}", drawn.error());
        log::flush();
        std::_Exit(1);
    }
    set_default_window_icon();
    shell->desktop->start_desktop_services();
    if (shell->desktop->options().automation) {
        // The driver's session lives in one web context: it is made now and
        // kept for every window, instead of one per window.
        WebKitWebContext* context = new_app_web_context(shell->desktop.get());
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), shell);
        shell->desktop->keep_web_context(context);
    }
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer shell_ptr) {
    auto* shell = static_cast<Shell*>(shell_ptr);
    if (g_application_command_line_get_is_remote(command_line)) {
        // A second launch only brings the running app's window forward.
        shell->desktop->show_main_window();
        return 0;
    }
    if (shell->started) return 0;
    shell->started = true;
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    // Under the driver the window comes when the driver asks for it.
    if (shell->desktop->options().automation) arguments.emplace_back("--hidden");
    auto state = app::setup_app(*shell->desktop, shell->states, arguments);
    if (!state) {
        log::error(LOG_TARGET, "Failed to setup app: {}", state.error());
        log::flush();
        std::_Exit(1);
    }
    return 0;
}

// Ctrl+C and SIGTERM leave as the tray's Quit does: window state saved, log
// flushed, exit code 0.
gboolean on_quit_signal(gpointer desktop) {
    log::info(LOG_TARGET, "quitting on a signal");
    static_cast<GtkDesktop*>(desktop)->exit(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run(int argc, char** argv) {
    // Help and the version need no display, and leave no folder or log behind.
    if (auto answer = app::information_answer(std::vector<std::string>(argv, argv + argc), build::app_version,
                                         build::service_url)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    const MemoryPolicy memory = set_process_memory_policy();
    // Private before anything (log, tray image, token) writes into them.
    shell::paths::ensure_app_folders();
    if (auto dir = shell::paths::log_dir(); dir && shell::paths::ensure_private_dir(*dir)) log::open_file(*dir);
    g_log_set_default_handler(route_glib_log, nullptr);

    // The window's class names the app whatever the program file is called:
    // the desktop entry's StartupWMClass ties the window to the entry and icon.
    g_set_prgname(build::package_name);
    gdk_set_program_class(build::product_name);

    ShellOptions options;
    options.automation = has_argument(argc, argv, "--automation");
    options.has_gpu = memory.has_gpu;

    // Never destroyed: worker threads may still reach it while the process ends.
    auto* shell = new Shell();
    app::register_all_commands(shell->commands);
    updates::UpdaterConfig updater = updates::UpdaterConfig::for_this_app();
#ifdef KAVO_TEST_COMMANDS
    register_test_commands(shell->commands);
    // The end-to-end tests offer updates over the stand-in's HTTPS listener,
    // signed with a key made for the run.
    if (const char* url = std::getenv("KAVO_TEST_UPDATE_URL"); url && *url) updater.base_url = url;
    if (const char* key = std::getenv("KAVO_TEST_UPDATE_PUBKEY"); key && *key) updater.public_key = key;
#endif
    shell->states.manage(std::make_shared<updates::Pending>(std::move(updater)));

    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    // Test runs must not hand over to, or take over from, another copy.
    if (options.automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    GtkApplication* app = gtk_application_new(build::app_id, flags);
    shell->desktop = std::make_unique<GtkDesktop>(app, options, shell->commands, shell->states);
    if (!options.automation) {
        if (auto ended = keep_one_instance(*shell->desktop)) {
            log::flush();
            std::_Exit(*ended);
        }
    }
    g_signal_connect(app, "startup", G_CALLBACK(on_startup), shell);
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), shell);

    g_unix_signal_add(SIGINT, on_quit_signal, shell->desktop.get());
    g_unix_signal_add(SIGTERM, on_quit_signal, shell->desktop.get());
    g_signal_connect_swapped(app, "shutdown", G_CALLBACK(+[](GtkDesktop* desktop) { desktop->save_main_window_state(); }),
                             shell->desktop.get());
    int status = g_application_run(G_APPLICATION(app), argc, argv);
    app::finish_app(shell->states);
    int code = shell->desktop->exit_code() != 0 ? shell->desktop->exit_code() : status;
    log::flush();
    // Worker threads may still run: end without static destructors.
    std::_Exit(code);
}

}  // namespace kavo::gtk_shell
