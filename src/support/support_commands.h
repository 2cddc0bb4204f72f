#pragma once
// The support chat: support_thread, support_unread, support_read,
// support_send, support_upload, support_picture and support_signed_out.
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::support {

void register_support_commands(commands::CommandTable& table);

// `language` (the interface's) goes as the request's Accept-Language.
commands::CommandAnswer support_thread(state::AppState& state, const std::string& language);
commands::CommandAnswer support_unread(state::AppState& state);
commands::CommandAnswer support_read(state::AppState& state);
commands::CommandAnswer support_send(state::AppState& state, const std::string& body, const std::vector<std::string>& pictures,
                                     bool include_log, const std::string& language);
// `bytes` is none when the interface sent JSON instead of the picture.
commands::CommandAnswer support_upload(state::AppState& state, const commands::RawBody* bytes);
commands::CommandAnswer support_picture(state::AppState& state, const std::string& id);
commands::CommandAnswer support_signed_out(state::AppState& state, const std::string& email, const std::string& body,
                                           bool include_log, const std::string& language);

}  // namespace kavo::support
