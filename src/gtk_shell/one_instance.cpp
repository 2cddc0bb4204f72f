#include "gtk_shell/one_instance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "build_config.h"
#include "log/log.h"
#include "gtk_shell/gtk_desktop.h"
#include "gtk_shell/main_queue.h"
#include "shell/paths.h"
#include "shell/single_instance.h"

namespace kavo::gtk_shell {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib";
// The app that holds the lock may be starting (not listening yet) or ending.
constexpr std::chrono::milliseconds HAND_OVER_WAIT{5000};

}  // namespace

std::optional<int> keep_one_instance(GtkDesktop& desktop) {
    // Taken with a session bus too: a launch without one (a terminal from su
    // or ssh) would otherwise not find this app, nor this app it.
    auto places = shell::single_instance::guard_places(std::getenv("XDG_RUNTIME_DIR"), shell::paths::instance_dir(),
                                                       build::app_id);
    if (places.runtime_passed_over)
        log::info(LOG_TARGET, "the runtime folder is not used for the lock against a second app: {}",
                  log::escape_controls(*places.runtime_passed_over));
    // The listener's thread only posts; the window is shown on the main loop,
    // after the setup step, which runs before the loop turns.
    auto guard = shell::single_instance::claim_each(
        places.folders, [&desktop] { main_queue().post([&desktop] { desktop.show_main_window(); }); }, HAND_OVER_WAIT);
    if (!guard) {
        const std::string reason = log::escape_controls(guard.error());
        log::warn(LOG_TARGET, "no lock against a second app ({}): nothing keeps a second launch from starting a second app",
                  reason);
        std::fprintf(stderr, "Kavo: no lock against a second app (%s): nothing keeps a second launch from starting a "
                     "second app.\n", reason.c_str());
        return std::nullopt;
    }
    for (const std::string& reason : guard->passed_over)
        log::info(LOG_TARGET, "a folder for the lock against a second app was passed over: {}", log::escape_controls(reason));
    auto& claimed = guard->claim;
    switch (claimed.kind) {
    case shell::single_instance::Claim::Kind::instance:
        // Held for the process's life: the lock goes with the process.
        (void)claimed.listener.release();
        return std::nullopt;
    case shell::single_instance::Claim::Kind::handed_over:
        log::info(LOG_TARGET, "Kavo is already running: its window is shown");
        return 0;
    case shell::single_instance::Claim::Kind::unanswered:
        log::error(LOG_TARGET, "Kavo is already running, but did not answer within {} s",
                   std::chrono::duration_cast<std::chrono::seconds>(HAND_OVER_WAIT).count());
        std::fputs("Kavo is already running, but does not answer.\n", stderr);
        return 1;
    }
    return std::nullopt;
}

}  // namespace kavo::gtk_shell
