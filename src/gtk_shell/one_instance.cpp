#include "gtk_shell/one_instance.h"

#include <chrono>
#include <cstdio>

#include <gio/gio.h>

#include "log/log.h"
#include "gtk_shell/gtk_desktop.h"
#include "gtk_shell/main_queue.h"
#include "shell/paths.h"
#include "shell/single_instance.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* kTarget = "kavo_lib";
// The app that holds the lock may be starting (not listening yet) or ending.
constexpr std::chrono::milliseconds kHandOverWait{5000};

}  // namespace

std::optional<int> keep_one_instance(GtkDesktop& desktop) {
    GError* error = nullptr;
    // The connection stays: GApplication takes this same one.
    if (g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) return std::nullopt;
    g_clear_error(&error);
    auto dir = shell::paths::runtime_dir();
    if (!dir) {
        log::warn(kTarget, "no session bus and no runtime folder: nothing keeps a second launch from starting a second app");
        return std::nullopt;
    }
    // The listener's thread only posts; the window is shown on the main loop,
    // after the setup step, which runs before the loop turns.
    auto claimed = shell::single_instance::claim(
        *dir, [&desktop] { main_queue().post([&desktop] { desktop.show_main_window(); }); }, kHandOverWait);
    if (!claimed) {
        log::warn(kTarget, "no session bus, and no lock in the runtime folder ({}): nothing keeps a second launch from "
                  "starting a second app", claimed.error());
        return std::nullopt;
    }
    switch (claimed->kind) {
    case shell::single_instance::Claim::Kind::instance:
        // Held for the process's life: the lock goes with the process.
        (void)claimed->listener.release();
        return std::nullopt;
    case shell::single_instance::Claim::Kind::handed_over:
        log::info(kTarget, "Kavo is already running: its window is shown");
        return 0;
    case shell::single_instance::Claim::Kind::unanswered:
        log::error(kTarget, "Kavo is already running, but did not answer within {} s",
                   std::chrono::duration_cast<std::chrono::seconds>(kHandOverWait).count());
        std::fputs("Kavo is already running, but does not answer.\n", stderr);
        return 1;
    }
    return std::nullopt;
}

}  // namespace kavo::gtk_shell
