#pragma once
// The support chat: support_thread, support_unread, support_read,
// support_send, support_upload, support_picture and support_signed_out.
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace kavo {

struct AppState;

void register_support_commands(CommandTable& table);

namespace support_commands {

// `language` (the interface's) goes as the request's Accept-Language.
CommandAnswer support_thread(AppState& state, const std::string& language);
CommandAnswer support_unread(AppState& state);
CommandAnswer support_read(AppState& state);
CommandAnswer support_send(AppState& state, const std::string& body, const std::vector<std::string>& pictures,
                           bool include_log, const std::string& language);
// `bytes` is none when the interface sent JSON instead of the picture.
CommandAnswer support_upload(AppState& state, const RawBody* bytes);
CommandAnswer support_picture(AppState& state, const std::string& id);
CommandAnswer support_signed_out(AppState& state, const std::string& email, const std::string& body,
                                 bool include_log, const std::string& language);

}  // namespace support_commands
}  // namespace kavo
