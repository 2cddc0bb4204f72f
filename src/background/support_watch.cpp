/*
 * Polls for unread support replies on a timer of the network pool. watch_support creates a Watch
 * and arms its timer; each expiry runs support_watch_pass and then arms the timer again. The count
 * last seen lives in `unread_replies` of the app state, so a pass can tell growth from a repeat.
 */
#include "background/support_watch.h"

#include <asio/steady_timer.hpp>

#include "account/command_shape.h"
#include "support/support_requests.h"
#include "log/log.h"
#include "base/runtime.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/languages.h"

namespace kavo::background {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::background::support_watch";

// Must be owned by a shared_ptr, because the pending timer handler keeps it alive through
// shared_from_this. Once a handler returns without arming the timer again, the last reference goes
// and the watch is destroyed.
struct Watch : std::enable_shared_from_this<Watch> {
    Watch(std::shared_ptr<state::AppState> state, shell::Desktop& desktop, SupportWatchTimes times,
          std::shared_ptr<std::atomic<bool>> stop)
        : state(std::move(state)), desktop(desktop), times(times), stop(std::move(stop)),
          timer(runtime::network_pool().get_executor()) {}

    void wait_then_look(std::chrono::milliseconds delay) {
        timer.expires_after(delay);
        // The next wait starts only after the look has returned: with 300 s between looks, one
        // that takes 10 s puts the starts 310 s apart. Setting `stop` does not cancel a pending
        // wait; it is noticed when the timer fires or after the look.
        timer.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (error || self->stopped()) return;
            self->look();
            if (!self->stopped()) self->wait_then_look(self->times.every);
        });
    }
    void look() {
        // An exception leaving the handler would skip the next wait and end the watch, so it is
        // logged here and the schedule goes on.
        try {
            support_watch_pass(*state, desktop);
        } catch (const std::exception& e) {
            log::warn(LOG_TARGET, "the support watch failed: {}", e.what());
        }
    }
    // A null `stop` means the watch is never stopped.
    bool stopped() const { return stop && stop->load(); }

    std::shared_ptr<state::AppState> state;
    shell::Desktop& desktop;
    SupportWatchTimes times;
    std::shared_ptr<std::atomic<bool>> stop;
    asio::steady_timer timer;
};

}  // namespace

void support_watch_pass(state::AppState& state, shell::Desktop& desktop) {
    auto token = account::load_token(state);
    if (!token) return;
    const service::ServiceClient service = state.service;
    auto count = support::fetch_unread(service, *token);
    if (!count) {
        if (const auto* server = count.error().server(); server && server->code == "signed_out") {
            account::sign_out_locally(state, *token);
        }
        return;
    }
    const std::uint32_t now = *count;
    // The swap stores the new count even when it fell, so growth is measured from the latest look:
    // after 5 then 3, a count of 4 is announced again.
    const std::uint32_t before = state.unread_replies.exchange(now);
    if (now <= before) return;
    log::info(LOG_TARGET, "customer service replied: {} unread", now);
    desktop.emit("support-unread", ordered_json(now));
    const state::Settings settings = state::settings_snapshot(state);
    const auto& texts = state::native_texts(state::interface_language(settings.interface_language));
    desktop.notify("Kavo", std::string(texts.support_replied));
}

void watch_support(std::shared_ptr<state::AppState> state, shell::Desktop& desktop, SupportWatchTimes times,
                   std::shared_ptr<std::atomic<bool>> stop) {
    auto watch = std::make_shared<Watch>(std::move(state), desktop, times, std::move(stop));
    watch->wait_then_look(times.first);
}

}  // namespace kavo::background
