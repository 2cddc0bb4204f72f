#include "account/commands.h"

#include "account/account_commands.h"
#include "state/app_state.h"

namespace kavo {

namespace {

using Mode = CommandTable::Mode;
namespace ac = account_commands;

// A text argument that may be missing or null.
std::optional<std::string> optional_text(CommandCall& call, std::string_view key) {
    const ordered_json* value = nullptr;
    try {
        value = &call.value(key);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
    if (value->is_null()) return std::nullopt;
    if (!value->is_string()) throw ArgumentError(std::string(key), invalid_type(*value, "a string"));
    return value->get<std::string>();
}

}  // namespace

void register_account_commands(CommandTable& table) {
    table.add("account_status", Mode::network, [](CommandCall& call) {
        return ac::account_status(call.state<AppState>());
    });
    table.add("rename_account", Mode::network, [](CommandCall& call) {
        auto nickname = call.text("nickname");
        return ac::rename_account(call.state<AppState>(), nickname);
    });
    table.add("change_password", Mode::network, [](CommandCall& call) {
        auto code = call.text("code");
        auto password = call.text("password");
        return ac::change_password(call.state<AppState>(), code, password);
    });
    table.add("list_devices", Mode::network, [](CommandCall& call) {
        return ac::list_devices(call.state<AppState>());
    });
    table.add("remove_device", Mode::network, [](CommandCall& call) {
        auto id = call.text("id");
        return ac::remove_device(call.state<AppState>(), id);
    });
    table.add("sign_out", Mode::network, [](CommandCall& call) {
        return ac::sign_out(call.state<AppState>());
    });
    table.add("announcements", Mode::network, [](CommandCall& call) {
        auto language = call.text("language");
        return ac::announcements(call.state<AppState>(), language);
    });
    table.add("send_sign_in_code", Mode::network, [](CommandCall& call) {
        auto email = call.text("email");
        auto language = call.text("language");
        auto purpose = optional_text(call, "purpose");
        return ac::send_sign_in_code(call.state<AppState>(), email, language, purpose);
    });
    table.add("sign_in_with_password", Mode::network, [](CommandCall& call) {
        auto email = call.text("email");
        auto password = call.text("password");
        return ac::sign_in_with_password(call.state<AppState>(), email, password);
    });
    table.add("verify_sign_in_code", Mode::network, [](CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        return ac::verify_sign_in_code(call.state<AppState>(), email, code);
    });
    table.add("register_account", Mode::network, [](CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        auto nickname = call.text("nickname");
        auto password = call.text("password");
        auto language = call.text("language");
        return ac::register_account(call.state<AppState>(), email, code, nickname, password, language);
    });
    table.add("reset_password", Mode::network, [](CommandCall& call) {
        auto email = call.text("email");
        auto code = call.text("code");
        auto password = call.text("password");
        return ac::reset_password(call.state<AppState>(), email, code, password);
    });
}

}  // namespace kavo
