#pragma once
// The one shared state of the running app, built once at start-up and
// registered with the shell. Each lock guards its one field; no field is
// guarded by another's lock.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "service/service_client.h"
#include "state/sign_in_token_cache.h"
#include "state/follower_slot.h"
#include "base/guarded.h"
#include "state/settings.h"
#include "state/window_inbox.h"
#include "base/cancel_handle.h"
#include "state/ledger.h"

namespace kavo::state {

struct AppState {
    AppState(std::filesystem::path config_dir, std::filesystem::path data_dir, Settings settings, Ledger ledger,
             service::ServiceClient service)
        : config_dir(std::move(config_dir)),
          data_dir(std::move(data_dir)),
          settings(std::move(settings)),
          ledger(std::move(ledger)),
          service(std::move(service)) {}

    const std::filesystem::path config_dir;
    const std::filesystem::path data_dir;
    // A leaf lock: held only for a copy or a swap, never with another lock.
    Guarded<Settings> settings;
    Guarded<std::map<std::string, std::shared_ptr<CancelHandle>>> running_translations;
    Guarded<WindowInbox> inbox;
    const std::shared_ptr<FollowerSlot> follower = std::make_shared<FollowerSlot>();
    Guarded<Ledger> ledger;
    const service::ServiceClient service;
    Guarded<SignInTokenCache> sign_in_token;
    std::atomic<std::uint32_t> unread_replies{0};

    // Serialises whole settings updates (save, store, apply), so the file, the
    // stored record and the desktop end up alike; taken before, never under,
    // the settings lock.
    std::mutex settings_save;
};

// A copy of the stored settings; the lock is released before it is answered.
Settings settings_snapshot(AppState& state);

}  // namespace kavo::state
