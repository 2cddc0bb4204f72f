#include "app/core_commands.h"

#include <future>
#include <memory>

#include "shell/desktop.h"
#include "state/app_state.h"
#include "app/bootstrap_view.h"
#include "conversations/keeper.h"
#include "state/settings_reader.h"
#include "state/settings_update.h"
#include "app/settings_view.h"
#include "text/utf8.h"
#include "updates/pending.h"
#include "updates/updater.h"

namespace kavo::app {

log::Level log_level_of(std::string_view word) {
    if (word == "error") return log::Level::error;
    if (word == "warn") return log::Level::warn;
    return log::Level::info;
}

namespace {

using Mode = commands::CommandTable::Mode;

state::Settings settings_argument(commands::CommandCall& call) {
    const auto& value = call.value("settings");
    auto decoded = state::decode_settings(value);
    if (!decoded) throw commands::ArgumentError("settings", decoded.error());
    return std::move(*decoded);
}

commands::CommandAnswer bootstrap(commands::CommandCall& call) {
    auto& state = call.state<state::AppState>();
    // Without an https update address there is nothing to check; the page
    // then leaves out its automatic checks.
    const updates::Pending* pending = call.find_state<updates::Pending>();
    const bool checks_for_updates = pending && !updates::update_address_problem(pending->config());
    // Through the keeper, after what it still has to write.
    auto* keeper = call.find_state<conversations::Keeper>();
    ordered_json conversations =
        keeper ? keeper->list() : conversations::list_conversation_summaries(state.data_dir);
    return bootstrap_view(state, checks_for_updates, std::move(conversations));
}

commands::CommandAnswer update_settings_command(commands::CommandCall& call) {
    auto& desktop = call.desktop();
    auto& state = call.state<state::AppState>();
    state::Settings incoming = settings_argument(call);
    auto stored = state::update_settings(desktop, state, incoming);
    // The interface puts the old values back and says why.
    if (!stored) return unexpected(commands::command_error("settings_not_saved", std::move(stored.error())));
    return settings_view_json(settings_view(state, *stored));
}

commands::CommandAnswer set_api_key(commands::CommandCall& call) {
    (void)call.text("key");  // never stored, logged or sent
    return unexpected(commands::command_error("credential_store", "a release build keeps no keys"));
}

commands::CommandAnswer write_log(commands::CommandCall& call) {
    auto level = call.text("level");
    auto message = call.text("message");
    log::write(log_level_of(level), "kavo_lib::commands", text::first_chars(message, LOG_MESSAGE_CHARS));
    return ordered_json(nullptr);
}

using ClipboardOutcome = std::future<Expected<Unit, std::string>>;

// On the dispatching thread, in the order the calls came: the clipboard is
// then taken in that order too, and the last text copied stays on it.
std::shared_ptr<void> start_copy(commands::CommandCall& call) {
    auto text = call.text("text");
    auto outcome = std::make_shared<std::promise<Expected<Unit, std::string>>>();
    auto written = std::make_shared<ClipboardOutcome>(outcome->get_future());
    call.desktop().write_clipboard_text(std::move(text),
                                        [outcome](Expected<Unit, std::string> result) { outcome->set_value(std::move(result)); });
    return written;
}

// On the pool: the answer waits for the main loop to have taken the
// clipboard, never for a clipboard manager, and holds no other call.
commands::CommandAnswer copy_text(commands::CommandCall& call) {
    auto written = std::static_pointer_cast<ClipboardOutcome>(call.prepared())->get();
    if (!written) return unexpected(commands::command_error("clipboard", written.error()));
    return ordered_json(nullptr);
}

commands::CommandAnswer pause_shortcuts(commands::CommandCall& call) {
    auto& desktop = call.desktop();
    auto& state = call.state<state::AppState>();
    bool paused = call.boolean("paused");
    if (paused) {
        desktop.unregister_shortcuts();
    } else {
        auto shortcuts = state::settings_snapshot(state).shortcuts;
        desktop.register_shortcuts(shortcuts.toggle_window, shortcuts.show_selection);
    }
    return ordered_json(nullptr);
}

// On Linux the selected text of other apps is the PRIMARY selection; where it
// can be read the app has what it needs.
commands::CommandAnswer accessibility_status(commands::CommandCall& call) {
    return ordered_json(call.desktop().can_read_primary_selection() ? "granted" : "denied");
}

// There is no permission to ask for: the PRIMARY selection needs none.
commands::CommandAnswer request_accessibility(commands::CommandCall& call) {
    (void)call.desktop();
    return ordered_json(nullptr);
}

}  // namespace

void register_core_commands(commands::CommandTable& table) {
    table.add("bootstrap", Mode::sync, bootstrap);
    table.add("update_settings", Mode::sync, update_settings_command);
    table.add("set_api_key", Mode::sync, set_api_key);
    table.add("write_log", Mode::sync, write_log);
    table.add("copy_text", Mode::async, start_copy, copy_text);
    table.add("pause_shortcuts", Mode::sync, pause_shortcuts);
    table.add("accessibility_status", Mode::sync, accessibility_status);
    table.add("request_accessibility", Mode::sync, request_accessibility);
}

}  // namespace kavo::app
