/*
 * Fills the updater's settings from build constants and the environment, and guards the one found
 * update that checks and installs share. An install can take the update out and put it back if it
 * fails.
 */
#include "updates/pending.h"

#include <cstdio>
#include <cstdlib>

#include <sys/utsname.h>

#include "build_config.h"
#include "updates/version.h"

namespace kavo::updates {

UpdaterConfig UpdaterConfig::for_this_app() {
    UpdaterConfig config;
    config.base_url = kavo::build::service_url;
    config.current_version = kavo::build::app_version;
    config.public_key = kavo::build::update_pubkey;
    struct utsname machine {};
    if (::uname(&machine) == 0) config.arch = machine.machine;
    // A variable that is set but empty counts as no AppImage.
    if (const char* app_image = std::getenv("APPIMAGE"); app_image && *app_image) config.app_image = app_image;
    return config;
}

void Pending::replace(std::optional<FoundUpdate> update) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
}

std::optional<FoundUpdate> Pending::take() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(update_);
    // Moving from an optional leaves it engaged, so without the reset a second take would return
    // an emptied update.
    update_.reset();
    return taken;
}

void Pending::put_back(FoundUpdate update) {
    std::lock_guard lock(mutex_);
    if (update_) {
        auto held = parse_semver(update_->version);
        auto returned = parse_semver(update.version);
        // Only a strictly newer held version wins; on a tie, or when either version does not
        // parse, the returned update replaces it.
        if (held && returned && compare(*held, *returned) > 0) return;
    }
    update_ = std::move(update);
}

std::optional<FoundUpdate> Pending::peek() const {
    std::lock_guard lock(mutex_);
    return update_;
}

}  // namespace kavo::updates
