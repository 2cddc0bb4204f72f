#pragma once
// The bodies of the account, computers, sign-in and announcements commands,
// with their arguments already decoded. Each makes its requests on the
// calling thread; the dispatcher runs them as tasks of their own.
#include <optional>
#include <string>

#include "account/service_records.h"
#include "commands/dispatcher.h"

namespace kavo {

struct AppState;

namespace account_commands {

inline constexpr const char* kLogTarget = "kavo_lib::account_commands";

CommandAnswer account_status(AppState& state);
CommandAnswer rename_account(AppState& state, const std::string& nickname);
CommandAnswer change_password(AppState& state, const std::string& code, const std::string& password);
CommandAnswer list_devices(AppState& state);
CommandAnswer remove_device(AppState& state, const std::string& id);
CommandAnswer sign_out(AppState& state);

CommandAnswer announcements(AppState& state, const std::string& language);

CommandAnswer sign_in_with_password(AppState& state, const std::string& email, const std::string& password);
CommandAnswer verify_sign_in_code(AppState& state, const std::string& email, const std::string& code);
CommandAnswer register_account(AppState& state, const std::string& email, const std::string& code,
                               const std::string& nickname, const std::string& password, const std::string& language);
CommandAnswer reset_password(AppState& state, const std::string& email, const std::string& code,
                             const std::string& password);
CommandAnswer send_sign_in_code(AppState& state, const std::string& email, const std::string& language,
                                const std::optional<std::string>& purpose);

// Stores the new token, then reads the account with it. The token stays
// stored whatever the account request answers.
Expected<account::AccountView, CommandError> complete_sign_in(AppState& state, const std::string& token);
// {"kind": "signedIn", "account": ...}
ordered_json write_sign_in_outcome(const account::AccountView& account);

}  // namespace account_commands
}  // namespace kavo
