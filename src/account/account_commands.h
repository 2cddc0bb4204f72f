#pragma once
// The bodies of the account, computers, sign-in and announcements commands,
// with their arguments already decoded. Each makes its requests on the
// calling thread; the dispatcher runs them as tasks of their own.
#include <optional>
#include <string>

#include "account/service_records.h"
#include "commands/dispatcher.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::account {

inline constexpr const char* LOG_TARGET = "kavo_lib::account_commands";

commands::CommandAnswer account_status(state::AppState& state);
commands::CommandAnswer rename_account(state::AppState& state, const std::string& nickname);
commands::CommandAnswer change_password(state::AppState& state, const std::string& code, const std::string& password);
commands::CommandAnswer list_devices(state::AppState& state);
commands::CommandAnswer remove_device(state::AppState& state, const std::string& id);
commands::CommandAnswer sign_out(state::AppState& state);

commands::CommandAnswer announcements(state::AppState& state, const std::string& language);

commands::CommandAnswer sign_in_with_password(state::AppState& state, const std::string& email, const std::string& password);
commands::CommandAnswer verify_sign_in_code(state::AppState& state, const std::string& email, const std::string& code);
commands::CommandAnswer register_account(state::AppState& state, const std::string& email, const std::string& code,
                               const std::string& nickname, const std::string& password, const std::string& language);
commands::CommandAnswer reset_password(state::AppState& state, const std::string& email, const std::string& code,
                             const std::string& password);
commands::CommandAnswer send_sign_in_code(state::AppState& state, const std::string& email, const std::string& language,
                                const std::optional<std::string>& purpose);

// Stores the new token, then reads the account with it. The token stays
// stored whatever the account request answers.
Expected<AccountView, commands::CommandError> complete_sign_in(state::AppState& state, const std::string& token);
// {"kind": "signedIn", "account": ...}
ordered_json write_sign_in_outcome(const AccountView& account);

}  // namespace kavo::account
