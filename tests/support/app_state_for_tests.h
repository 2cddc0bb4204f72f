#pragma once
// An AppState over a temporary folder and a table of commands to call, for
// tests of the command bodies.
#include <filesystem>
#include <memory>
#include <string>

#include "commands/dispatcher.h"
#include "state/app_state.h"
#include "base/state_registry.h"
#include "support/recording_reply.h"

namespace kavo::test {

inline std::shared_ptr<state::AppState> make_app_state(const std::filesystem::path& root, state::Settings settings = {},
                                                service::ServiceClient service = {}, state::Ledger ledger = {}) {
    if (settings.native_language.empty()) settings.native_language = "ko";
    return std::make_shared<state::AppState>(root / "config", root / "data", std::move(settings), std::move(ledger),
                                      std::move(service));
}

// Calls commands of one table against one AppState.
class CommandRunner {
public:
    explicit CommandRunner(std::shared_ptr<state::AppState> state) : state_(std::move(state)) { states_.manage(state_); }
    commands::CommandTable table;
    // The application handle the bodies see; none unless a test sets one.
    shell::Desktop* desktop = nullptr;

    // Dispatches and waits for the one answer.
    std::shared_ptr<RecordingReply> call(const std::string& name, ordered_json args = ordered_json::object(),
                                         std::function<std::shared_ptr<commands::Channel>(const ordered_json&)> open_channel = {}) {
        auto slot = std::make_shared<RecordingReply>();
        auto invocation = make_invocation(name, std::move(args), slot);
        invocation.open_channel = std::move(open_channel);
        table.dispatch(invocation, desktop, states_);
        slot->wait(std::chrono::seconds(30));
        return slot;
    }
    // Starts the call and returns at once; wait on the slot.
    std::shared_ptr<RecordingReply> start(const std::string& name, ordered_json args,
                                          std::function<std::shared_ptr<commands::Channel>(const ordered_json&)> open_channel = {}) {
        auto slot = std::make_shared<RecordingReply>();
        auto invocation = make_invocation(name, std::move(args), slot);
        invocation.open_channel = std::move(open_channel);
        table.dispatch(invocation, desktop, states_);
        return slot;
    }
    state::AppState& state() { return *state_; }
    // Registers more shared state for the bodies.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        states_.manage(std::move(value));
    }

private:
    std::shared_ptr<state::AppState> state_;
    StateRegistry states_;
};

}  // namespace kavo::test
