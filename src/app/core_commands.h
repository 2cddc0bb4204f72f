#pragma once
// The application core's own commands: bootstrap, update_settings,
// set_api_key, write_log, copy_text, pause_shortcuts, accessibility_status,
// request_accessibility.
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "log/log.h"

namespace kavo::app {

void register_core_commands(commands::CommandTable& table);

// write_log's level words: exactly "error" and "warn"; anything else is info.
log::Level log_level_of(std::string_view word);

// write_log keeps the first 2000 characters of a message.
inline constexpr std::size_t LOG_MESSAGE_CHARS = 2000;

}  // namespace kavo::app
