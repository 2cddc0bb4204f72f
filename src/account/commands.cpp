/*
 * Connects command names to the functions that carry them out. Each handler decodes its arguments
 * from the call, fetches the shared application state from it and passes both on, returning the
 * answer unchanged. The handlers capture nothing, so they hold no state between calls. All are
 * registered in network mode, as the work behind them can wait on a request.
 */
#include "account/commands.h"

#include "account/account_commands.h"
#include "state/app_state.h"

namespace kavo::account {

namespace {

using Mode = commands::CommandTable::Mode;

// A text argument that may be missing or null.
std::optional<std::string> optional_text(commands::CommandCall& call, std::string_view key) {
    const ordered_json* value = nullptr;
    // Only the lookup is inside the try, so just a failed lookup reads as none. The type error
    // thrown further down must reach the caller.
    try {
        value = &call.value(key);
    } catch (const commands::ArgumentError&) {
        return std::nullopt;
    }
    if (value->is_null()) return std::nullopt;
    // For "purpose", a missing key or null gives none, "x" gives "x", and 5 is an argument error
    // naming the key.
    if (!value->is_string()) throw commands::ArgumentError(std::string(key), invalid_type(*value, "a string"));
    return value->get<std::string>();
}

}  // namespace

void register_account_commands(commands::CommandTable& table) {
    table.add("account_status", Mode::network, [](commands::CommandCall& call) {
        return account_status(call.state<state::AppState>());
    });
    table.add("rename_account", Mode::network, [](commands::CommandCall& call) {
        auto nickname = call.text("nickname");
        return rename_account(call.state<state::AppState>(), nickname);
    });
    table.add("change_password", Mode::network, [](commands::CommandCall& call) {
        // Arguments are read into locals one statement at a time. Inside the call itself C++
        // leaves their order open, and with two bad arguments the reported one could vary.
        auto code = call.text("code");
        auto password = call.text("password");
        return change_password(call.state<state::AppState>(), code, password);
    });
    table.add("list_devices", Mode::network, [](commands::CommandCall& call) {
        return list_devices(call.state<state::AppState>());
    });
    table.add("remove_device", Mode::network, [](commands::CommandCall& call) {
        auto id = call.text("id");
        return remove_device(call.state<state::AppState>(), id);
    });
    table.add("sign_out", Mode::network, [](commands::CommandCall& call) {
        return sign_out(call.state<state::AppState>());
    });
    table.add("announcements", Mode::network, [](commands::CommandCall& call) {
        auto language = call.text("language");
        return announcements(call.state<state::AppState>(), language);
    });
    table.add("send_sign_in_code", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto language = call.text("language");
        // The one argument in this table that may be left out; the others go through call.text.
        auto purpose = optional_text(call, "purpose");
        return send_sign_in_code(call.state<state::AppState>(), email, language, purpose);
    });
    table.add("sign_in_with_password", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto password = call.text("password");
        return sign_in_with_password(call.state<state::AppState>(), email, password);
    });
    table.add("verify_sign_in_code", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        return verify_sign_in_code(call.state<state::AppState>(), email, code);
    });
    // All five arguments are strings, so the compiler cannot notice two that are swapped. Their
    // order must follow the declaration of register_account: email, code, nickname, password,
    // language.
    table.add("register_account", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        auto nickname = call.text("nickname");
        auto password = call.text("password");
        auto language = call.text("language");
        return register_account(call.state<state::AppState>(), email, code, nickname, password, language);
    });
    // Takes code before password, as change_password does; both are strings, so a swap would still
    // compile.
    table.add("reset_password", Mode::network, [](commands::CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        auto password = call.text("password");
        return reset_password(call.state<state::AppState>(), email, code, password);
    });
}

}  // namespace kavo::account
