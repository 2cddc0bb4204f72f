/*
 * Answers the interface's two update commands, which hand a release from one to the other through
 * the shared Pending state. A check that finds a newer release stores it there; an install takes
 * it out, downloads it, puts it in place and restarts the app. When the install fails, the release
 * goes back so that it can be tried again without another check. Errors from the updater become
 * command errors on the way out.
 */
#include "updates/update_commands.h"

#include <atomic>

#include "log/log.h"
#include "shell/desktop.h"
#include "updates/pending.h"
#include "updates/release_record.h"
#include "updates/update_http.h"
#include "updates/updater.h"

namespace kavo::updates {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::updates";
using Mode = commands::CommandTable::Mode;

// `installable` is false where the running app cannot replace itself; the
// interface then offers the website instead of an install that would fail.
ordered_json update_info(const FoundUpdate& found, bool installable) {
    ordered_json info = ordered_json::object();
    info["version"] = found.version;
    info["notes"] = found.notes;
    info["mandatory"] = release_is_mandatory(found.raw);
    info["installable"] = installable;
    return info;
}

// Answers null when nothing newer is offered, otherwise the release's description. A check that
// fails returns before either call of replace, so it leaves the result of an earlier check in
// Pending.
commands::CommandAnswer check_for_update(commands::CommandCall& call) {
    auto language = call.text("language");
    auto& pending = call.state<Pending>();
    const auto& config = pending.config();

    // A build without an https update address has nothing to ask: it says so,
    // and logs why once.
    if (auto problem = update_address_problem(config)) {
        if (pending.first_unavailable_check()) {
            log::info(LOG_TARGET, "updates are not available in this build: {}", *problem);
        }
        return unexpected(commands::command_error("updates_unavailable"));
    }
    auto request = prepare_check(config, language);
    if (!request) return unexpected(command_error_from_update(request.error()));
    auto found = run_check(config, *request);
    if (!found) {
        log::warn(LOG_TARGET, "could not check for an update: {}", found.error().text);
        return unexpected(command_error_from_update(found.error()));
    }
    // Two layers: the outer Expected tells whether the check worked, the inner optional whether it
    // found a release.
    if (!*found) {
        log::info(LOG_TARGET, "no update: {} is the latest", config.current_version);
        pending.replace(std::nullopt);
        return ordered_json(nullptr);
    }
    // A reference into `found`, so the answer and the log lines that read it must come before the
    // move into Pending.
    const FoundUpdate& update = **found;
    auto cannot_install = self_install_problem(config);
    ordered_json info = update_info(update, !cannot_install);
    log::info(LOG_TARGET, "update available: {} → {}{}", config.current_version, update.version,
              info["mandatory"].get<bool>() ? " (mandatory)" : "");
    if (cannot_install) log::info(LOG_TARGET, "update {} is offered through the website: {}", update.version, *cannot_install);
    // The release is stored even when it cannot be installed here; download_and_install repeats
    // the same test and refuses it then.
    pending.replace(std::move(*found));
    return info;
}

commands::CommandAnswer install_update(commands::CommandCall& call) {
    auto channel = call.channel("onProgress");
    auto& pending = call.state<Pending>();
    auto& desktop = call.desktop();

    auto taken = pending.take();
    if (!taken) return unexpected(commands::command_error("update_gone"));
    FoundUpdate update = std::move(*taken);
    log::info(LOG_TARGET, "downloading update {} from {}", update.version, loggable_url(update.url));

    // The progress callbacks run inside download_and_install, so an exception let out of here
    // would unwind through it and end the install.
    auto send = [&channel](const ordered_json& message) {
        try {
            if (channel) channel->send(message);
        } catch (...) {
            // an undeliverable message is dropped; the install goes on
        }
    };
    InstallProgress progress;
    progress.on_chunk = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        ordered_json message = ordered_json::object();
        message["kind"] = "downloading";
        message["received"] = received;
        // An unannounced length goes out as null, which the interface can tell from a real length
        // of 0.
        message["total"] = total ? ordered_json(*total) : ordered_json(nullptr);
        send(message);
    };
    progress.on_downloaded = [&] { send(ordered_json{{"kind", "installing"}}); };

    auto installed = download_and_install(pending.config(), update, progress);
    if (!installed) {
        log::warn(LOG_TARGET, "could not install update {}: {}", update.version, installed.error().text);
        auto error = command_error_from_update(installed.error());
        // `update` is still whole at this point because download_and_install takes it by const
        // reference. The error was converted into its own object first and does not depend on it.
        pending.put_back(std::move(update));
        return unexpected(std::move(error));
    }
    log::info(LOG_TARGET, "update {} installed; restarting", update.version);
    auto restarted = desktop.restart();
    if (!restarted) {
        // The new version is in place; only starting it failed. Nothing goes
        // back to Pending: there is nothing left to install.
        log::warn(LOG_TARGET, "update {} is installed, but the app could not restart: {}", update.version,
                  restarted.error());
        return unexpected(commands::command_error("update_restart", restarted.error()));
    }
    return ordered_json(nullptr);
}

}  // namespace

void register_update_commands(commands::CommandTable& table) {
    table.add("check_for_update", Mode::network, check_for_update);
    table.add("install_update", Mode::network, install_update);
}

}  // namespace kavo::updates
