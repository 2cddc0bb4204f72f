#pragma once
#include <optional>
#include <string>

#include "commands/dispatcher.h"

namespace kavo::gtk_shell {
// Commands that only the end-to-end test build has, to drive the bridge.
void register_test_commands(commands::CommandTable& table);

// The delay "test_delay_call" asked for the next call of `command`, taken
// once; none for every other call.
std::optional<unsigned> take_call_delay(const std::string& command);
}  // namespace kavo::gtk_shell
